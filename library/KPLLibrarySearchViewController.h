#pragma once

#include "app/AppDelegatePointer.h"

#include "library/KPLListDataItem.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QUrl>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class AppDelegate;
class KPLDBManager;
class QAbstractListModel;
class QLineEdit;
class QListView;
class QTimer;
struct Notification;

// The content of the quick search-and-open panel: a search field over a list of documents. Before
// the user types it lists the documents open in the main windows of its mode and the recent
// documents; typing searches (after a pause) the library or the external folders and lists the
// results with the search words in red. Up and Down move through the documents, Return or a click
// opens the selected one and closes the panel, Escape closes it.
class KPLLibrarySearchViewController : public QWidget
{
    Q_OBJECT
public:
    // Ms from the last change of the field to the search.
    static constexpr int kSearchDelayMs = 400;
    static constexpr int kGroupRowHeight = 20;
    static constexpr int kDocumentRowHeight = 76;
    static inline const QString kDateFormat = QStringLiteral("M/d/yyyy H:m aa");

    explicit KPLLibrarySearchViewController(QWidget *parent = nullptr);
    ~KPLLibrarySearchViewController() override;

    // The application delegate the panel's maker handed over (the one of the run when none was).
    AppDelegate *appDelegate() const;
    void setAppDelegate(AppDelegate *app);
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const { return AppOwners::of(appDelegate()); }

    // ---- Mode and scope ----
    bool isLibrary() const { return m_isLibrary; }
    // A change of mode empties the search field.
    void setIsLibrary(bool isLibrary);
    QUrl searchURL() const { return m_searchURL; }
    // Also works out `libDocsURL` (in library mode only: the `docs` folder of the library, the
    // main one when `url` is empty; never made here).
    void setSearchURL(const QUrl &url);
    QUrl libDocsURL() const { return m_libDocsURL; }

    // ---- Start list ----
    // Placeholder, focus, and the start list of the mode when the field is empty.
    void setupRecentDocsToDataSource();
    void libraryRecentDocsToDataSource();
    void externalRecentDocsToDataSource();

    // ---- Search ----
    void searchTextFieldDidChange();
    void doSearchTimerFireAction();
    bool isSearchPending() const;
    // Requests this panel sent to the search engine.
    int searchRequestCount() const { return m_searchRequestCount; }
    QString highlightString() const { return m_highlightString; }
    QStringList searchHighlightKeys() const { return m_searchHighlightKeys; }
    void setSearchHighlightKeys(const QStringList &keys) { m_searchHighlightKeys = keys; }
    // Appends a header row titled `text` (the current header) without reloading.
    void addGroupWithString(const QString &text);

    // ---- Rows ----
    QList<KPLListDataItemPtr> &listContent() { return m_listContent; }
    KPLListDataItemPtr currentHeaderItem() const { return m_currentHeaderItem; }
    // Reloads, scrolls to the top and selects the first document row.
    void reloadTableViewAndSelectFirst();
    // The row's text: for a document a first line (date, categories and tags, or date and size),
    // then title and content; search words red.
    struct RowText {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        // Ranges of the search words (marked in red), in order.
        QList<std::pair<qsizetype, qsizetype>> red;
    };
    RowText getAttributeStringWithDataItem(const KPLListDataItemPtr &row) const;
    // Lays a row's text out in `layout` in lines `width` wide (a header row on one line) until
    // `height` is filled; the line break after a document's first line starts the title's line.
    // The search words take the marked colour of a selected row or of another one.
    static void layOutRowText(QTextLayout &layout, const RowText &text, bool isGroup, qreal width, qreal height,
                              bool selected = false);
    // The background of a row, and the colour of the search words on it: a red that reads well
    // on the panel and on the selected row.
    static QColor rowBackgroundColor(bool selected);
    static QColor markedWordColor(bool selected);
    // The first line of a document row.
    QString firstLineOfRow(const KPLListDataItemPtr &row) const;

    // ---- Keyboard and opening ----
    int selectedRow() const;
    void selectRow(int row);
    void selectTableViewDownRow();
    void selectTableViewUpRow();
    void openSelectedDocument();
    // Hands the document's URL over to be opened (library or external); by default the
    // application delegate opens it. Tools replace it.
    using DocumentOpener = std::function<void(const QUrl &url, bool isLibrary)>;
    void setDocumentOpener(DocumentOpener opener) { m_opener = std::move(opener); }

    QLineEdit *tbSearch() const { return m_tbSearch; }
    QListView *tableView() const { return m_tableView; }
    QAbstractListModel *model() const { return m_model; }
    bool isDarkTheme() const { return m_isDarkTheme; }

signals:
    // The panel asks its window to close.
    void closeRequested();
    // The rows were reloaded.
    void didReloadRows();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppDelegatePointer m_app;
    void searchInfoUIDidUpdateNotification(const Notification &notification);
    void searchResultDidUpdateNotification(const Notification &notification);
    void startSearchLibraryWithString(const QString &text);
    void startSearchExternalWithString(const QString &text);
    // The folder of each added folder shown in the external sidebar.
    QStringList externalRootFolders() const;
    std::shared_ptr<KPLDBManager> dbManager() const;
    bool isMainLibrary() const;

    bool m_isLibrary = true;
    QUrl m_searchURL;
    QUrl m_libDocsURL;
    QList<KPLListDataItemPtr> m_listContent;
    KPLListDataItemPtr m_currentHeaderItem;
    QString m_highlightString;
    QStringList m_searchHighlightKeys;
    QTimer *m_searchTimer = nullptr;
    bool m_isDarkTheme = true;
    int m_searchRequestCount = 0;
    QColor m_titleColor;
    QColor m_desColor;
    DocumentOpener m_opener;

    QLineEdit *m_tbSearch = nullptr;
    QListView *m_tableView = nullptr;
    QAbstractListModel *m_model = nullptr;
};
