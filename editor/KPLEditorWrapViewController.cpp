/*
 * Runs the editor area of a window: a tab bar, a toolbar and one shown editor pane, with an
 * optional outline beside it. Requests from lists, notifications and menus end in a tab item in
 * m_editorViewsArr; the tab bar reads that list as its data source. Showing a tab reuses its pane,
 * or finds or opens its document and builds the pane, which then becomes m_editorVC. A document
 * being left is saved if needed, and dropped from the document controller once no window and no
 * tab holds it. setupAllUI has to follow construction, because it connects the lists and opens the
 * first tab.
 */
#include "editor/KPLEditorWrapViewController.h"

#include "app/SharedServices.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPreviewWebView.h"
#include "editor/KPLToolbarViewController.h"
#include "app/DynamicMenus.h"
#include "app/LibraryRegistry.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLBorderContainerView.h"
#include "app/KPLDocument.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "librarydb/LibraryDocumentFile.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "editor/tabs/LITabControl.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace {

constexpr int kAnimationMs = 200;
// Marks the path of a tab that has no file behind it. Code that receives a path tests for this
// prefix before treating it as a file name, since QUrl::fromLocalFile would turn the placeholder
// into a bogus file URL.
const QString kNewTabScheme = QStringLiteral("newtab://");

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level), 1.0f);
}

// Gives an empty string for a null document and for one whose URL is not a local file, so callers
// can read an empty result as "nothing on disk" without testing the pointer first.
QString filePathOf(const KPLDocument *document)
{
    return document && document->fileURL().isLocalFile() ? document->fileURL().toLocalFile() : QString();
}

} // namespace

KPLEditorWrapViewController::KPLEditorWrapViewController(QWidget *parent) : QWidget(parent)
{
    viewDidLoad();
}

KPLEditorWrapViewController::~KPLEditorWrapViewController()
{
    // Observers go first, so nothing sent while the tabs are being deleted can call back into a
    // half-destroyed object. The animations are stopped next because their callbacks write through
    // raw pointers into this object's int fields.
    NotificationCenter::defaultCenter().removeObserver(this);
    for (QPointer<QVariantAnimation> &animation : m_animations) {
        if (animation) {
            animation->stop();
        }
    }
    qDeleteAll(m_editorViewsArr);
    m_editorViewsArr.clear();
}

// ---- Set-up ----

void KPLEditorWrapViewController::viewDidLoad()
{
    // The preferences are fetched before anything else, as the steps below and the methods they
    // call read m_prfs and the two cached flags.
    m_prfs = MyPreferences::sharedInstance();
    m_prfsIsHideTabbarToolbarOnEditorOnly = m_prfs->isHideTabbarToolbarOnEditorOnly();
    m_prfsIsHideToolbar = m_prfs->isHideEditorToolbar();

    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    m_tabsBarContainerView = new QWidget(this);
    m_tabControl = new LITabControl(m_tabsBarContainerView);
    m_toolbarView = new KPLBorderContainerView(this);
    m_editorContainerWrapView = new QWidget(this);
    m_editorContainerView = new QWidget(m_editorContainerWrapView);
    box->addWidget(m_tabsBarContainerView);
    box->addWidget(m_toolbarView);
    box->addWidget(m_editorContainerWrapView, 1);
    // These containers have no layout of their own for their contents; eventFilter places the
    // children by hand on each resize. A container left out of this list would keep its children
    // at their old size.
    for (QWidget *container : {m_tabsBarContainerView, m_editorContainerWrapView, m_editorContainerView,
                               static_cast<QWidget *>(m_toolbarView)}) {
        container->installEventFilter(this);
    }

    m_tabsBarInnerSpaceWidth = 0;
    m_tabsDropdownMenu = std::make_unique<QMenu>();
    m_tabsDropdownMenu->addSeparator();

    m_toolbarView->setBgColor(grey(1.0));
    m_toolbarView->setBorderColor(grey(0.83));
    m_toolbarView->setBorderWidth(1);
    m_toolbarView->setBorderMask(KPLBorderEdgeBottom);
    // Both heights are set directly, not through setToolbarHeight and setTabsBarHeight, so the
    // bars start at full size without an animation. checkTabControlHideORVisible below may then
    // collapse them.
    m_toolbarHeight = kToolbarHeight;
    m_tabsBarHeight = kTabBarHeight;
    applyBarHeights();

    KPLToolbarViewController *toolbar = toolbarViewVC();
    toolbar->setParent(m_toolbarView);
    toolbar->setGeometry(0, 0, m_toolbarView->width(), kToolbarHeight);
    toolbar->show();

    observe();
    // From here on the tab bar asks this object for its tabs, so it is connected only after the
    // list, the menu and the observers are ready.
    m_tabControl->setDataSource(this);

    checkTabControlHideORVisible();
    setupTitleBarShareButtonMenus();
    const bool dark = m_prfs->isDarkThemes();
    updateThemeMode(dark);
    QPointer<KPLEditorWrapViewController> self(this);
    // The tab bar is coloured a second time 100 ms later, with the theme read again at that
    // moment. The QPointer covers a window that is closed within that time.
    Dispatch::mainAfter(100, [self] {
        if (self) {
            self->m_tabControl->updateUIWithDarkMode(self->m_prfs->isDarkThemes());
        }
    });
}

// The document, file and text notifications are registered without a sender, so they can concern a
// document of another window. Their handlers therefore compare the document, path or URL with this
// window's tabs before acting; keep that check when adding one.
void KPLEditorWrapViewController::observe()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, LITabControlCloseButtonDidClickedNotification, m_tabControl,
                       [this](const Notification &n) { tabControlItemCloseButtonDidClicked(n); });
    SharedServices *services = owners().services;
    KPLPublishingServiceManager *manager = services ? services->publishingServiceManager() : nullptr;
    center.addObserver(this, kKPLPublishingServiceManagerServicesDidChanged, manager,
                       [this](const Notification &) { thePublishingManagerServicesDidChanged(); });
    center.addObserver(this, kKPLExternalTabsControlRearrageDataNotification,
                       [this](const Notification &n) { tabControlRearrageDataNotification(n); });
    center.addObserver(this, kKPLDocumentWantsToBeShownNotification,
                       [this](const Notification &n) { documentWantsToBeShownNotification(n); });
    center.addObserver(this, kKPLDocumentFileDidDeleteNotification,
                       [this](const Notification &n) { documentFileDidDeleteNotification(n); });
    center.addObserver(this, kKPLListViewControllerDeleteDocumentNotification,
                       [this](const Notification &n) { libraryDocumentDidDeleteNotification(n); });
    center.addObserver(this, kKPLEditorTextViewTextDidFirstChangeNotification,
                       [this](const Notification &n) { editorTextViewTextDidFirstChangeNotification(n); });
    center.addObserver(this, MyPreferencesDidChangeNotification, m_prfs,
                       [this](const Notification &) { preferencesChangeNotification(); });
}

