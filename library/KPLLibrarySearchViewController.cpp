#include "library/KPLLibrarySearchViewController.h"

#include "core/URLExt.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "library/KPLExternalListDataItem.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListRowText.h"
#include "library/KPLSearchController.h"

#include "app/DocumentOpener.h"
#include "app/LibraryRegistry.h"
#include "app/SharedServices.h"
#include "external/core/ExternalFolders.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "app/KPLExternalWindowControllerInterface.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "core/DateExt.h"
#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"
#include "render/PreviewAssetSnippets.h"

#include <QAbstractListModel>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QColor kPlaceholderColor = QColor::fromRgbF(0.6f, 0.6f, 0.6f);
const QColor kGridColor = QColor::fromRgbF(0.21f, 0.21f, 0.21f);

using URLExt::folderKey;

// The panel's rows as a model: header rows can't be selected.
class RowsModel : public QAbstractListModel
{
public:
    RowsModel(QList<KPLListDataItemPtr> &rows, QObject *parent) : QAbstractListModel(parent), m_rows(rows) {}
    void reload()
    {
        beginResetModel();
        endResetModel();
    }
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::SizeHintRole && index.row() < m_rows.size()) {
            return QSize(0, m_rows[index.row()]->isGroup() ? KPLLibrarySearchViewController::kGroupRowHeight
                                                           : KPLLibrarySearchViewController::kDocumentRowHeight);
        }
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size()) {
            return Qt::NoItemFlags;
        }
        return m_rows[index.row()]->isGroup() ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

private:
    QList<KPLListDataItemPtr> &m_rows;
};

// Paints a row's text (built only for the rows painted) over the dark row background.
class RowDelegate : public QStyledItemDelegate
{
public:
    explicit RowDelegate(KPLLibrarySearchViewController *panel) : QStyledItemDelegate(panel), m_panel(panel) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const KPLListDataItemPtr row = m_panel->listContent().value(index.row());
        if (!row) {
            return;
        }
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            painter->fillRect(option.rect, KPLLibrarySearchViewController::rowBackgroundColor(true));
        }
        painter->setPen(kGridColor);
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        const KPLLibrarySearchViewController::RowText text = m_panel->getAttributeStringWithDataItem(row);
        QTextLayout layout;
        layout.setFont(QFont());
        const QRectF area = QRectF(option.rect).adjusted(12, 2, -12, -2);
        KPLLibrarySearchViewController::layOutRowText(layout, text, row->isGroup(), area.width(), area.height(),
                                                      selected);
        painter->setClipRect(option.rect);
        layout.draw(painter, area.topLeft());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return index.data(Qt::SizeHintRole).toSize();
    }

private:
    KPLLibrarySearchViewController *m_panel;
};

// A run's format on the default font.
QTextCharFormat charFormat(int pixels, bool bold, const QColor &color)
{
    return KPLListRowText::charFormat(QFont(), pixels, bold, color);
}

} // namespace

