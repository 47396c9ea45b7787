#include "external/KPLExternalWindowController.h"

#include "app/SharedServices.h"
#include "external/KPLExternalTreeModel.h"
#include "external/KPLExternalTreeViewController.h"

#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppDelegatePointer.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/WindowRectText.h"
#include "app/KPLDocumentControllerInterface.h"
#include "platform/WindowPlacement.h"
#include "core/ImageExt.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "library/KPLExternalListDataItem.h"
#include "library/KPLSplitViewController.h"
#include "library/KPLTreeOutlineView.h"
#include "librarydb/KPLLibraryTypes.h"
#include "editor/tabs/LITabControl.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <functional>

namespace {

const QString kGroupPath = QStringLiteral("Folders");

QString filePathOf(const KPLDocument *doc)
{
    return doc && doc->fileURL().isLocalFile() ? doc->fileURL().toLocalFile() : QString();
}

} // namespace

KPLExternalWindowController::KPLExternalWindowController(QObject *parent) : KPLBaseWindowController(parent)
{
}

KPLExternalWindowController::~KPLExternalWindowController() = default;

KPLExternalWindowController *KPLExternalWindowController::windowControllerByStoryboard()
{
    auto *controller = new KPLExternalWindowController;
    // Nothing else holds the window: it goes once it is closed.
    connect(controller, &KPLBaseWindowController::windowDidClose, controller, &QObject::deleteLater);
    return controller;
}

void KPLExternalWindowController::windowDidLoad()
{
    KPLBaseWindowController::windowDidLoad();
    splitViewController()->setAutosaveName(QStringLiteral("extSplitView"));
    m_sidebar = new KPLExternalTreeViewController;
    m_sidebar->setWinCtl(this);
    setTreeViewVC(m_sidebar);
    splitViewController()->addSplitViewItem(m_sidebar, KPLSplitViewItem::Behavior::Sidebar);

    m_area = new KPLEditorWrapViewController;
    m_area->setExternalTreeViewVC(m_sidebar);
    setEditorWrapViewVC(m_area);
    splitViewController()->addSplitViewItem(m_area, KPLSplitViewItem::Behavior::Default);
    if (splitViewController()->sizes().value(0) <= 0) {
        splitViewController()->setSizes({220, 700});
    }
    setupBaseUI();
    m_area->setupAllUI();
    setupSidebarButton();
    // The tree fills last: a record already set is applied once it is there.
    m_sidebar->viewDidLoad();
}

void KPLExternalWindowController::setupSidebarButton()
{
    // The window's top-left corner stays free in both layouts: the tree keeps its top margin clear
    // and, with the tree hidden, the tab bar leaves room on its left.
    m_sidebarButton = new QToolButton(window());
    m_sidebarButton->setObjectName(QStringLiteral("sidebarButton"));
    m_sidebarButton->setAutoRaise(true);
    m_sidebarButton->setToolTip(KPLLocalizedString(QStringLiteral("Show or Hide the Sidebar")));
    m_sidebarButton->setIconSize(QSize(18, 18));
    updateThemeMode();
    m_sidebarButton->resize(24, 24);
    placeSidebarButton();
    // The panes move down when the window gets its menu bar.
    splitViewController()->installEventFilter(this);
    connect(m_sidebarButton, &QToolButton::clicked, this, [this] { toggleMySidebar(m_sidebarButton); });
}

void KPLExternalWindowController::updateThemeMode()
{
    KPLBaseWindowController::updateThemeMode();
    if (m_sidebarButton) {
        const QString name = isDarkMode() ? QStringLiteral("toolbarDark101") : QStringLiteral("toolbarLight101");
        m_sidebarButton->setIcon(QIcon(QPixmap::fromImage(ImageExt::imageNamed(name))));
    }
}

void KPLExternalWindowController::placeSidebarButton()
{
    if (!m_sidebarButton || !window()) {
        return;
    }
    m_sidebarButton->move(splitViewController()->mapTo(window(), QPoint(8, 3)));
    m_sidebarButton->raise();
}