void KPLEditorWrapViewController::setupAllUI()
{
    // A second pass would register the list observers again and open another first tab, so one
    // click would be handled twice.
    if (m_isUISetup) {
        return;
    }
    m_isUISetup = true;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (isLibraryEditor()) {
        if (m_listViewVC) {
            center.addObserver(this, kKPLListViewControllerSelectionDidChanged, m_listViewVC,
                               [this](const Notification &n) { listViewSelectionDidChange(n); });
            center.addObserver(this, kKPLListViewControllerDidDoubleClicked, m_listViewVC,
                               [this](const Notification &n) { listViewDidDoubleClicked(n); });
        }
    } else if (m_externalTreeViewVC) {
        center.addObserver(this, kKPLExternalTreeViewControllerSelectionFileDidChangeNotification, m_externalTreeViewVC,
                           [this](const Notification &n) { listViewSelectionDidChange(n); });
        center.addObserver(this, kKPLExternalTreeViewControllerDoubleClickedFileNotification, m_externalTreeViewVC,
                           [this](const Notification &n) { listViewDidDoubleClicked(n); });
    }
    QPointer<KPLEditorWrapViewController> self(this);
    // Opens the tab for the window's own document. It may run 100 ms later, so it asks for the
    // document again instead of capturing it, and looks for an untitled document's tab, which
    // addUntitledDocumentTab may have made in the meantime.
    const auto openFirstTab = [self] {
        if (!self) {
            return;
        }
        KPLDocument *doc = self->theDoc();
        if (self->isLibraryEditor()) {
            if (doc) {
                self->addNewOrReplaceLibraryTabByUUID(doc->libraryDocumentUUID(), false, true);
            }
        } else {
            QString path = filePathOf(doc);
            const int opened = path.isEmpty() ? self->indexOfEditorItemByDocument(doc) : -1;
            // A window made for an untitled document is there to write it in.
            self->m_isNeedToFocusEditor = self->m_isNeedToFocusEditor || path.isEmpty();
            if (opened >= 0) {
                // An untitled document whose tab was opened already (with others beside it).
                KPLEditorTabItem *item = self->m_editorViewsArr.at(opened);
                self->m_tabControl->setSelectedItem(item->tabItem());
                self->doShowTheDocumentByTabDataItem(item);
            } else {
                self->addNewOrReplaceExternalTabByPath(path.isEmpty() ? self->newTabPlaceholder() : path, false, true);
            }
        }
        self->checkTabControlHideORVisible();
    };
    // A window made for a new untitled document has no file to read: its tab opens at once, so
    // the text is there to take the keys typed as soon as the window shows.
    KPLDocument *doc = theDoc();
    if (!isLibraryEditor() && doc && filePathOf(doc).isEmpty() && indexOfEditorItemByDocument(doc) < 0) {
        openFirstTab();
    } else {
        Dispatch::mainAfter(100, openFirstTab);
    }
}

KPLToolbarViewController *KPLEditorWrapViewController::toolbarViewVC()
{
    if (!m_toolbarViewVC) {
        m_toolbarViewVC = new KPLToolbarViewController(m_toolbarView);
    }
    return m_toolbarViewVC;
}

// Made on first use. The field is assigned before updateThemeMode runs, and that is what lets the
// new pane get its colours there, since updateThemeMode skips the outline while the field is null.
KPLBorderContainerView *KPLEditorWrapViewController::containerViewOutline()
{
    if (!m_containerViewOutline) {
        m_containerViewOutline = new KPLBorderContainerView(m_editorContainerWrapView);
        m_containerViewOutline->hide();
        m_containerViewOutline->setGeometry(0, 0, kOutlineWidth, 200);
        m_containerViewOutline->setBorderWidth(1);
        m_containerViewOutline->setBorderColor(grey(0.83));
        m_containerViewOutline->installEventFilter(this);
        updateThemeMode(m_prfs->isDarkThemes());
    }
    return m_containerViewOutline;
}

// ---- Neighbours ----

KPLBaseWindowControllerInterface *KPLEditorWrapViewController::windowController() const
{
    return KPLBaseWindowControllerInterface::forWidget(this);
}

// Documents list their window controllers as QObject pointers, while the interface is not used as
// one here; the dynamic_cast crosses over and gives null when there is no controller.
QObject *KPLEditorWrapViewController::windowControllerObject() const
{
    return dynamic_cast<QObject *>(windowController());
}

KPLDocument *KPLEditorWrapViewController::theDoc() const
{
    KPLBaseWindowControllerInterface *controller = windowController();
    return controller ? controller->document() : nullptr;
}

AppDelegate *KPLEditorWrapViewController::appDelegate() const
{
    return m_app.orRunningApplication();
}

// Hands the delegate to the panes that exist already. Panes made later get it from m_app in
// displayDocument, so the order of this call and the first tab does not matter.
void KPLEditorWrapViewController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
    for (KPLEditorTabItem *item : std::as_const(m_editorViewsArr)) {
        if (KPLEditorViewController *pane = item ? item->VC() : nullptr) {
            pane->setAppDelegate(app);
        }
    }
}

KPLDocumentControllerInterface *KPLEditorWrapViewController::documentController() const
{
    SharedServices *services = owners().services;
    return services ? services->documentController() : nullptr;
}

// ---- Geometry ----

QSize KPLEditorWrapViewController::minimumSizeHint() const
{
    QSize hint = QWidget::minimumSizeHint();
    const int editor = m_editorVC && !m_editorVC->isHidden() ? m_editorVC->minimumSizeHint().width() : 0;
    hint.setWidth(std::max(hint.width(), editor + m_editorLeading + m_editorTrailing));
    return hint;
}