KPLLibrarySearchViewController::KPLLibrarySearchViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("KPLLibrarySearchViewController"));
    m_titleColor = PreviewAssetSnippets::colorEditorUIPaneListDarkTitleColor();
    m_desColor = PreviewAssetSnippets::colorEditorUIPaneListDarkDesColor();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_tbSearch = new QLineEdit(this);
    m_tbSearch->setObjectName(QStringLiteral("tbSearch"));
    m_tbSearch->setFrame(false);
    QFont fieldFont = m_tbSearch->font();
    fieldFont.setPixelSize(18);
    m_tbSearch->setFont(fieldFont);
    m_tbSearch->setMinimumHeight(44);
    m_tbSearch->setTextMargins(12, 0, 12, 0);
    QPalette fieldPalette = m_tbSearch->palette();
    fieldPalette.setColor(QPalette::PlaceholderText, kPlaceholderColor);
    fieldPalette.setColor(QPalette::Base, Qt::transparent);
    fieldPalette.setColor(QPalette::Text, m_titleColor);
    m_tbSearch->setPalette(fieldPalette);
    m_tbSearch->installEventFilter(this);
    layout->addWidget(m_tbSearch);

    m_tableView = new QListView(this);
    m_tableView->setObjectName(QStringLiteral("tableView"));
    m_model = new RowsModel(m_listContent, this);
    m_tableView->setModel(m_model);
    m_tableView->setItemDelegate(new RowDelegate(this));
    m_tableView->setUniformItemSizes(false);
    m_tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tableView->setFocusPolicy(Qt::NoFocus);
    m_tableView->setFrameShape(QFrame::NoFrame);
    m_tableView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QPalette tablePalette = m_tableView->palette();
    tablePalette.setColor(QPalette::Base, Qt::transparent);
    m_tableView->setPalette(tablePalette);
    m_tableView->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_tableView, 1);
    // A click on a document row opens it.
    connect(m_tableView, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && !m_listContent.value(index.row())->isGroup()) {
            selectRow(index.row());
            openSelectedDocument();
        }
    });

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &KPLLibrarySearchViewController::doSearchTimerFireAction);
    connect(m_tbSearch, &QLineEdit::textEdited, this, &KPLLibrarySearchViewController::searchTextFieldDidChange);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    KPLSearchController *engine = &KPLSearchController::sharedInstance();
    center.addObserver(this, kKPLSearchControllerDidUpdateInfoUINotification, engine,
                       [this](const Notification &n) { searchInfoUIDidUpdateNotification(n); });
    center.addObserver(this, kKPLSearchControllerDidUpdateResultNotification, engine,
                       [this](const Notification &n) { searchResultDidUpdateNotification(n); });
}

KPLLibrarySearchViewController::~KPLLibrarySearchViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

AppDelegate *KPLLibrarySearchViewController::appDelegate() const
{
    return m_app.orRunningApplication();
}

void KPLLibrarySearchViewController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
}

// ---- Mode and scope ----

void KPLLibrarySearchViewController::setIsLibrary(bool isLibrary)
{
    if (isLibrary != m_isLibrary) {
        m_tbSearch->clear();
    }
    m_isLibrary = isLibrary;
}

void KPLLibrarySearchViewController::setSearchURL(const QUrl &url)
{
    m_searchURL = url;
    m_libDocsURL.clear();
    if (!m_isLibrary) {
        // An external folder has no docs folder: nothing is looked up, nothing is made.
        return;
    }
    LibraryRegistry *libraries = owners().libraries;
    const QUrl library = url.isEmpty() && libraries ? libraries->libraryModeMainURL() : url;
    if (!library.isEmpty()) {
        m_libDocsURL = QUrl::fromLocalFile(QDir(URLExt::localPath(library)).filePath(QStringLiteral("docs")));
    }
}

std::shared_ptr<KPLDBManager> KPLLibrarySearchViewController::dbManager() const
{
    LibraryRegistry *libraries = owners().libraries;
    return libraries ? libraries->libraryModeDBManagerByURL(m_searchURL) : nullptr;
}

bool KPLLibrarySearchViewController::isMainLibrary() const
{
    if (m_searchURL.isEmpty()) {
        return true;
    }
    LibraryRegistry *libraries = owners().libraries;
    return libraries && folderKey(libraries->libraryModeMainURL()) == folderKey(m_searchURL);
}

// ---- Start list ----

