#pragma once

#include "export/KPLEpubBookBuilder.h"

#include "publish/KPLBasePublishingWindowController.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class KPLCatTreeItem;
class KPLEpubCoverImageView;
class KPLLibraryListDataItem;
class KPLShareMenu;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

// The EPUB export sheet. It makes an EPUB 2.0 book of one library document, of rows of a library
// list or of a category with all its sub-categories. The user edits the book's name and author and
// sees a cover drawn from them 0.2 s after set-up and 1.0 s after the last keystroke, unless they
// dropped an image of their own on the cover well. Generate builds the book on a worker
// (KPLEpubBookBuilder) into "book.epub" in the Caches folder and then asks where to save it; a
// book without pages is reported instead. Share hands on the book this sheet built for its
// current source, and nothing else.
//
// The window that begins the sheet ends it when it emits buttonClicked
// (tag 11, also after a save). Main thread only.
class KPLSaveToEpubWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    // Delays of the cover drawings.
    static constexpr int kSetupCoverDelayMs = 200;
    static constexpr int kTypingCoverDelayMs = 1000;

    explicit KPLSaveToEpubWindowController(QObject *parent = nullptr);
    ~KPLSaveToEpubWindowController() override;

    // ---- What the main window, the list and the tree use ----
    void setDoc(KPLDocument *doc) override;
    void setupExportToLibraryListItems(const QList<std::shared_ptr<KPLLibraryListDataItem>> &items,
                                       const QUrl &libraryURL);
    void setupExportToLibraryCat(const std::shared_ptr<KPLCatTreeItem> &cat, const QUrl &libraryURL);

    // ---- State ----
    // 0 the document, 1 the list rows, 2 the category.
    int exportType() const { return m_exportType; }
    std::shared_ptr<KPLCatTreeItem> libCat() const { return m_libCat; }
    const QList<std::shared_ptr<KPLLibraryListDataItem>> &libraryListItems() const { return m_libraryListItems; }
    // The library of the rows or the category (empty: the main library).
    QUrl libraryURL() const { return m_libraryURL; }
    QString previewAssetURL() const { return m_previewAssetURL; }
    // The MathJax scripts that typeset the book's formulas (the preview's own).
    QString scriptMathJaxString() const { return m_scriptMathJaxString; }
    // "book.epub" in the Caches folder; empty when that folder can't be made.
    QString theEpubSaveURL();
    // Covers drawn since the sheet was made.
    int coverDrawingCount() const { return m_coverDrawings; }
    // A cover drawing is waiting for its timer.
    bool isCoverDrawingPending() const;
    bool isBuilding() const { return m_building; }
    // The result of the last build this sheet finished for its current source.
    const KPLEpubBookBuilder::Result &lastResult() const { return m_lastResult; }
    // The book file is the one this sheet built for its current source, unchanged since.
    bool isShareable() const;

    // ---- Controls ----
    QLineEdit *tbAuthor() const { return m_tbAuthor; }
    QLineEdit *tbBookName() const { return m_tbBookName; }
    KPLEpubCoverImageView *coverImageView() const { return m_coverImageView; }
    // The button that generates the book (disabled while a book is built).
    QPushButton *btnSaveAs() const { return m_btnSaveAs; }
    QPushButton *tranCancel() const { return m_tranCancel; }
    QPushButton *btnSentToAction() const { return m_btnSentToAction; }
    KPLShareMenu *shareMenu() const { return m_shareMenu; }
    QProgressBar *generatorProgress() const { return m_generatorProgress; }
    QTimer *makeCoverImageTimer() const { return m_makeCoverImageTimer; }

    // ---- Steps ----
    void translateUI();
    // Fills name, author and scripts for the current source and draws the cover 0.2 s later.
    void setupEpubData();
    // Draws the cover from the fields into the well, unless an image was dropped there.
    void makeCoverImage();
    void makeCoverImageTimerFire();
    // A keystroke in the name or author field: the author is stored and the cover drawn again
    // 1.0 s after the last one.
    void bookAuthorOrNameDidChangedNotification();
    // What a book of the current source is built from; taken on the main thread.
    KPLEpubBookBuilder::Options builderOptions();

    // ---- Actions ----
    // Builds the book on a worker, then opens the save panel (or says why there is no book).
    Q_INVOKABLE void generatorEpubBookAction(QObject *sender);
    Q_INVOKABLE void saveAsEpubAction(QObject *sender);
    void cancelButtonAction(QObject *sender = nullptr) override;
    // The file the share menu hands on: the book copied as "<book name>.epub" into the "vorn_epubs"
    // folder of the Caches folder (made afresh).
    QString shareFilePath(QString *error);

signals:
    void coverDrawn();
    // A build ended: a book with pages was written (`ok`), or an error is shown.
    void bookFinished(bool ok);

protected:
    void windowDidLoad() override;

private:
    struct BookIdentity {
        qint64 inode = -1;
        qint64 size = -1;
        qint64 modified = -1;
        bool operator==(const BookIdentity &o) const
        {
            return inode == o.inode && size == o.size && modified == o.modified;
        }
    };
    static BookIdentity identityOf(const QString &path);
    void sourceChanged();
    void bookBuilt(quint64 generation, const KPLEpubBookBuilder::Result &result, QObject *sender);
    void updateControls();
    void fail(const QString &reason);

    int m_exportType = 0;
    std::shared_ptr<KPLCatTreeItem> m_libCat;
    QList<std::shared_ptr<KPLLibraryListDataItem>> m_libraryListItems;
    QUrl m_libraryURL;
    QString m_previewAssetURL;
    QString m_scriptMathJaxString;

    int m_coverDrawings = 0;
    bool m_building = false;
    quint64 m_generation = 0; // a new source or a cancel makes a running build's result stale
    KPLEpubBookBuilder::Result m_lastResult;
    bool m_haveBook = false;
    BookIdentity m_bookIdentity;

    QTimer *m_setupCoverTimer = nullptr;
    QTimer *m_makeCoverImageTimer = nullptr;

    QLineEdit *m_tbAuthor = nullptr;
    QLineEdit *m_tbBookName = nullptr;
    QLabel *m_tranEpubCover = nullptr;
    QLabel *m_tranEpubAuthor = nullptr;
    QLabel *m_tranEpubBookName = nullptr;
    KPLEpubCoverImageView *m_coverImageView = nullptr;
    QPushButton *m_btnSaveAs = nullptr;
    QPushButton *m_tranCancel = nullptr;
    QPushButton *m_btnSentToAction = nullptr;
    KPLShareMenu *m_shareMenu = nullptr;
    QProgressBar *m_generatorProgress = nullptr;
};