bool KPLExternalWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == splitViewController() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        placeSidebarButton();
    }
    return KPLBaseWindowController::eventFilter(watched, event);
}

// ---- State ----

QVariantMap KPLExternalWindowController::theWindowStates()
{
    QVariantList tabs;
    if (m_area) {
        for (const KPLEditorTabItem *item : m_area->editorViewsArr()) {
            const qint64 layout = item->VC() ? item->VC()->editorAreaViewState() : item->editorAreaState().value_or(0);
            // An untitled document's placeholder is no path.
            const QString path = QFileInfo(item->path()).isAbsolute() ? item->path() : QString();
            tabs.append(QVariantMap{{QStringLiteral("fullPath"), path}, {QStringLiteral("editorAreaState"), layout}});
        }
    }
    QVariantMap expanded;
    if (m_sidebar && m_sidebar->model()) {
        KPLExternalTreeModel *model = m_sidebar->model();
        KPLTreeOutlineView *outline = m_sidebar->outlineView();
        // Every expanded row with a path, also below a collapsed one (the view keeps them expanded).
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                const KPLExternalCategoryItemPtr item = KPLExternalTreeModel::itemAt(index);
                if (!item || item->catType() == KPLCatTypeFile) {
                    continue;
                }
                if (outline->isExpanded(index) && !item->fullPath().isEmpty()) {
                    expanded.insert(item->fullPath(), 1);
                }
                if (model->isFetched(index)) {
                    walk(index);
                }
            }
        };
        walk({});
    }
    const QRectF winRect = window() ? QRectF(window()->geometry()) : QRectF();
    return QVariantMap{
        {QStringLiteral("type"), QStringLiteral("ext")},
        {QStringLiteral("currentDocPath"), filePathOf(theDoc())},
        {QStringLiteral("openedTabs"), tabs},
        {QStringLiteral("winRect"), WindowRectText::toText(winRect)},
        {QStringLiteral("paneState"), paneState()},
        {QStringLiteral("pw1"), m_sidebar ? double(m_sidebar->width()) : 0.0},
        {QStringLiteral("categoriesState"), expanded},
        {QStringLiteral("isShowInfoSide"), isShowInfoPopoverInOpen()},
    };
}

void KPLExternalWindowController::setupTheWindowTabsAndTreeState()
{
    const QVariantMap record = windowStatesData();
    if (record.isEmpty() || isWindowStateIsInited() || !m_sidebar || !m_sidebar->isTreeViewReady()) {
        return;
    }
    setIsWindowStateIsInited(true);
    setupWindowStates(record, true);
}

void KPLExternalWindowController::setupWindowStates(const QVariantMap &record, bool isRestoreDocs)
{
    if (!m_area || !m_sidebar) {
        return;
    }
    setPaneCatWidth(record.value(QStringLiteral("pw1")).toDouble());
    setPaneListWidth(0);
    updateSplitViewCatAndListWidth();
    if (record.contains(QStringLiteral("paneState"))) {
        setupPaneWithPaneState(record.value(QStringLiteral("paneState")).toLongLong());
    }
    if (record.contains(QStringLiteral("categoriesState"))) {
        setupOutlineViewState(record.value(QStringLiteral("categoriesState")).toMap());
    }
    if (record.value(QStringLiteral("isShowInfoSide")).toBool() && prfs()->documentOutlineDisplayType() != 0
        && !isShowInfoPopoverInOpen()) {
        toggleShowOrHideOutlineView(nullptr);
    }
    if (isRestoreDocs) {
        if (!record.contains(QStringLiteral("openedTabs"))) {
            return;
        }
        const QString current = record.value(QStringLiteral("currentDocPath")).toString();
        for (const QVariant &entry : record.value(QStringLiteral("openedTabs")).toList()) {
            const QVariantMap tab = entry.toMap();
            const QString path = tab.value(QStringLiteral("fullPath")).toString();
            if (path.isEmpty() || !QFileInfo(path).isFile()) {
                continue;
            }
            m_area->addNewOrReplaceExternalTabByPath(path, false, path == current,
                                                     tab.value(QStringLiteral("editorAreaState")).toLongLong());
        }
        m_area->setIsTabControllFirstReloadData(true);
        m_area->tabControl()->reloadData();
        m_area->checkTabControlHideORVisible();
        return;
    }
    const QRectF saved = WindowRectText::fromText(record.value(QStringLiteral("winRect")).toString());
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRectF frame = cascadedFrame(saved, screen ? QRectF(screen->availableGeometry()) : QRectF());
    if (!frame.isEmpty() && window()) {
        window()->setGeometry(frame.toRect());
        WindowPlacement::fitToScreen(window());
        window()->update();
    }
}