void KPLLibrarySearchViewController::setupRecentDocsToDataSource()
{
    QString placeholder;
    if (m_isLibrary) {
        placeholder = KPLLocalizedString(QStringLiteral("Search Library"));
    } else if (!m_searchURL.isEmpty()) {
        // The name the folder's settings give it, else its last path component.
        QString name;
        if (ExternalFolders *folders = owners().externalFolders) {
            folders->fetchExternalTreeDataWithCompletion([] {});
            for (const auto &top : folders->externalTreeData()) {
                for (const auto &child : top->children()) {
                    KPLExternalCategoryItem *node = child ? child->asExternalCategory() : nullptr;
                    KPLExternalSourceItem *root = node ? node->rootSource() : nullptr;
                    if (root && folderKey(root->realURL()) == folderKey(m_searchURL) && root->settingData()) {
                        name = root->settingData()->name();
                    }
                }
            }
        }
        if (name.isEmpty()) {
            name = QFileInfo(folderKey(m_searchURL)).fileName();
        }
        placeholder = KPLFormatString(KPLLocalizedString(QStringLiteral("Search Folder: %@")), {name});
    } else {
        placeholder = KPLLocalizedString(QStringLiteral("Search External Folders"));
    }
    m_tbSearch->setPlaceholderText(placeholder);
    m_tbSearch->setFocus(Qt::OtherFocusReason);
    // The words kept from the last opening are selected, so that typing starts a new search.
    m_tbSearch->selectAll();
    // The window may take the focus back while it is being shown.
    QTimer::singleShot(1000, this, [this] {
        if (window()->isVisible() && !m_tbSearch->hasFocus()) {
            m_tbSearch->setFocus(Qt::OtherFocusReason);
        }
    });
    if (m_tbSearch->text().isEmpty()) {
        if (m_isLibrary) {
            libraryRecentDocsToDataSource();
        } else {
            externalRecentDocsToDataSource();
        }
    }
}

void KPLLibrarySearchViewController::libraryRecentDocsToDataSource()
{
    setSearchURL(m_searchURL);
    m_listContent.clear();
    m_currentHeaderItem.reset();
    const AppOwners app = owners();
    const QUrl library = m_searchURL.isEmpty() && app.libraries ? app.libraries->libraryModeMainURL() : m_searchURL;

    // Open documents of the windows of this library, back-most window first.
    QList<KPLListDataItemPtr> opened;
    QSet<qint64> listed;
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        auto *window = dynamic_cast<KPLLibraryWindowControllerInterface *>(*it);
        if (!window || folderKey(window->libraryURL()) != folderKey(library)) {
            continue;
        }
        for (const KPLLibraryListDataItemPtr &row : window->tabsOpenedDocumentData()) {
            const qint64 id = KPLListDataItem::articleIdOf(row.get());
            if (id != 0 && !listed.contains(id)) {
                listed.insert(id);
                opened.append(row);
            }
        }
    }
    if (!opened.isEmpty()) {
        addGroupWithString(KPLLocalizedString(QStringLiteral("Opened Documents")));
        m_listContent.append(opened);
    }
    addGroupWithString(KPLLocalizedString(QStringLiteral("Recent Documents")));

    KPLLibraryRecentDocumentManagerInterface *recent = app.services ? app.services->libraryRecentDocumentManager() : nullptr;
    const std::shared_ptr<KPLDBManager> db = dbManager();
    if (recent) {
        const QList<QVariantMap> entries = recent->items();
        QList<qint64> ids;
        QList<QVariantMap> dead;
        for (const QVariantMap &entry : entries) {
            const qint64 id = entry.value(QStringLiteral("uuid")).toLongLong();
            if (id < 1) {
                dead << entry;
            } else {
                ids << id;
            }
        }
        QHash<qint64, std::shared_ptr<const KPLDBArticle>> found;
        QHash<qint64, KPLDBLinkNames> cats, tags;
        if (db && !ids.isEmpty()) {
            for (KPLDBArticle &article : db->getItemsDBArticleWithArtUUIDs(ids, nullptr)) {
                found.insert(article.uuid(), std::make_shared<const KPLDBArticle>(std::move(article)));
            }
            cats = db->dicArticleCatsMaps();
            tags = db->dicArticleTagsMaps();
        }
        // All libraries share the list: only the main library may drop entries it lacks.
        const bool dropMissing = db && isMainLibrary();
        for (const QVariantMap &entry : entries) {
            const qint64 id = entry.value(QStringLiteral("uuid")).toLongLong();
            if (id < 1) {
                continue;
            }
            const auto art = found.value(id);
            if (!art) {
                if (dropMissing) {
                    dead << entry;
                }
                continue;
            }
            if (!listed.contains(id)) {
                listed.insert(id);
                m_listContent.append(KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(art, cats, tags));
            }
        }
        for (const QVariantMap &entry : dead) {
            recent->removeItem(entry);
        }
    }
    reloadTableViewAndSelectFirst();
}

