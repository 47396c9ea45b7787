#include "app/KPLQuickNoteStatusItem.h"

#include "app/KPLHotKeyFailureNotice.h"

#include "app/AppDelegate.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLExternalWindowControllerInterface.h"
#include "app/KPLHotKeyShortcutStore.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLQuickNotePopover.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/HotKeyCenter.h"
#include "platform/ResourceFolder.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

std::optional<bool> &trayOverride()
{
    static std::optional<bool> available;
    return available;
}

} // namespace

KPLQuickNoteStatusItem::KPLQuickNoteStatusItem(AppDelegate *app, NoteEditorMaker noteEditorMaker, QObject *parent)
    : QObject(parent), m_app(app), m_noteEditorMaker(std::move(noteEditorMaker))
{
}

KPLQuickNoteStatusItem::~KPLQuickNoteStatusItem()
{
    HotKeyCenter *center = HotKeyCenter::shared();
    for (const QString &key : {KPLHotKeyShortcutStore::quickNoteKey(), KPLHotKeyShortcutStore::quickSearchKey()}) {
        center->unregisterHotKey(KPLHotKeyShortcutStore::identifierForKey(key));
    }
    delete m_statusBarItem;
    delete m_menu;
    delete m_popover.data();
}

bool KPLQuickNoteStatusItem::isSystemTrayAvailable()
{
    if (trayOverride()) {
        return *trayOverride();
    }
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(std::optional<bool> available)
{
    trayOverride() = available;
}

QMenu *KPLQuickNoteStatusItem::statusMenu()
{
    if (!m_menu) {
        m_menu = new QMenu;
        m_menu->addAction(KPLLocalizedTitle(QStringLiteral("Quick Note")), this,
                          [this] { toggleQuickNotePopverAction(m_menu); });
        m_menu->addAction(KPLLocalizedTitle(QStringLiteral("Show All Windows")), this,
                          [this] { quickNoteShowAllWindowAction(m_menu); });
    }
    return m_menu;
}

void KPLQuickNoteStatusItem::addIconToSystemStatusBar()
{
    removeIconToSystemStautsBar();
    if (isSystemTrayAvailable()) {
        QIcon icon(ResourceFolder::filePath(QStringLiteral("images/statusbar-icon.svg")));
        icon.setIsMask(true); // drawn in the panel's colours
        m_statusBarItem = new QSystemTrayIcon(icon, this);
        m_statusBarItem->setToolTip(KPLLocalizedString(QStringLiteral("Quick Note")));
        m_statusBarItem->setContextMenu(statusMenu());
        connect(m_statusBarItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) {
                toggleQuickNotePopverAction(m_statusBarItem);
            }
        });
        m_statusBarItem->show();
        QPointer<QSystemTrayIcon> tray(m_statusBarItem);
        KPLHotKeyFailureNotice::shared().setTrayMessageHook([tray](const QString &title, const QString &message) {
            if (tray) {
                tray->showMessage(title, message, QSystemTrayIcon::Warning);
            }
        });
    }
    setupQuickNoteGlobalHotKey();
}

void KPLQuickNoteStatusItem::removeIconToSystemStautsBar()
{
    if (m_statusBarItem) {
        KPLHotKeyFailureNotice::shared().setTrayMessageHook({});
        m_statusBarItem->hide();
        m_statusBarItem->deleteLater();
        m_statusBarItem = nullptr;
    }
}

void KPLQuickNoteStatusItem::registerStored(const QString &key, std::function<void()> callback)
{
    const KeyCombination combination = KPLHotKeyShortcutStore::stored(MyPreferences::sharedInstance(), key);
    if (combination.isNull()) {
        return;
    }
    KPLHotKeyFailureNotice::shared().registerOrReport(HotKeyCenter::shared(), KPLHotKeyShortcutStore::identifierForKey(key),
                                                      combination, std::move(callback));
}

void KPLQuickNoteStatusItem::setupQuickNoteGlobalHotKey()
{
    const QString key = KPLHotKeyShortcutStore::quickNoteKey();
    HotKeyCenter::shared()->unregisterHotKey(KPLHotKeyShortcutStore::identifierForKey(key));
    QPointer<KPLQuickNoteStatusItem> self(this);
    registerStored(key, [self] {
        if (self) {
            self->toggleQuickNotePopverAction(nullptr);
        }
    });
}

