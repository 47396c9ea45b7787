#include "library/KPLBaseWindowController.h"

#include "app/AppDelegate.h"
#include "app/KPLWindow.h"
#include "app/KPLFocusStyle.h"
#include "library/KPLSplitViewController.h"

#include <QApplication>

// The making of a main window's controller, apart from the rest of the class: it is the one part
// that tells the application's delegate, whose composition then answers the window's requests.
KPLBaseWindowController::KPLBaseWindowController(QObject *parent) : QObject(parent)
{
    KPLFocusStyle::install();
    auto *window = new KPLWindow;
    m_window = window;
    m_window->resize(1100, 700);
    m_splitViewController = new KPLSplitViewController(m_window);
    m_window->setCentralWidget(m_splitViewController);
    window->installEventFilter(this);
    m_filteredWindow = window;
    // However the window goes, its events stop reaching this filter before its parts go.
    connect(window, &KPLWindow::aboutToBeDestroyed, this, [this, window] {
        window->removeEventFilter(this);
        m_filteredWindow = nullptr;
    });
    KPLBaseWindowControllerInterface::setControllerForWindow(m_window, this);
    if (AppDelegate *app = AppDelegate::sharedDelegate()) {
        emit app->mainWindowControllerMade(this);
    }
}