QStringList KPLLibrarySearchViewController::externalRootFolders() const
{
    QStringList roots;
    ExternalFolders *folders = owners().externalFolders;
    if (!folders) {
        return roots;
    }
    for (const auto &top : folders->externalTreeData()) {
        for (const auto &child : top->children()) {
            KPLExternalCategoryItem *node = child ? child->asExternalCategory() : nullptr;
            if (KPLExternalSourceItem *root = node ? node->rootSource() : nullptr) {
                roots << folderKey(root->realURL());
            }
        }
    }
    return roots;
}

void KPLLibrarySearchViewController::externalRecentDocsToDataSource()
{
    const AppOwners app = owners();
    KPLExternalRecentDocumentManager *recent = app.services ? app.services->externalRecentDocumentManager() : nullptr;
    const QStringList paths = recent ? recent->recentItemPaths() : QStringList();
    auto build = [this, paths] {
        const QStringList roots = externalRootFolders();
        m_listContent.clear();
        m_currentHeaderItem.reset();
        QList<KPLListDataItemPtr> opened;
        QSet<QString> listed;
        const QList<KPLBaseWindowControllerInterface *> windows =
            KPLBaseWindowControllerInterface::orderedWindowControllers();
        for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
            auto *window = dynamic_cast<KPLExternalWindowControllerInterface *>(*it);
            if (!window) {
                continue;
            }
            for (const KPLExternalListDataItemPtr &row : window->tabsOpenedDocumentData()) {
                if (row && !listed.contains(row->realPath())) {
                    listed.insert(row->realPath());
                    opened.append(row);
                }
            }
        }
        if (!opened.isEmpty()) {
            addGroupWithString(KPLLocalizedString(QStringLiteral("Opened Documents")));
            m_listContent.append(opened);
        }
        addGroupWithString(KPLLocalizedString(QStringLiteral("Recent Documents")));
        for (auto it = paths.crbegin(); it != paths.crend(); ++it) {
            const QString &path = *it;
            if (listed.contains(path) || !QFileInfo(path).isFile()) {
                continue;
            }
            const bool inRoot = std::any_of(roots.cbegin(), roots.cend(), [&path](const QString &root) {
                return KPLUtilities::isSubItemWithPath(path, root);
            });
            if (inRoot) {
                listed.insert(path);
                m_listContent.append(std::make_shared<KPLExternalListDataItem>(path));
            }
        }
        reloadTableViewAndSelectFirst();
    };
    if (app.externalFolders) {
        app.externalFolders->fetchExternalTreeDataWithCompletion(build);
    } else {
        build();
    }
}

// ---- Search ----

void KPLLibrarySearchViewController::searchTextFieldDidChange()
{
    m_searchTimer->start();
}

bool KPLLibrarySearchViewController::isSearchPending() const
{
    return m_searchTimer->isActive();
}

void KPLLibrarySearchViewController::doSearchTimerFireAction()
{
    m_searchTimer->stop();
    m_highlightString = m_tbSearch->text();
    if (!m_highlightString.isEmpty()) {
        if (m_isLibrary) {
            startSearchLibraryWithString(m_highlightString);
        } else {
            startSearchExternalWithString(m_highlightString);
        }
        return;
    }
    m_searchHighlightKeys.clear();
    KPLSearchController::sharedInstance().emptyLibraryAllDataItem(this);
    if (m_isLibrary) {
        libraryRecentDocsToDataSource();
    } else {
        externalRecentDocsToDataSource();
    }
}

void KPLLibrarySearchViewController::startSearchLibraryWithString(const QString &text)
{
    LibraryRegistry *libraries = owners().libraries;
    const QUrl library = m_searchURL.isEmpty() && libraries ? libraries->libraryModeMainURL() : m_searchURL;
    ++m_searchRequestCount;
    KPLSearchController::sharedInstance().queryWithLibraryURL(library, dbManager(), text, this);
}