void KPLQuickNoteStatusItem::setupQuickSearchGlobalHotKey()
{
    QPointer<KPLQuickNoteStatusItem> self(this);
    registerStored(KPLHotKeyShortcutStore::quickSearchKey(), [self] {
        if (self) {
            self->openQuickSearchUIInGlobal(nullptr);
        }
    });
}

KPLQuickNotePopover *KPLQuickNoteStatusItem::quickNotePopover()
{
    if (!m_popover) {
        m_popover = new KPLQuickNotePopover;
        if (QWidget *editor = m_noteEditorMaker ? m_noteEditorMaker(this) : nullptr) {
            m_popover->setContent(editor);
        }
        m_popover->didShow = [this] { emit noteEditorDidAppear(); };
        m_popover->didClose = [this] { emit noteEditorDidDisappear(); };
        m_popover->didDrop = [this](const QMimeData *data) { emit noteEditorDidReceiveDrop(data); };
    }
    return m_popover;
}

bool KPLQuickNoteStatusItem::isPopoverShown() const
{
    return m_popover && m_popover->isVisible();
}

void KPLQuickNoteStatusItem::toggleQuickNotePopverAction(QObject *)
{
    if (isPopoverShown()) {
        m_popover->hide();
        return;
    }
    focusToAppAndMoveOutAllWindows();
    const QRect anchor = m_statusBarItem ? m_statusBarItem->geometry() : QRect();
    quickNotePopover()->showBelow(anchor, QCursor::pos());
}

void KPLQuickNoteStatusItem::focusToAppAndMoveOutAllWindows()
{
    if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
        return;
    }
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == m_popover || !window->isVisible() || window->isFullScreen()
            || (window->windowFlags() & Qt::Popup) == Qt::Popup) {
            continue;
        }
        window->hide();
        m_movedOut << window;
    }
}

void KPLQuickNoteStatusItem::quickNoteShowAllWindowAction(QObject *)
{
    for (const QPointer<QWidget> &window : std::as_const(m_movedOut)) {
        if (window) {
            window->show();
        }
    }
    m_movedOut.clear();
    if (!m_app) {
        return;
    }
    if (KPLBaseWindowControllerInterface::orderedWindowControllers().isEmpty()) {
        m_app->showVornMainWindow();
    } else {
        m_app->arrangeInFront(nullptr);
    }
}

bool KPLQuickNoteStatusItem::performDragOperation(const QMimeData *data)
{
    if (!isPopoverShown()) {
        toggleQuickNotePopverAction(nullptr);
    }
    quickNotePopover();
    emit noteEditorDidReceiveDrop(data);
    return true;
}

void KPLQuickNoteStatusItem::openQuickSearchUIInGlobal(QObject *sender)
{
    focusToAppAndMoveOutAllWindows();
    openQuickSearchUI(sender);
}

KPLQuickNoteStatusItem::SearchScope KPLQuickNoteStatusItem::searchScopeForKeyWindow(KPLBaseWindowControllerInterface *keyWindow,
                                                                                     AppDelegate *app)
{
    SearchScope scope;
    if (auto *library = dynamic_cast<KPLLibraryWindowControllerInterface *>(keyWindow)) {
        scope.url = library->libraryURL();
        return scope;
    }
    if (auto *external = dynamic_cast<KPLExternalWindowControllerInterface *>(keyWindow)) {
        scope.isLibrary = false;
        scope.url = external->selectedExternalFolderURL();
        return scope;
    }
    scope.url = app ? app->libraryModeMainURL() : QUrl();
    return scope;
}

void KPLQuickNoteStatusItem::openQuickSearchUI(QObject *)
{
    if (!m_app) {
        return;
    }
    KPLBaseWindowControllerInterface *key = KPLBaseWindowControllerInterface::forWidget(QApplication::activeWindow());
    const SearchScope scope = searchScopeForKeyWindow(key, m_app);
    emit m_app->quickSearchRequested(scope.isLibrary, scope.url);
}