// Chains the manual layout: a resize of the wrap view sets the editor container's geometry, whose
// own resize event then sizes the shown pane. The events are only watched and still reach their
// widgets through the base call.
bool KPLEditorWrapViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest && watched == m_editorContainerView) {
        updateGeometry(); // the shown pane's narrowest width changed
    }
    if (event->type() == QEvent::Resize) {
        if (watched == m_tabsBarContainerView) {
            layoutTabsBarContainer();
        } else if (watched == m_editorContainerWrapView) {
            layoutEditorContainerWrap();
        } else if (watched == m_toolbarView && m_toolbarViewVC) {
            m_toolbarViewVC->setGeometry(0, 0, m_toolbarView->width(), kToolbarHeight);
        } else if (watched == m_editorContainerView) {
            if (m_editorVC && m_editorVC->parentWidget() == m_editorContainerView) {
                m_editorVC->setGeometry(m_editorContainerView->rect());
            }
        } else if (watched == m_containerViewOutline) {
            for (QWidget *child : m_containerViewOutline->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
                child->setGeometry(0, 0, kOutlineWidth, m_containerViewOutline->height());
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void KPLEditorWrapViewController::layoutTabsBarContainer()
{
    // With a bar 500 wide and an inset of 70 the tabs start at 70 and get 430. A bar narrower than
    // the inset gives width 0 instead of a negative one.
    const int inset = m_tabsBarInnerSpaceWidth;
    m_tabControl->setGeometry(inset, 0, std::max(0, m_tabsBarContainerView->width() - inset), kTabBarHeight);
}

void KPLEditorWrapViewController::layoutEditorContainerWrap()
{
    const QRect bounds = m_editorContainerWrapView->rect();
    // The margins come from showFixedOutlineViewWithView: in a wrap view 900 wide, with leading 0
    // and trailing 250, the editor gets x 0 and width 650.
    m_editorContainerView->setGeometry(m_editorLeading, 0,
                                       std::max(0, bounds.width() - m_editorLeading - m_editorTrailing), bounds.height());
    if (m_containerViewOutline && m_containerViewOutline->parentWidget() == m_editorContainerWrapView
        && !m_containerViewOutline->isHidden()) {
        // The outline's side is read back from its border mask: the line is drawn on the edge
        // facing the text, so a left border means the outline stands on the right. A new side must
        // set the mask before this runs.
        const bool right = m_containerViewOutline->borderMask() == KPLBorderEdgeLeft;
        m_containerViewOutline->setGeometry(right ? bounds.width() - kOutlineWidth : 0, 0, kOutlineWidth, bounds.height());
    }
}

void KPLEditorWrapViewController::applyBarHeights()
{
    m_tabsBarContainerView->setFixedHeight(m_tabsBarHeight);
    m_toolbarView->setFixedHeight(m_toolbarHeight);
}

// The state is tested as well as the pointer, because an animation that has stopped is deleted on
// a later event loop turn and its pointer can still be set until then.
bool KPLEditorWrapViewController::isAnimating() const
{
    for (const QPointer<QVariantAnimation> &animation : m_animations) {
        if (animation && animation->state() == QAbstractAnimation::Running) {
            return true;
        }
    }
    return false;
}

// Moves an int field to its target and runs apply after each change. When the field is there
// already, or animations are switched off, apply still runs once, at once. The field is held by
// raw pointer, so it must be a member of this object, which is also the animation's parent and the
// context of its connections.
void KPLEditorWrapViewController::animateValue(int *field, int to, const std::function<void()> &apply)
{
    if (*field == to) {
        apply();
        return;
    }
    if (!m_prfs->isEnableAnimation()) {
        *field = to;
        apply();
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMs);
    animation->setStartValue(*field);
    animation->setEndValue(to);
    connect(animation, &QVariantAnimation::valueChanged, this, [field, apply](const QVariant &value) {
        *field = value.toInt();
        apply();
    });
    // The last step writes the exact target again, so the end value does not depend on how the
    // steps in between were rounded.
    connect(animation, &QVariantAnimation::finished, this, [field, to, apply] {
        *field = to;
        apply();
    });
    // Finished animations delete themselves, which leaves null pointers in the list. They are
    // cleared out here, so the list does not grow with each change of the bars.
    m_animations.removeIf([](const QPointer<QVariantAnimation> &a) { return !a; });
    m_animations << animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KPLEditorWrapViewController::setTabsBarHeight(int height)
{
    animateValue(&m_tabsBarHeight, height, [this] { applyBarHeights(); });
}

void KPLEditorWrapViewController::setToolbarHeight(int height)
{
    animateValue(&m_toolbarHeight, height, [this] { applyBarHeights(); });
}

void KPLEditorWrapViewController::setTabsBarInnerSpaceWidth(int width)
{
    animateValue(&m_tabsBarInnerSpaceWidth, width, [this] { layoutTabsBarContainer(); });
}

// ---- Opening ----

void KPLEditorWrapViewController::addNewOrReplaceLibraryTabByUUID(qint64 uuid, bool isReplace, bool isDisplay,
                                                                  std::optional<qint64> editorAreaState)
{
    if (!isLibraryEditor()) {
        return;
    }
    addNewOrReplaceTabByUUID(uuid, QString(), isReplace, isDisplay, editorAreaState);
}

void KPLEditorWrapViewController::addNewOrReplaceExternalTabByPath(const QString &path, bool isReplace, bool isDisplay,
                                                                   std::optional<qint64> editorAreaState)
{
    if (path.isEmpty() || isLibraryEditor()) {
        return;
    }
    addNewOrReplaceTabByUUID(0, path, isReplace, isDisplay, editorAreaState);
}

// Turns a request into the URL to open. A library document is named by its number: uuid 42 in a
// docs folder /a/docs gives /a/docs/42.md. An external path must exist on disk, unless it is a
// new-tab placeholder. An empty URL means that no tab is opened or changed.
QUrl KPLEditorWrapViewController::urlForRequest(qint64 uuid, const QString &path) const
{
    if (isLibraryEditor()) {
        LibraryRegistry *libraries = owners().libraries;
        const QUrl docs = libraries ? libraries->libraryModeDocsURLByLibURL(m_libraryURL) : QUrl();
        if (docs.isEmpty()) {
            return {};
        }
        return QUrl::fromLocalFile(docs.toLocalFile() + QStringLiteral("/%1.md").arg(uuid));
    }
    if (path.startsWith(kNewTabScheme)) {
        return QUrl(path);
    }
    const QUrl url = QUrl::fromLocalFile(path);
    if (!QFileInfo::exists(path)) {
        return {};
    }
    return url;
}

// Opens a document in a tab. With isReplace the one unconfirmed tab (button state -1) is taken
// over, as for a single click in a list; without it the document gets a tab of its own. A document
// that has a tab already is shown there, whichever was asked for.
void KPLEditorWrapViewController::addNewOrReplaceTabByUUID(qint64 uuid, const QString &externalPath, bool isReplace,
                                                           bool isDisplay, std::optional<qint64> editorAreaState)
{
    if (!isLibraryEditor() && externalPath.isEmpty()) {
        return;
    }
    const QUrl url = urlForRequest(uuid, externalPath);
    if (url.isEmpty()) {
        return;
    }
    const QString key = url.isLocalFile() ? url.toLocalFile() : url.path();

    const int found = indexOfEditorItemByUUID(key);
    if (found >= 0) {
        KPLEditorTabItem *item = m_editorViewsArr.at(found);
        // Asking for a tab of its own confirms an existing unconfirmed tab by setting its state to
        // 1, so the next single click no longer takes it over. With isReplace the state stays as
        // it was.
        if (!isReplace) {
            m_tabControl->setButtonStateWithItem(item->tabItem(), 1);
            checkTabControlHideORVisible();
        }
        m_tabControl->setSelectedItem(item->tabItem());
        doShowTheDocumentByTabDataItem(item);
        return;
    }

    KPLEditorTabItem *item = nullptr;
    QPointer<KPLDocument> replaced;
    if (isReplace) {
        item = editorItemForTabItem(m_tabControl->fetchMixedItemState());
        if (item) {
            replaced = item->document();
            item->setUntitledDocument(nullptr);
            // The shared pointer to the shown pane is cleared before the tab gives its pane up;
            // otherwise m_editorVC would go on naming a pane that no longer belongs to the tab.
            if (m_editorVC && m_editorVC == item->VC()) {
                m_editorVC = nullptr;
            }
            item->removeVC();
        }
    }
    const bool reused = item != nullptr;
    if (!item) {
        item = new KPLEditorTabItem(this);
    }
    item->setTitle(tabTitleWithDocURL(url));
    // In library mode the tab's uuid is the file path, not the number, since
    // indexOfEditorItemByUUID compares paths. The number is kept separately as artUUID.
    if (isLibraryEditor()) {
        item->setUuid(key);
        item->setArtUUID(uuid);
        item->setPath(url.toLocalFile());
    } else {
        const QString s = url.isLocalFile() ? url.toLocalFile() : url.toString();
        item->setUuid(s);
        item->setPath(s);
    }
    item->setEditorAreaState(editorAreaState);

    if (!reused) {
        m_editorViewsArr.append(item);
        // The unconfirmed tab is read before the reload and marked again after it, so the same tab
        // carries the mark whatever the reload does to the button states.
        const LITabItem mixed = m_tabControl->fetchMixedItemState();
        tabControlReloadData();
        if (mixed.isValid()) {
            m_tabControl->setButtonStateWithItem(mixed, -1);
        }
    } else {
        m_tabControl->rearrangeData();
    }
    // This covers the taken-over tab and also a new one made because there was no unconfirmed tab:
    // either way the result is the tab that the next single click will reuse.
    if (isReplace) {
        m_tabControl->setButtonStateWithItem(item->tabItem(), -1);
    }
    checkTabControlHideORVisible();
    if (isDisplay) {
        doShowTheDocumentByTabDataItem(item);
        // The document the unconfirmed tab showed before is left like any other.
        if (replaced && replaced != theDoc()) {
            saveAndRemoveFromDCWithDocument(replaced);
        }
        QPointer<KPLEditorWrapViewController> self(this);
        QPointer<KPLEditorTabItem> shown(item);
        // Scrolling or selecting waits 20 ms, in which the tab can be closed. Both pointers and
        // the tab's place in the list are checked again before the tab bar is touched.
        Dispatch::mainAfter(20, [self, shown, isReplace] {
            if (!self || !shown || !self->m_editorViewsArr.contains(shown.data())) {
                return;
            }
            if (isReplace) {
                self->m_tabControl->showItemToVisible(shown->tabItem());
            } else {
                self->m_tabControl->setSelectedItem(shown->tabItem());
            }
        });
    }
}

QString KPLEditorWrapViewController::newTabPlaceholder() const
{
    LibraryRegistry *libraries = owners().libraries;
    return kNewTabScheme + QStringLiteral("%1/Untitled").arg(libraries ? libraries->nowDateUUID() : 0);
}

// Gives a document without a file its own tab and returns false, changing nothing, for a null
// document, one that has a URL, or a library window. A document that already has a tab keeps it,
// so calling this twice does not add a second one.
bool KPLEditorWrapViewController::addUntitledDocumentTab(KPLDocument *document, bool isDisplay)
{
    if (!document || !document->fileURL().isEmpty() || isLibraryEditor()) {
        return false;
    }
    // The window's own untitled document keeps the first tab, also while that tab is still to be
    // made.
    KPLDocument *own = theDoc();
    if (own && own != document && own->fileURL().isEmpty() && indexOfEditorItemByDocument(own) < 0) {
        m_editorViewsArr.append(makeUntitledTab(own));
    }
    const int found = indexOfEditorItemByDocument(document);
    KPLEditorTabItem *item = found >= 0 ? m_editorViewsArr.at(found) : makeUntitledTab(document);
    if (found < 0) {
        m_editorViewsArr.append(item);
    }
    const LITabItem mixed = m_tabControl->fetchMixedItemState();
    tabControlReloadData();
    if (mixed.isValid()) {
        m_tabControl->setButtonStateWithItem(mixed, -1);
    }
    checkTabControlHideORVisible();
    // A new document is there to be written: its text takes the keys once it shows.
    m_isNeedToFocusEditor = true;
    if (isDisplay) {
        m_tabControl->setSelectedItem(item->tabItem());
        doShowTheDocumentByTabDataItem(item);
    }
    return true;
}

// Only builds the item; the caller has to add it to m_editorViewsArr and reload the tab bar. The
// placeholder serves as both uuid and path, which sends the first showing through the placeholder
// branch of changeDocoumentWithPath.
KPLEditorTabItem *KPLEditorWrapViewController::makeUntitledTab(KPLDocument *document)
{
    auto *item = new KPLEditorTabItem(this);
    const QString placeholder = newTabPlaceholder();
    item->setTitle(KPLLocalizedString(QStringLiteral("Untitled")));
    item->setUuid(placeholder);
    item->setPath(placeholder);
    item->setUntitledDocument(document);
    return item;
}

// A null document gives -1, because the loop condition fails at once. Without that test, null
// would match a tab that holds no document yet.
int KPLEditorWrapViewController::indexOfEditorItemByDocument(const KPLDocument *document) const
{
    for (int i = 0; document && i < m_editorViewsArr.size(); ++i) {
        if (m_editorViewsArr.at(i)->document() == document) {
            return i;
        }
    }
    return -1;
}

// The argument is a file path or a placeholder, despite the name. A tab matches by the path of the
// document in its pane or by its stored uuid, so it is found both before its file is loaded and
// after its document's URL has changed.
int KPLEditorWrapViewController::indexOfEditorItemByUUID(const QString &uuid) const
{
    for (int i = 0; i < m_editorViewsArr.size(); ++i) {
        const KPLEditorTabItem *item = m_editorViewsArr.at(i);
        const KPLEditorViewController *pane = item->VC();
        const KPLDocument *doc = pane ? pane->doc() : nullptr;
        if ((doc && !doc->fileURL().isEmpty() && doc->fileURL().path() == uuid) || item->uuid() == uuid) {
            return i;
        }
    }
    return -1;
}

QString KPLEditorWrapViewController::tabTitleWithDocURL(const QUrl &url) const
{
    // A library title is taken from the document's text, an external one from the file name. A
    // refused, unreadable or blank library file leaves the title empty, and it then falls back to
    // the localized Untitled.
    QString title;
    if (isLibraryEditor()) {
        if (!LibraryDocumentFile::isRefused(url.toLocalFile())) {
            title = StringExt::documentTitleRemoveMark(StringExt::readFileContentWithPath(url.toLocalFile(), 1, 40).value_or(QString()));
        }
    } else {
        title = url.isLocalFile() ? QFileInfo(url.toLocalFile()).fileName() : url.fileName();
    }
    if (title.isEmpty()) {
        title = KPLLocalizedString(QStringLiteral("Untitled"));
    }
    return title;
}

void KPLEditorWrapViewController::tabControlReloadData()
{
    m_tabControl->reloadData();
    m_isTabControllFirstReloadData = true;
}

// ---- Showing ----

void KPLEditorWrapViewController::doShowTheDocumentByTabDataItem(KPLEditorTabItem *item)
{
    if (!item) {
        return;
    }
    KPLEditorViewController *pane = item->VC();
    // A pane that holds a document is shown again as it is, with its own state. Otherwise the
    // document is looked up or read by path.
    if (pane && pane->doc()) {
        displayDocumentByVC(pane);
    } else {
        changeDocoumentWithPath(item->path());
    }
}

// Finds the document for a path, cheapest source first: the window's current document, then for a
// placeholder the tab's own, then one the document controller has open, and last a read from disk.
// Taking an open document matters, since a second copy of the same file would have its own text
// and its own edits.
void KPLEditorWrapViewController::changeDocoumentWithPath(const QString &path)
{
    if (path.isEmpty()) {
        return;
    }
    const bool placeholder = path.startsWith(kNewTabScheme);
    const QUrl url = placeholder ? QUrl(path) : QUrl::fromLocalFile(path);
    const QString key = placeholder ? url.toString() : path;

    KPLDocument *current = theDoc();
    if (current && filePathOf(current) == path) {
        displayDocument(current, key);
        return;
    }
    KPLDocumentControllerInterface *controller = documentController();
    if (placeholder) {
        // The tab's own untitled document, else (a new tab) the window's.
        const int index = indexOfEditorItemByUUID(key);
        KPLDocument *own = index >= 0 ? m_editorViewsArr.at(index)->document() : nullptr;
        displayDocument(own ? own : current, key);
        return;
    }
    if (controller) {
        for (KPLDocument *doc : controller->documents()) {
            if (doc && doc->fileURL() == url) {
                displayDocument(doc, key);
                return;
            }
        }
        QPointer<KPLEditorWrapViewController> self(this);
        // The read can end after the user has gone elsewhere, so the callback carries the key, not
        // the tab item, and displayDocument looks the tab up again.
        controller->openDocumentWithContentsOfURL(url, false, [self, key](KPLDocument *doc, bool) {
            if (self && doc) {
                self->displayDocument(doc, key);
            }
        });
    }
}

// Has to run before m_editorVC is pointed at the next pane, because it decides from the old value
// whether the previous pane still belongs to a tab.
void KPLEditorWrapViewController::removeShownPaneView()
{
    for (KPLEditorViewController *pane : m_editorContainerView->findChildren<KPLEditorViewController *>(Qt::FindDirectChildrenOnly)) {
        if (pane->isHidden()) {
            continue;
        }
        // Typing goes on in the pane shown next when it went on in this one.
        if (pane->isAncestorOf(QApplication::focusWidget())) {
            m_isNeedToFocusEditor = true;
        }
        pane->hide();
    }
    // A pane no tab owns any more (the last tab was closed) goes now.
    if (m_editorVC) {
        // Panes of open tabs are only hidden, which keeps them ready for the next showing.
        // Ownership is judged by the tab list alone, so a pane that should survive must be set on
        // its item before this runs.
        bool owned = false;
        for (const KPLEditorTabItem *item : std::as_const(m_editorViewsArr)) {
            owned = owned || item->VC() == m_editorVC;
        }
        if (!owned) {
            m_editorVC->deleteLater();
            m_editorVC = nullptr;
        }
    }
}

void KPLEditorWrapViewController::showPane(KPLEditorViewController *pane)
{
    if (pane->parentWidget() != m_editorContainerView) {
        pane->setParent(m_editorContainerView);
    }
    pane->setGeometry(m_editorContainerView->rect());
    pane->show();
    // minimumSizeHint counts the shown pane's width, so the layouts above are told to ask for it
    // again.
    updateGeometry();
}

// Puts a document into the tab found by uuid, building the tab's pane on first showing. The pane
// stays hidden until its delegate, area state and document are set. A null document or one without
// text storage leaves the area as it is.
void KPLEditorWrapViewController::displayDocument(KPLDocument *document, const QString &uuid)
{
    if (!document || !document->textStorage()) {
        return;
    }
    QObject *controller = windowControllerObject();
    removeShownPaneView();
    const int index = indexOfEditorItemByUUID(uuid);
    if (index < 0) {
        return;
    }
    KPLEditorTabItem *item = m_editorViewsArr.at(index);
    KPLEditorViewController *pane = item->VC();
    if (!pane) {
        pane = new KPLEditorViewController(m_editorContainerView);
        pane->setAppDelegate(m_app);
        pane->hide();
        pane->setInitialEditorAreaViewState(item->editorAreaState());
        pane->setDoc(document);
        if (KPLBaseWindowControllerInterface *wc = windowController()) {
            pane->setWinCtlPaneState(wc->paneState());
        }
        item->setVC(pane);
    } else if (!pane->doc()) {
        pane->setDoc(document);
    }
    showPane(pane);
    m_editorVC = pane;
    // Listing this window among the document's controllers marks it as in use:
    // clearEmptyWindowControllerWithDocument leaves a document alone while that list is not empty.
    if (controller && !document->windowControllers().contains(controller)) {
        document->addWindowController(controller);
    }
    afterDisplay(pane);
}

void KPLEditorWrapViewController::displayDocumentByVC(KPLEditorViewController *pane)
{
    removeShownPaneView();
    showPane(pane);
    if (QObject *controller = windowControllerObject(); controller && pane->doc()) {
        pane->doc()->addWindowController(controller);
    }
    m_editorVC = pane;
    afterDisplay(pane);
}

// The common end of both ways to show a pane. m_editorVC must already be the new pane, as the tab
// history and the focus step read it instead of the argument.
void KPLEditorWrapViewController::afterDisplay(KPLEditorViewController *pane)
{
    pane->update();
    // A change made outside while the tab was not shown (or that no event told) shows now.
    if (KPLDocument *doc = pane->doc()) {
        doc->checkFileChangedOnDisk();
    }
    tabsAddOpenedTabsToTabsStates();
    checkIsNeedToFocusEditor();
    pane->postInfoPanelCurrentDocumentChangedNotification();
    // The window is titled after the shown tab's document.
    if (KPLBaseWindowControllerInterface *wc = windowController()) {
        wc->synchronizeWindowTitleWithDocumentName();
        wc->shownDocumentDidChange();
    }
}

void KPLEditorWrapViewController::checkIsNeedToFocusEditor()
{
    if (!m_isNeedToFocusEditor) {
        return;
    }
    // The request is good for one showing. It is cleared before the pane is checked, so a request
    // made with no pane does not take the keyboard focus at some later time.
    m_isNeedToFocusEditor = false;
    if (!m_editorVC) {
        return;
    }
    // The preview-only layout focuses its page, the others the text.
    if (m_editorVC->editorAreaViewState() == KPLEditorAreaViewStatePreviewOnly && m_editorVC->previewWebView()) {
        m_editorVC->previewWebView()->setFocus();
    } else if (KPLMDTextView *textView = m_editorVC->textView()) {
        textView->setFocus();
    }
}

// When no pane with a document is showing yet, the request stays set and afterDisplay carries it
// out once one appears.
void KPLEditorWrapViewController::focusTextOfShownDocument()
{
    m_isNeedToFocusEditor = true;
    if (m_editorVC && m_editorVC->doc() && !m_editorVC->isHidden()) {
        checkIsNeedToFocusEditor();
    }
}

void KPLEditorWrapViewController::tabsAddOpenedTabsToTabsStates()
{
    const QString path = m_editorVC ? filePathOf(m_editorVC->doc()) : QString();
    if (path.isEmpty()) {
        return;
    }
    // Keeps the paths in order of last showing, each once: showing a, b and then a again leaves b,
    // a. Documents without a file are not recorded.
    m_tabsOpenSortStates.removeAll(path);
    m_tabsOpenSortStates.append(path);
}

// Walks the history from its newest entry. Paths of closed tabs stay in the history and are passed
// over because no item has them: with history a, b, c and the tab of c just removed, the result is
// the tab of b. Null means that no open tab was recorded.
KPLEditorTabItem *KPLEditorWrapViewController::mostRecentOpenedTabs() const
{
    for (auto it = m_tabsOpenSortStates.crbegin(); it != m_tabsOpenSortStates.crend(); ++it) {
        for (KPLEditorTabItem *item : m_editorViewsArr) {
            if (item->path() == *it) {
                return item;
            }
        }
    }
    return nullptr;
}

// ---- Closing and moving between tabs ----

bool KPLEditorWrapViewController::closeTheCurrentTab()
{
    // The last tab is not closed here; false tells the caller that nothing was done. True means
    // the close was started, and it may still be waiting for an answer about unsaved text.
    if (m_editorViewsArr.size() < 2) {
        return false;
    }
    closeTabByTabItem(editorItemForTabItem(m_tabControl->selectedItem()));
    return true;
}

void KPLEditorWrapViewController::closeTabByTabItem(KPLEditorTabItem *item)
{
    if (!item || !m_editorViewsArr.contains(item)) {
        return;
    }
    KPLDocument *closed = item->document();
    // The text of a document that is in no file (never saved, or its file deleted) would go with
    // the tab: the user saves it or lets it go first, or keeps the tab.
    if (closed && closed->wouldLoseTextOnClose()) {
        QPointer<KPLEditorWrapViewController> self(this);
        QPointer<KPLEditorTabItem> pending(item);
        // The answer may come after the tab has gone by another way, so the tab is looked for in
        // the list again before it is closed.
        KPLUnsavedTextQuestion::resolve({closed}, [self, pending] {
            if (self && pending && self->m_editorViewsArr.contains(pending.data())) {
                self->finishClosingTab(pending);
            }
        });
        return;
    }
    finishClosingTab(item);
}

// Closes a tab without asking, so questions about its text have to be settled before. The item
// leaves the list first, which keeps the search for the next tab from choosing it, and is itself
// deleted only on a later event loop turn, as callers up the stack may still be using it.
void KPLEditorWrapViewController::finishClosingTab(KPLEditorTabItem *item)
{
    if (m_editorVC) {
        m_editorVC->saveCurrentDocumentTextViewStateData();
    }
    KPLEditorViewController *closedPane = item->VC();
    QPointer<KPLDocument> closed = item->document();
    const int index = int(m_editorViewsArr.indexOf(item));
    m_editorViewsArr.removeAt(index);
    const LITabItem mixed = m_tabControl->fetchMixedItemState();

    if (!m_editorViewsArr.isEmpty()) {
        if (m_editorVC && m_editorVC != closedPane && m_editorVC->isHidden()) {
            m_editorVC->show();
        }
        KPLEditorTabItem *next = mostRecentOpenedTabs();
        if (!next) {
            // With no history the left neighbour is taken: closing index 2 of three tabs picks
            // index 1. Closing index 0 picks the tab that has moved into its place.
            next = m_editorViewsArr.at(index > 0 ? index - 1 : 0);
        }
        tabControlReloadData();
        // The unconfirmed mark is put back after the reload, unless it belonged to the tab being
        // closed.
        if (mixed.isValid() && mixed != item->tabItem()) {
            m_tabControl->setButtonStateWithItem(mixed, -1);
        }
        if (m_editorViewsArr.size() == 1) {
            m_tabControl->showItemToVisible(next->tabItem());
        } else {
            m_tabControl->setSelectedItem(next->tabItem());
            QPointer<KPLEditorWrapViewController> self(this);
            Dispatch::mainAfter(10, [self] {
                if (self) {
                    self->m_tabControl->rearrangeDataAndKeepSelectionMoveToVisible();
                }
            });
        }
        checkTabControlHideORVisible();
        m_isNeedToFocusEditor = true;
        // The closed document leaves the window now, even when the next one still has to be read.
        if (closed && windowControllerObject()) {
            closed->removeWindowController(windowControllerObject());
        }
        // Its item has left the list, so removeShownPaneView would see this pane as owned by no
        // tab and delete it. Clearing m_editorVC leaves the pane to removeVC alone.
        if (m_editorVC == closedPane) {
            m_editorVC = nullptr;
        }
        item->removeVC();
        doShowTheDocumentByTabDataItem(next);
        if (closed) {
            // A closed document without a file has nowhere to be saved and is dropped directly;
            // the true argument lifts the rule that otherwise keeps such documents. One with a
            // file is saved first if it has changes.
            if (closed->fileURL().isEmpty()) {
                clearEmptyWindowControllerWithDocument(closed, true);
            } else {
                saveAndRemoveFromDCWithDocument(closed);
            }
        } else {
            saveAndRemoveFromDCWithDocument(nullptr);
        }
    } else {
        if (m_editorVC) {
            m_editorVC->hide();
        }
        // The hidden pane stays the area's pane until another one shows; its tab is gone.
        if (closedPane) {
            closedPane->setDoc(nullptr);
            closedPane->hide();
        }
        tabControlReloadData();
        checkTabControlHideORVisible();
        if (closedPane && m_editorVC != closedPane) {
            item->removeVC();
        }
    }
    item->deleteLater();
}

void KPLEditorWrapViewController::gotoToNextTabAction(QObject *)
{
    if (m_editorViewsArr.isEmpty()) {
        return;
    }
    const int selected = int(m_editorViewsArr.indexOf(editorItemForTabItem(m_tabControl->selectedItem())));
    // Wraps around: with three tabs, index 2 goes to 0. A missing selection gives -1 and also
    // starts at 0.
    const int next = (selected < 0 || selected == m_editorViewsArr.size() - 1) ? 0 : selected + 1;
    KPLEditorTabItem *item = m_editorViewsArr.at(next);
    // Null stands for the window's document, so this has to come before the next tab is shown;
    // afterwards it could name the new document.
    saveAndRemoveFromDCWithDocument(nullptr);
    m_tabControl->setSelectedItem(item->tabItem());
    m_isNeedToFocusEditor = true;
    doShowTheDocumentByTabDataItem(item);
}

void KPLEditorWrapViewController::gotoToPrevTabAction(QObject *)
{
    if (m_editorViewsArr.isEmpty()) {
        return;
    }
    const int selected = int(m_editorViewsArr.indexOf(editorItemForTabItem(m_tabControl->selectedItem())));
    // The mirror of the next-tab step: index 0 and a missing selection (-1) both go to the last
    // tab.
    const int previous = selected <= 0 ? int(m_editorViewsArr.size()) - 1 : selected - 1;
    KPLEditorTabItem *item = m_editorViewsArr.at(previous);
    saveAndRemoveFromDCWithDocument(nullptr);
    m_tabControl->setSelectedItem(item->tabItem());
    m_isNeedToFocusEditor = true;
    doShowTheDocumentByTabDataItem(item);
}

// ---- Leaving documents ----

void KPLEditorWrapViewController::saveAndRemoveFromDCWithDocument(KPLDocument *document)
{
    if (!document) {
        document = theDoc();
    }
    if (!document) {
        return;
    }
    if (!document->fileURL().isEmpty() && document->hasUnautosavedChanges()) {
        QPointer<KPLEditorWrapViewController> self(this);
        QPointer<KPLDocument> saved(document);
        document->saveDocument([self, saved](bool ok, const QString &) {
            // Reported on a later turn, after the next document has taken the window.
            Dispatch::mainAsync([self, saved, ok] {
                if (self && saved) {
                    self->currentDocumentDidSaveFinish(saved, ok);
                }
            });
        });
        return;
    }
    clearEmptyWindowControllerWithDocument(document);
}

void KPLEditorWrapViewController::currentDocumentDidSaveFinish(KPLDocument *document, bool didSave)
{
    // After a failed save the document stays with the document controller, so the unsaved text is
    // not dropped with it.
    if (didSave) {
        clearEmptyWindowControllerWithDocument(document);
    }
}

void KPLEditorWrapViewController::clearEmptyWindowControllerWithDocument(KPLDocument *document, bool isClosed)
{
    // A document listed by some window is still in use there and stays.
    if (!document || !document->windowControllers().isEmpty()) {
        return;
    }
    // A document without a file can't be read again when its tab shows: it stays until its tab
    // closes.
    if (document->fileURL().isEmpty() && !isClosed) {
        return;
    }
    // A tab keeps its document, and with it the text's undo history and the pane's caret, scroll
    // position and fonts, for as long as it is open.
    if (isDocumentInATab(document)) {
        return;
    }
    if (KPLDocumentControllerInterface *controller = documentController()) {
        controller->removeDocument(document);
    }
}

// ---- Notifications ----

void KPLEditorWrapViewController::listViewSelectionDidChange(const Notification &notification)
{
    // The null test comes first because one of the two list pointers can itself be null, and a
    // notification without a sender would then match it.
    if (!notification.object || (notification.object != m_listViewVC && notification.object != m_externalTreeViewVC)) {
        return;
    }
    if (isLibraryEditor()) {
        // A selection asks with isReplace true, so browsing through a list reuses one unconfirmed
        // tab instead of opening a tab for each entry.
        addNewOrReplaceLibraryTabByUUID(notification.userInfo.value(QStringLiteral("artUUID")).toLongLong(), true, true);
    } else {
        addNewOrReplaceExternalTabByPath(notification.userInfo.value(QStringLiteral("path")).toString(), true, true);
    }
}

void KPLEditorWrapViewController::listViewDidDoubleClicked(const Notification &notification)
{
    if (!notification.object || (notification.object != m_listViewVC && notification.object != m_externalTreeViewVC)) {
        return;
    }
    const QVariant items = notification.userInfo.value(QStringLiteral("items"));
    if (!items.isValid()) {
        return;
    }
    // The document being left is saved once, before the loop changes what the window shows. Each
    // entry then gets a confirmed tab, since isReplace is false.
    saveAndRemoveFromDCWithDocument(nullptr);
    for (const QVariant &entry : items.toList()) {
        const QVariantMap map = entry.toMap();
        if (isLibraryEditor()) {
            addNewOrReplaceLibraryTabByUUID(map.value(QStringLiteral("artUUID")).toLongLong(), false, true);
        } else {
            addNewOrReplaceExternalTabByPath(map.value(QStringLiteral("path")).toString(), false, true);
        }
    }
}

void KPLEditorWrapViewController::tabControlItemCloseButtonDidClicked(const Notification &notification)
{
    // A tab item that belongs to none of the open tabs is turned into null here, and
    // closeTabByTabItem ignores null.
    closeTabByTabItem(editorItemForTabItem(notification.userInfo.value(QStringLiteral("data"))));
}

void KPLEditorWrapViewController::documentWantsToBeShownNotification(const Notification &notification)
{
    auto *doc = qobject_cast<KPLDocument *>(notification.userInfo.value(QStringLiteral("doc")).value<QObject *>());
    if (!doc) {
        return;
    }
    const QString path = doc->fileURL().isLocalFile() ? doc->fileURL().toLocalFile() : QString();
    for (KPLEditorTabItem *item : std::as_const(m_editorViewsArr)) {
        KPLDocument *held = item->VC() && item->VC()->doc() ? item->VC()->doc() : item->document();
        // A tab fits when it holds this very document, or when it holds none yet and its path is
        // the document's. A tab with a different document is passed over even if the paths agree.
        if (held != doc && (held || path.isEmpty() || item->path() != path)) {
            continue;
        }
        if (item != editorItemForTabItem(m_tabControl->selectedItem())) {
            m_tabControl->setSelectedItem(item->tabItem());
            doShowTheDocumentByTabDataItem(item);
        }
        if (KPLBaseWindowControllerInterface *wc = windowController()) {
            wc->makeKeyAndOrderFront(nullptr);
        }
        return;
    }
}

// Brings tabs in line with a document's present file. If notes.md has been saved as plan.md, the
// tab's uuid, path and title all change to the new name, so later lookups by path find it. Library
// windows, and news that names neither document nor path, only get the tab bar arranged again.
void KPLEditorWrapViewController::tabControlRearrageDataNotification(const Notification &notification)
{
    const QObject *docObject = notification.userInfo.value(QStringLiteral("doc")).value<QObject *>();
    const QString path = notification.userInfo.value(QStringLiteral("path")).toString();
    if (isLibraryEditor() || (!docObject && path.isEmpty())) {
        m_tabControl->rearrangeData();
        return;
    }
    bool matched = false;
    for (KPLEditorTabItem *item : std::as_const(m_editorViewsArr)) {
        const KPLEditorViewController *pane = item->VC();
        const KPLDocument *doc = pane ? pane->doc() : nullptr;
        if (!doc) {
            continue;
        }
        const QString current = filePathOf(doc);
        // A document without a file keeps its placeholder, which is the only key its tab can be
        // found by.
        if (current.isEmpty()) {
            continue;
        }
        if (doc == docObject || (!path.isEmpty() && current == path)) {
            item->setUuid(current);
            item->setPath(current);
            item->setTitle(QFileInfo(current).fileName());
            matched = true;
        }
    }
    if (matched) {
        m_tabControl->rearrangeData();
        // A file saved under another name or renamed: the window's title follows it too.
        if (KPLBaseWindowControllerInterface *wc = windowController()) {
            wc->synchronizeWindowTitleWithDocumentName();
        }
    }
}

void KPLEditorWrapViewController::documentFileDidDeleteNotification(const Notification &notification)
{
    const QString path = notification.userInfo.value(QStringLiteral("path")).toString();
    for (KPLEditorTabItem *item : std::as_const(m_editorViewsArr)) {
        if (item->path() == path) {
            // The user moved the file to the Trash: its saved text is there; edits not yet saved
            // are still asked about.
            if (KPLDocument *doc = item->document(); doc && !doc->isDocumentEdited()) {
                doc->letTextGo();
            }
            closeTabByTabItem(item);
            // Returning at once is needed: closing can remove the item from the very list this
            // loop walks.
            return;
        }
    }
}

void KPLEditorWrapViewController::libraryDocumentDidDeleteNotification(const Notification &notification)
{
    // A document deleted for good from the library: its text is in the desktop's Trash, and edits
    // it had were saved elsewhere or let go before it was deleted. Its tab goes with it.
    const QString path = QDir::cleanPath(notification.userInfo.value(QStringLiteral("url")).toUrl().toLocalFile());
    if (path.isEmpty() || path == QLatin1String(".")) {
        return;
    }
    // The loop runs over a copy, because closing a tab changes m_editorViewsArr. The contains test
    // skips tabs that an earlier round has already closed.
    const QList<KPLEditorTabItem *> tabs = m_editorViewsArr;
    for (KPLEditorTabItem *item : tabs) {
        if (m_editorViewsArr.contains(item) && QDir::cleanPath(item->path()) == path) {
            closeTabByTabItem(item);
        }
    }
}

// The first edit confirms the selected tab by setting its state to 1, so the next click in a list
// opens beside it and does not take it over. The URL comparison leaves out edits made in other
// documents.
void KPLEditorWrapViewController::editorTextViewTextDidFirstChangeNotification(const Notification &notification)
{
    KPLEditorTabItem *selected = editorItemForTabItem(m_tabControl->selectedItem());
    const KPLEditorViewController *pane = selected ? selected->VC() : nullptr;
    const KPLDocument *doc = pane ? pane->doc() : nullptr;
    if (doc && doc->fileURL() == notification.userInfo.value(QStringLiteral("url")).toUrl()) {
        m_tabControl->setButtonStateWithItem(selected->tabItem(), 1);
    }
}

void KPLEditorWrapViewController::preferencesChangeNotification()
{
    // The cached flags are compared so that changes to other preferences do not touch the bars.
    // Each is updated before the call, since checkTabControlHideORVisible reads the cached values.
    if (m_prfs->isHideEditorToolbar() != m_prfsIsHideToolbar) {
        m_prfsIsHideToolbar = m_prfs->isHideEditorToolbar();
        checkTabControlHideORVisible();
    }
    if (m_prfs->isHideTabbarToolbarOnEditorOnly() != m_prfsIsHideTabbarToolbarOnEditorOnly) {
        m_prfsIsHideTabbarToolbarOnEditorOnly = m_prfs->isHideTabbarToolbarOnEditorOnly();
        checkTabControlHideORVisible();
    }
}

void KPLEditorWrapViewController::thePublishingManagerServicesDidChanged()
{
    setupTitleBarShareButtonMenus();
}

bool KPLEditorWrapViewController::isDocumentInATab(const KPLDocument *document) const
{
    return indexOfEditorItemByDocument(document) >= 0;
}

void KPLEditorWrapViewController::setupTitleBarShareButtonMenus()
{
    DynamicMenus *menus = owners().menus;
    // The share menu acts on this window's document wherever the keyboard focus is.
    toolbarViewVC()->setShareMenu(menus ? menus->theMainPublishMenus(toolbarViewVC())
                                        : new QMenu(KPLLocalizedTitle(QStringLiteral("Publish"))));
}

// ---- Bars, outline, theme ----

void KPLEditorWrapViewController::checkTabControlHideORVisible()
{
    KPLBaseWindowControllerInterface *controller = windowController();
    const bool editorOnly = controller && controller->isEditorOnlyMode();
    // The toolbar preference hides the toolbar alone. The other preference counts only in
    // editor-only mode and hides both bars. Without a window controller, as can be the case early
    // on, the mode counts as off.
    const bool hideToolbar = m_prfsIsHideToolbar || (editorOnly && m_prfsIsHideTabbarToolbarOnEditorOnly);
    const bool showTabBar = !(editorOnly && m_prfsIsHideTabbarToolbarOnEditorOnly);
    if (isLibraryEditor()) {
        for (KPLEditorTabItem *item : std::as_const(m_editorViewsArr)) {
            if (KPLEditorViewController *pane = item->VC()) {
                pane->makeLibraryCatsTabsSettingHidden(!showTabBar);
            }
        }
    }
    // Acts only when the bar is not yet in the wanted state, so repeated calls start no new
    // animations. isHidden is used, not isVisible, because a bar in a window that is not shown yet
    // is invisible without being hidden.
    if (m_toolbarView->isHidden() != hideToolbar) {
        m_toolbarView->setHidden(hideToolbar);
        setToolbarHeight(hideToolbar ? 0 : kToolbarHeight);
    }
    // Equal values mean the bar is in the wrong state, as one flag says hidden and the other says
    // show.
    if (m_tabsBarContainerView->isHidden() == showTabBar) {
        m_tabsBarContainerView->setHidden(!showTabBar);
        setTabsBarHeight(showTabBar ? kTabBarHeight : 0);
    }
}

void KPLEditorWrapViewController::updateTabBarLeftInnerSpace()
{
    KPLBaseWindowControllerInterface *controller = windowController();
    const bool space = controller && controller->isEditorOnlyMode() && !controller->isInFullScreen();
    setTabsBarInnerSpaceWidth(space ? kTabBarInnerSpaceWidth : 0);
}

void KPLEditorWrapViewController::showFixedOutlineViewWithView(QWidget *view)
{
    // Type 2 puts the outline on the right; other values put it on the left.
    const bool right = m_prfs->documentOutlineDisplayType() == 2;
    KPLBorderContainerView *pane = containerViewOutline();
    pane->setBorderMask(right ? KPLBorderEdgeLeft : KPLBorderEdgeRight);
    if (pane->parentWidget() != m_editorContainerWrapView) {
        pane->setParent(m_editorContainerWrapView);
    }
    pane->show();
    pane->raise();
    if (view && view->parentWidget() != pane) {
        view->setParent(pane);
        view->setGeometry(0, 0, kOutlineWidth, pane->height());
        // QWidget::setParent hides a widget, so the outline view has to be shown again after the
        // move.
        view->show();
    }
    m_editorLeading = right ? 0 : kOutlineWidth;
    m_editorTrailing = right ? kOutlineWidth : 0;
    // Comes last because it reads the mask and the margins set above and skips an outline pane
    // that is still hidden.
    layoutEditorContainerWrap();
    updateGeometry();
}

void KPLEditorWrapViewController::hideFixedOutlineView()
{
    if (m_containerViewOutline) {
        m_containerViewOutline->hide();
        const QList<QWidget *> children = m_containerViewOutline->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        if (!children.isEmpty()) {
            children.first()->hide();
            // The view is taken out so that another one can be put in later. It has no Qt parent
            // afterwards, so its lifetime rests with whoever still holds it.
            children.first()->setParent(nullptr);
        }
    }
    m_editorLeading = 0;
    m_editorTrailing = 0;
    layoutEditorContainerWrap();
    updateGeometry();
}

void KPLEditorWrapViewController::updateThemeMode(bool dark)
{
    m_toolbarView->setBgColor(grey(dark ? 0.18 : 1.0));
    m_toolbarView->setBorderColor(grey(dark ? 0.26 : 0.83));
    // The outline pane is coloured only if it exists, so a theme change does not create it.
    if (m_containerViewOutline) {
        m_containerViewOutline->setBorderColor(grey(dark ? 0.26 : 0.83));
        m_containerViewOutline->setBgColor(dark ? grey(0.15) : QColor(Qt::white));
    }
    m_tabControl->updateUIWithDarkMode(dark);
    toolbarViewVC()->updateUIWithDarkMode(dark);
}

void KPLEditorWrapViewController::updateAllViewConstraints()
{
    toolbarViewVC()->layoutButtons();
    if (m_editorVC) {
        m_editorVC->reLayoutTheTextView();
    }
}

// ---- Tab bar data source ----

KPLEditorTabItem *KPLEditorWrapViewController::editorItemForTabItem(const LITabItem &item) const
{
    KPLEditorTabItem *candidate = KPLEditorTabItem::fromTabItem(item);
    // The membership test compares pointers without reading the candidate, so a tab item left over
    // from a closed tab gives null. Callers rely on that null instead of checking the item
    // themselves.
    return candidate && m_editorViewsArr.contains(candidate) ? candidate : nullptr;
}

// An empty result means the tab bar does not know the tab, which is different from a tab whose
// state is 0.
std::optional<qint64> KPLEditorWrapViewController::tabStateOfItem(const KPLEditorTabItem *item) const
{
    const int index = item ? m_tabControl->model().indexOfItem(item->tabItem()) : -1;
    if (index < 0) {
        return std::nullopt;
    }
    return m_tabControl->model().tab(index).state;
}

int KPLEditorWrapViewController::tabControlNumberOfTabs(LITabControl *)
{
    return int(m_editorViewsArr.size());
}

LITabItem KPLEditorWrapViewController::tabControlItemAtIndex(LITabControl *, int index)
{
    return index >= 0 && index < m_editorViewsArr.size() ? m_editorViewsArr.at(index)->tabItem() : LITabItem();
}

QMenu *KPLEditorWrapViewController::tabControlMenuForItem(LITabControl *, const LITabItem &)
{
    // One menu serves all tabs; it is owned here and the tab bar only borrows it.
    return m_tabsDropdownMenu.get();
}

QString KPLEditorWrapViewController::tabControlTitleForItem(LITabControl *, const LITabItem &item)
{
    const KPLEditorTabItem *tab = editorItemForTabItem(item);
    if (!tab) {
        return QString();
    }
    // Edits that wait for an answer about the file another program changed are not in the file.
    const KPLDocument *doc = tab->VC() ? tab->VC()->doc() : nullptr;
    if (doc && doc->isOutsideChangeUnanswered()) {
        // The mark is added only to the text that is drawn: notes.md shows as notes.md (not
        // saved), while the item's own title stays unchanged and the mark disappears with the
        // answer.
        return KPLLocalizedString(QStringLiteral("%1 (not saved)")).arg(tab->title());
    }
    return tab->title();
}

void KPLEditorWrapViewController::tabControlSetTitleForItem(LITabControl *, const QString &, const LITabItem &) {}

bool KPLEditorWrapViewController::tabControlCanReorderItem(LITabControl *, const LITabItem &)
{
    return true;
}

void KPLEditorWrapViewController::tabControlDidReorderItems(LITabControl *, const QList<LITabItem> &orderedItems)
{
    QList<KPLEditorTabItem *> ordered;
    for (const LITabItem &item : orderedItems) {
        if (KPLEditorTabItem *tab = editorItemForTabItem(item)) {
            ordered << tab;
        }
    }
    // Items that belong to no open tab are dropped above. If the counts then differ, the new order
    // is ignored, since taking it over would lose tabs: two known items out of three open tabs
    // change nothing.
    if (ordered.size() == m_editorViewsArr.size()) {
        m_editorViewsArr = ordered;
    }
}

// The window's document is still the one being left at this point, so it is saved before the
// selected tab is shown. With nothing selected the lookup gives null and the shown pane stays.
void KPLEditorWrapViewController::tabControlDidChangeSelection(const Notification &)
{
    saveAndRemoveFromDCWithDocument(nullptr);
    m_isNeedToFocusEditor = true;
    doShowTheDocumentByTabDataItem(editorItemForTabItem(m_tabControl->selectedItem()));
}