void KPLLibrarySearchViewController::startSearchExternalWithString(const QString &text)
{
    auto send = [this, text] {
        QList<QUrl> urls;
        if (!m_searchURL.isEmpty()) {
            urls << m_searchURL;
        } else {
            for (const QString &root : externalRootFolders()) {
                urls << QUrl::fromLocalFile(root);
            }
        }
        ++m_searchRequestCount;
        KPLSearchController::sharedInstance().queryWithExternalURLs(urls, text, KPLUtilities::supportedDocumentExt(), this);
    };
    if (ExternalFolders *folders = owners().externalFolders) {
        folders->fetchExternalTreeDataWithCompletion(send);
    } else {
        send();
    }
}

void KPLLibrarySearchViewController::searchInfoUIDidUpdateNotification(const Notification &notification)
{
    if (KPLSearchController::callerOf(notification) != this
        || notification.userInfo.value(QStringLiteral("searchString")).toString() != m_highlightString
        || !notification.userInfo.value(QStringLiteral("isDoSearch")).toBool()) {
        return;
    }
    m_listContent.clear();
    addGroupWithString(KPLLocalizedString(QStringLiteral("Searching...")));
    reloadTableViewAndSelectFirst();
}

void KPLLibrarySearchViewController::searchResultDidUpdateNotification(const Notification &notification)
{
    const QVariant data = notification.userInfo.value(QStringLiteral("data"));
    if (KPLSearchController::callerOf(notification) != this || !data.isValid()
        || notification.userInfo.value(QStringLiteral("searchString")).toString() != m_highlightString) {
        return;
    }
    const QString type = notification.userInfo.value(QStringLiteral("type")).toString();
    if (type != (m_isLibrary ? QLatin1String("lib") : QLatin1String("ext"))) {
        return;
    }
    m_searchHighlightKeys = notification.userInfo.value(QStringLiteral("keys")).toStringList();
    const QList<KPLListDataItemPtr> rows = data.value<QList<KPLListDataItemPtr>>();
    m_listContent.reserve(m_listContent.size() + rows.size());
    if (m_isLibrary) {
        QSet<qint64> listed;
        listed.reserve(m_listContent.size() + rows.size());
        for (const KPLListDataItemPtr &row : m_listContent) {
            listed.insert(KPLListDataItem::articleIdOf(row.get()));
        }
        for (const KPLListDataItemPtr &row : rows) {
            const qint64 id = KPLListDataItem::articleIdOf(row.get());
            if (id != 0 && !listed.contains(id)) {
                listed.insert(id);
                m_listContent.append(row);
            }
        }
    } else {
        QHash<QString, KPLExternalListDataItem *> listed;
        for (const KPLListDataItemPtr &row : m_listContent) {
            if (KPLExternalListDataItem *file = row ? row->asExternalRow() : nullptr) {
                listed.insert(file->realPath(), file);
            }
        }
        for (const KPLListDataItemPtr &row : rows) {
            KPLExternalListDataItem *file = row ? row->asExternalRow() : nullptr;
            if (!file) {
                continue;
            }
            if (KPLExternalListDataItem *shown = listed.value(file->realPath())) {
                shown->setContent(file->content());
            } else {
                listed.insert(file->realPath(), file);
                m_listContent.append(row);
            }
        }
    }
    if (notification.userInfo.value(QStringLiteral("isOK")).toBool() && m_currentHeaderItem) {
        QString title = KPLLocalizedString(QStringLiteral("Search Finish, Found: %ld "));
        const qsizetype at = title.indexOf(QLatin1String("%ld"));
        if (at >= 0) {
            title.replace(at, 3, QString::number(m_listContent.size() - 1));
        }
        m_currentHeaderItem->setTitle(title);
    }
    reloadTableViewAndSelectFirst();
}

void KPLLibrarySearchViewController::addGroupWithString(const QString &text)
{
    KPLListDataItemPtr header;
    if (m_isLibrary) {
        header = std::make_shared<KPLLibraryListDataItem>();
    } else {
        header = std::make_shared<KPLExternalListDataItem>();
    }
    header->setIsGroup(true);
    header->setTitle(text);
    m_currentHeaderItem = header;
    m_listContent.append(header);
}