void KPLExternalWindowController::updateSplitViewCatAndListWidth()
{
    KPLSplitViewController *split = splitViewController();
    const int width = int(paneCatWidth());
    QList<int> sizes = split ? split->sizes() : QList<int>();
    if (width <= 0 || sizes.size() < 2) {
        return;
    }
    // A window not laid out yet has no sizes: the editor takes the rest once it is.
    const int total = sizes[0] + sizes[1];
    sizes[0] = width;
    sizes[1] = std::max(total - width, 1);
    split->setSizes(sizes);
}

QRectF KPLExternalWindowController::cascadedFrame(const QRectF &saved, const QRectF &screen)
{
    if (saved.width() <= 400 || saved.height() <= 300) {
        return {};
    }
    // Top-left coordinates: the cascade step goes right and down.
    QRectF frame = saved.translated(20, 20);
    if (frame.x() + frame.width() > screen.width()) {
        frame.moveLeft(screen.x());
    }
    if (frame.y() + frame.height() > screen.y() + screen.height()) {
        frame.moveTop(screen.y());
    }
    return frame;
}

void KPLExternalWindowController::setupOutlineViewState(const QVariantMap &expanded)
{
    KPLExternalTreeModel *model = m_sidebar ? m_sidebar->model() : nullptr;
    if (!model) {
        return;
    }
    KPLTreeOutlineView *outline = m_sidebar->outlineView();
    const QStringList keys = expanded.keys();
    auto leadsToKey = [&keys](const QString &path) {
        const QString prefix = path + QLatin1Char('/');
        return std::any_of(keys.begin(), keys.end(), [&prefix](const QString &key) { return key.startsWith(prefix); });
    };
    std::function<void(const QModelIndex &)> apply = [&](const QModelIndex &parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            const KPLExternalCategoryItemPtr item = KPLExternalTreeModel::itemAt(index);
            if (!item || item->catType() == KPLCatTypeFile) {
                continue;
            }
            const bool group = item->catType() == KPLCatTypeGroup;
            const bool listed = expanded.contains(item->fullPath());
            if (listed && !outline->isExpanded(index)) {
                if (model->canFetchMore(index)) {
                    model->fetchMore(index);
                }
                outline->expand(index);
            } else if (group && !listed && outline->isExpanded(index)) {
                outline->collapse(index);
            }
            // Only towards the record's paths: never the whole tree (nor round a link loop).
            if (group || listed || leadsToKey(item->fullPath())) {
                if (model->canFetchMore(index)) {
                    model->fetchMore(index);
                }
                apply(index);
            }
        }
    };
    apply({});
}

// ---- Tabs and documents ----

void KPLExternalWindowController::addNewOrReplaceTabByUUID(qint64, const QString &externalPath, bool isReplace,
                                                           bool isDisplay)
{
    addNewOrReplaceExternalTabByPath(externalPath, isReplace, isDisplay);
}

void KPLExternalWindowController::addNewOrReplaceExternalTabByPath(const QString &path, bool isReplace, bool isDisplay)
{
    loadWindow();
    if (m_area) {
        m_area->addNewOrReplaceExternalTabByPath(path, isReplace, isDisplay);
    }
}

bool KPLExternalWindowController::addUntitledDocumentTab(KPLDocument *document, bool isDisplay)
{
    loadWindow();
    return m_area && m_area->addUntitledDocumentTab(document, isDisplay);
}

