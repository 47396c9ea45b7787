#pragma once

#include <QAtomicInteger>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "editor/DocOutlineItem.h"

#include <memory>

class KPLBaseWindowController;
class KPLDocument;
class KPLDocumentExtensionInfoViewControllerInterface;
class KPLDocumentExternalInfoViewController;
class KPLDocumentMediaInfoViewController;
class QScrollArea;

// Posted (object: the section, no user info) by a section of the info pane whose wanted height
// changed, so that the pane lays its sections out again.
inline const QString kKPLLibraryInfoPanelHeightDidChangedNotification =
    QStringLiteral("kKPLLibraryInfoPanelHeightDidChangedNotification");

// The document info pane of a main window, docked beside the editor or shown in a popup: a
// scrolling column with the current document's outline and word count and, for a library
// document, its media files and its site's extension fields. It follows the editor's info
// notifications for the window's current document and turns a click on a heading into a jump in
// the editor, or in the preview when only the preview shows.
class KPLDocumentInfoViewController : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 270;
    static constexpr int kSectionGap = 20;

    explicit KPLDocumentInfoViewController(QWidget *parent = nullptr);
    ~KPLDocumentInfoViewController() override;

    KPLBaseWindowController *winCtl() const;
    void setWinCtl(KPLBaseWindowController *controller);
    void updateUIWithDarkMode(bool dark);

    KPLDocumentExternalInfoViewController *docExtInfoVC() const { return m_docExtInfoVC; }
    KPLDocumentMediaInfoViewController *docMediaInfoVC() const { return m_docMediaInfoVC; }
    // Null when the program was composed without a maker for it.
    KPLDocumentExtensionInfoViewControllerInterface *docExtensionInfoVC() const { return m_docExtensionInfoVC.get(); }
    QScrollArea *scrollView() const { return m_scrollView; }
    QWidget *outlineContainer() const { return m_outlineContainer; }
    QWidget *mediaContainer() const { return m_mediaContainer; }
    QWidget *extensionContainer() const { return m_extensionContainer; }
    // The column's height: the visible sections with a gap after each.
    int columnHeight() const;
    // Whether the library sections (media, extension) show.
    bool librarySectionsShown() const { return m_librarySectionsShown; }

    void updateOutlineData();
    void updateWordsAndCharacters();
    void setupLibraryVCData();
    void libraryAllExtViewHeightDidChanged();

    // Counts finished since creation (for tools and tests waiting on the worker).
    int finishedCounts() const { return m_finishedCounts; }
    bool isCounting() const { return m_countRunning || m_countPending; }
    // The longest times seen: an outline refresh and a count request on the main thread, a count
    // on its worker (milliseconds).
    struct Timing {
        double outlineMainMs = 0;
        double countMainMs = 0;
        double countWorkerMs = 0;
    };
    Timing timing() const;
    // The element id of the last jump asked of the preview; empty before any.
    QString lastPreviewJump() const { return m_lastPreviewJump; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    KPLDocument *theDoc() const;
    bool isTheDoc(const QVariant &doc) const;
    void jumpToHeading(const QVariantMap &userInfo);
    void startCount();

    QPointer<KPLBaseWindowController> m_winCtl;
    KPLDocumentExternalInfoViewController *m_docExtInfoVC = nullptr;
    KPLDocumentMediaInfoViewController *m_docMediaInfoVC = nullptr;
    std::unique_ptr<KPLDocumentExtensionInfoViewControllerInterface> m_docExtensionInfoVC;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_column = nullptr;
    QWidget *m_outlineContainer = nullptr;
    QWidget *m_mediaContainer = nullptr;
    QWidget *m_extensionContainer = nullptr;
    QList<DocOutlineItem> m_outlineDataArr;
    bool m_hasOutline = false;
    bool m_librarySectionsShown = false;
    double m_v1InfoHeight = 0;
    double m_v2InfoHeight = 0;
    double m_v3InfoHeight = 0;
    bool m_countRunning = false;
    bool m_countPending = false;
    int m_finishedCounts = 0;
    double m_outlineMainMs = 0;
    double m_countMainMs = 0;
    double m_countWorkerMs = 0;
    QString m_lastPreviewJump;
};