// ---- Rows ----

void KPLLibrarySearchViewController::reloadTableViewAndSelectFirst()
{
    static_cast<RowsModel *>(m_model)->reload();
    for (int i = 0; i < m_listContent.size(); ++i) {
        if (!m_listContent[i]->isGroup()) {
            selectRow(i);
            break;
        }
    }
    // The list starts at its top, its first heading in view above the row chosen (selecting it in
    // a list not laid out yet scrolled that row to the top).
    m_tableView->scrollToTop();
    emit didReloadRows();
}

QString KPLLibrarySearchViewController::firstLineOfRow(const KPLListDataItemPtr &row) const
{
    if (const KPLLibraryListDataItem *lib = row ? row->asLibraryRow() : nullptr) {
        QString line = DateExt::stringFormDateInLocaleTime(lib->addDate(), kDateFormat) + QStringLiteral("  ");
        line += KPLListRowText::categoryText(lib->cats());
        if (const QStringList tags = lib->tags(); !tags.isEmpty()) {
            QString piece = QStringLiteral("  \u30FB");
            for (const QString &tag : tags) {
                piece += tag + QStringLiteral(" \u3001");
            }
            piece.chop(1);
            line += piece;
        }
        return line;
    }
    if (const KPLExternalListDataItem *file = row ? row->asExternalRow() : nullptr) {
        QString line = DateExt::stringFormDateInLocaleTime(file->creationDate(), kDateFormat) + QStringLiteral("  ");
        if (file->fileSize() > 0) {
            line += QStringLiteral("\u30FB") + QLocale().formattedDataSize(file->fileSize(), 2, QLocale::DataSizeSIFormat);
        }
        return line;
    }
    return {};
}

KPLLibrarySearchViewController::RowText KPLLibrarySearchViewController::getAttributeStringWithDataItem(
    const KPLListDataItemPtr &row) const
{
    RowText out;
    if (!row) {
        return out;
    }
    if (row->isGroup()) {
        out.text = row->title();
        out.formats.append({0, int(out.text.size()), charFormat(KPLListRowText::kSmallFontPixels, true, m_titleColor)});
        return out;
    }
    QString title;
    QString content;
    if (KPLLibraryListDataItem *lib = row->asLibraryRow()) {
        if (lib->title().isEmpty() && lib->art() && !m_libDocsURL.isEmpty()) {
            lib->setupTitleAndContentWithFileURL(
                QUrl::fromLocalFile(QDir(m_libDocsURL.toLocalFile()).filePath(QStringLiteral("%1.md").arg(lib->art()->uuid()))));
        }
        title = lib->title();
        content = lib->content();
    } else if (const KPLExternalListDataItem *file = row->asExternalRow()) {
        title = file->fileName();
        content = file->content();
    }
    const QString first = firstLineOfRow(row);
    out.text = first + QLatin1Char('\n') + title + QLatin1Char(' ') + content;
    const int firstEnd = int(first.size());
    const int titleStart = firstEnd + 1;
    const int contentStart = titleStart + int(title.size()) + 1;
    out.formats.append({0, firstEnd, charFormat(KPLListRowText::kSmallFontPixels, false, m_desColor)});
    out.formats.append({titleStart, int(title.size()), charFormat(KPLListRowText::kBodyFontPixels, true, m_titleColor)});
    out.formats.append({contentStart - 1, int(out.text.size()) - contentStart + 1,
                        charFormat(KPLListRowText::kBodyFontPixels, false, m_desColor)});
    // Every occurrence of every word, in the whole text, case-insensitively and literally.
    for (const QString &word : m_searchHighlightKeys) {
        if (word.isEmpty()) {
            continue;
        }
        for (qsizetype at = out.text.indexOf(word, 0, Qt::CaseInsensitive); at >= 0;
             at = out.text.indexOf(word, at + word.size(), Qt::CaseInsensitive)) {
            out.red.append({at, word.size()});
        }
    }
    std::sort(out.red.begin(), out.red.end());
    return out;
}