void KPLExternalWindowController::openInNewWindowWithURL(const QUrl &url)
{
    if (!url.isLocalFile() || !QFileInfo::exists(url.toLocalFile())) {
        return;
    }
    const AppDelegatePointer delegate(appDelegate());
    SharedServices *services = delegate.owners().services;
    KPLDocumentControllerInterface *documents = services ? services->documentController() : nullptr;
    if (!documents) {
        return;
    }
    const QVariantMap record = theWindowStates();
    QPointer<KPLExternalWindowController> self(this);
    documents->openDocumentWithContentsOfURL(url, false, [self, record, url, delegate](KPLDocument *doc, bool) {
        if (!doc) {
            if (SharedServices *services = delegate.owners().services) {
                services->alertPresenter()->showErrorAlertWithMessage(
                    KPLLocalizedString(QStringLiteral("The document could not be opened.")) + QLatin1Char('\n')
                        + url.toLocalFile(),
                    self && self->window() ? self->window() : nullptr);
            }
            return;
        }
        KPLExternalWindowController *controller = windowControllerByStoryboard();
        doc->addWindowController(controller);
        controller->showWindow(nullptr);
        controller->setupWindowStates(record, false);
        controller->revealInNavigator(nullptr);
    });
}

QList<std::shared_ptr<KPLExternalListDataItem>> KPLExternalWindowController::tabsOpenedDocumentData()
{
    QList<std::shared_ptr<KPLExternalListDataItem>> rows;
    if (!m_area) {
        return rows;
    }
    const QString current = filePathOf(theDoc());
    for (const KPLEditorTabItem *item : m_area->editorViewsArr()) {
        const QString path = item->path();
        if (path.isEmpty() || !QFileInfo(path).isAbsolute()) {
            continue;
        }
        auto row = std::make_shared<KPLExternalListDataItem>(path);
        if (path == current) {
            rows.prepend(row);
        } else {
            rows.append(row);
        }
    }
    return rows;
}

QUrl KPLExternalWindowController::selectedExternalFolderURL()
{
    const KPLExternalCategoryItemPtr top = m_sidebar ? m_sidebar->fetchExternalFolderBySelectedFolder() : nullptr;
    if (!top) {
        return {};
    }
    if (const KPLExternalSourceItemPtr source = top->rootSourceItem()) {
        return source->realURL();
    }
    return QUrl::fromLocalFile(top->fullPath());
}

void KPLExternalWindowController::newDocument(QObject *sender)
{
    if (m_sidebar) {
        m_sidebar->newDocumentMenuAction(sender);
    }
}

void KPLExternalWindowController::shownDocumentDidChange()
{
    KPLDocument *doc = theDoc();
    if (m_sidebar && doc && doc->fileURL().isLocalFile()) {
        m_sidebar->selectShownFileWithURL(doc->fileURL());
    }
}

void KPLExternalWindowController::toggleMySidebar(QObject *)
{
    toggleSidebarWithVC(splitViewController());
    // The tab bar makes room for the button while the tree is hidden.
    doActionAfterResizePane();
}

void KPLExternalWindowController::focusTheEditorForEdit()
{
    // The keys typed from now on write the new document; the caret is placed once it has settled.
    focusEditorField(nullptr);
    QPointer<KPLExternalWindowController> self(this);
    QTimer::singleShot(350, this, [self] {
        if (self) {
            self->focusTheEditorForEditNow();
        }
    });
}

void KPLExternalWindowController::focusTheEditorForEditNow()
{
    KPLEditorViewController *pane = editorVC();
    KPLMDTextView *text = pane ? pane->textView() : nullptr;
    if (!text) {
        return;
    }
    text->setFocus(Qt::OtherFocusReason);
    const QString string = text->string();
    if (!string.startsWith(QLatin1String("# "))) {
        return;
    }
    if (pane->editorAreaViewState() == 2) {
        pane->toggleEditorOnlyORPreviewOnlyMode();
    }
    text->setSelectedRange(string.size() > 2 ? TextRange{2, 1} : TextRange{2, 0});
}
