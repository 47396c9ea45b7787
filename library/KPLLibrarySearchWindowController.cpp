/*
 * Builds the quick search panel's window on first use, fills it for a mode and URL, places it on
 * the active screen and closes it when it loses focus or its content asks. setupDataByType() and
 * showWindow() both load the window first, so either may come first, but only setupDataByType()
 * fills the start list. Closing keeps the window object, and later calls reuse it.
 */
#include "library/KPLLibrarySearchWindowController.h"

#include "library/KPLLibrarySearchViewController.h"
#include "library/KPLSearchController.h"
#include "library/KPLSearchWindow.h"

#include "render/PreviewAssetSnippets.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QWindow>
#include <QVBoxLayout>

KPLLibrarySearchWindowController::KPLLibrarySearchWindowController(QObject *parent) : QObject(parent) {}

void KPLLibrarySearchWindowController::setAppDelegate(AppDelegate *app)
{
    m_app = app;
    // Before the window is loaded the pointer is only kept; windowDidLoad() passes it on.
    if (m_content) {
        m_content->setAppDelegate(app);
    }
}

KPLLibrarySearchWindowController::~KPLLibrarySearchWindowController() = default;

void KPLLibrarySearchWindowController::loadWindow()
{
    if (m_window) {
        return;
    }
    m_window = std::make_unique<KPLSearchWindow>();
    windowDidLoad();
}

void KPLLibrarySearchWindowController::windowDidLoad()
{
    m_window->resize(kWidth, kHeight);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, PreviewAssetSnippets::colorEditorUIPaneListDarkBGColor());
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // The window is the Qt parent and deletes the content, so m_content must not be deleted
    // separately.
    m_content = new KPLLibrarySearchViewController(m_window.get());
    m_content->setAppDelegate(m_app);
    layout->addWidget(m_content);
    connect(m_window.get(), &KPLSearchWindow::didResignKey, this, &KPLLibrarySearchWindowController::windowDidResignKey);
    connect(m_content, &KPLLibrarySearchViewController::closeRequested, this, &KPLLibrarySearchWindowController::close);
    connect(m_window.get(), &KPLSearchWindow::windowWillClose, this, [this] {
        KPLSearchController::sharedInstance().emptyLibraryAllDataItem(m_content);
        emit windowDidClose();
    });
}

void KPLLibrarySearchWindowController::setupDataByType(bool isLibrary, const QUrl &url)
{
    loadWindow();
    // The mode goes first because setSearchURL() works out the library's docs folder in library
    // mode only, and the start list depends on both.
    m_content->setIsLibrary(isLibrary);
    m_content->setSearchURL(url);
    m_content->setupRecentDocsToDataSource();
}

void KPLLibrarySearchWindowController::showWindow()
{
    loadWindow();
    // Centred in the upper third of the screen of the active window (else the primary one).
    QScreen *screen = nullptr;
    if (QWindow *active = QGuiApplication::focusWindow()) {
        screen = active->screen();
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen) {
        const QRect area = screen->availableGeometry();
        const int x = area.x() + (area.width() - kWidth) / 2;
        // An area 900 high puts the panel's centre 300 below its top; qMax stops a low screen from
        // pushing the panel above the area.
        const int y = area.y() + qMax(0, area.height() / 3 - kHeight / 2);
        m_window->move(x, y);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    m_content->tbSearch()->setFocus(Qt::OtherFocusReason);
}

void KPLLibrarySearchWindowController::windowDidResignKey()
{
    close();
}

void KPLLibrarySearchWindowController::close()
{
    // Does nothing when the window is unbuilt or already hidden, so a focus loss arriving after a
    // close is harmless.
    if (m_window && m_window->isVisible()) {
        m_window->close();
    }
}