QColor KPLLibrarySearchViewController::rowBackgroundColor(bool selected)
{
    return selected ? QColor::fromRgbF(0.16f, 0.36f, 0.73f) : PreviewAssetSnippets::colorEditorUIPaneListDarkBGColor();
}

QColor KPLLibrarySearchViewController::markedWordColor(bool selected)
{
    // Pure red on the dark panel and on the blue of a selected row is hard to read.
    return selected ? QColor(0xff, 0xd9, 0xd6) : QColor(0xff, 0x7b, 0x72);
}

void KPLLibrarySearchViewController::layOutRowText(QTextLayout &layout, const RowText &text, bool isGroup, qreal width,
                                                   qreal height, bool selected)
{
    // A text layout breaks lines only at line separators; the separator keeps the text's length,
    // so the formats stay where they are.
    QString laidOut = text.text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(laidOut);
    QTextOption textOption;
    textOption.setWrapMode(isGroup ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(textOption);
    QList<QTextLayout::FormatRange> formats = text.formats;
    if (selected) {
        // Grey on the selection's blue is hard to read too: the row's text turns light.
        for (QTextLayout::FormatRange &range : formats) {
            if (range.format.hasProperty(QTextFormat::ForegroundBrush)) {
                range.format.setForeground(QColor::fromRgbF(0.93f, 0.93f, 0.93f));
            }
        }
    }
    for (const auto &[start, length] : text.red) {
        QTextCharFormat marked;
        marked.setForeground(markedWordColor(selected));
        formats.append({int(start), int(length), marked});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height() + 2;
        if (y > height) {
            break;
        }
    }
    layout.endLayout();
}

// ---- Keyboard and opening ----

int KPLLibrarySearchViewController::selectedRow() const
{
    const QModelIndexList rows = m_tableView->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void KPLLibrarySearchViewController::selectRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    m_tableView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_tableView->scrollTo(index);
}

void KPLLibrarySearchViewController::selectTableViewDownRow()
{
    const int count = int(m_listContent.size());
    if (count == 0) {
        return;
    }
    const int selected = selectedRow();
    int row = selected < 0 || selected == count - 1 ? 0 : selected + 1;
    if (m_listContent[row]->isGroup()) {
        ++row;
    }
    if (row >= count || m_listContent[row]->isGroup()) {
        return;
    }
    selectRow(row);
}

void KPLLibrarySearchViewController::selectTableViewUpRow()
{
    const int count = int(m_listContent.size());
    if (count == 0) {
        return;
    }
    const int selected = selectedRow();
    int row = selected <= 0 ? count - 1 : selected - 1;
    if (m_listContent[row]->isGroup()) {
        --row;
    }
    if (row < 0) {
        row = count - 1;
    }
    // A list of headers only has nothing to select.
    if (m_listContent[row]->isGroup()) {
        return;
    }
    selectRow(row);
}

void KPLLibrarySearchViewController::openSelectedDocument()
{
    const KPLListDataItemPtr row = m_listContent.value(selectedRow());
    if (!row || row->isGroup()) {
        return;
    }
    QUrl url;
    if (m_isLibrary) {
        const qint64 id = KPLListDataItem::articleIdOf(row.get());
        if (id == 0) {
            return;
        }
        url = QUrl::fromLocalFile(QDir(m_libDocsURL.toLocalFile()).filePath(QStringLiteral("%1.md").arg(id)));
    } else if (const KPLExternalListDataItem *file = row->asExternalRow()) {
        url = QUrl::fromLocalFile(file->realPath());
    }
    if (m_opener) {
        m_opener(url, m_isLibrary);
    } else if (::DocumentOpener *opener = owners().opener) {
        if (m_isLibrary) {
            opener->openLibraryDocumentWithURL(url);
        } else {
            opener->openExternalDocumentWithURL(url);
        }
    }
    emit closeRequested();
}

bool KPLLibrarySearchViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tbSearch && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            emit closeRequested();
            return true;
        case Qt::Key_Down:
            selectTableViewDownRow();
            return false;
        case Qt::Key_Up:
            selectTableViewUpRow();
            return false;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            openSelectedDocument();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
