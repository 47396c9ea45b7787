#pragma once

#include "app/AppDelegatePointer.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class AppDelegate;
class KPLLibrarySearchViewController;
class KPLSearchWindow;

// The quick search-and-open panel: a small dark window above the others in the upper third of the
// active screen, made once and kept for the run. It closes when another window becomes active,
// on Escape and after opening a document; closing empties the search engine's article cache.
class KPLLibrarySearchWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 420;

    explicit KPLLibrarySearchWindowController(QObject *parent = nullptr);
    // The application delegate the panel's content asks (the one of the run when none was given).
    void setAppDelegate(AppDelegate *app);
    ~KPLLibrarySearchWindowController() override;

    // Library mode (`url`: the library folder, empty for the main library) or external mode
    // (`url`: the added folder to search, empty for all of them). Rebuilds the start list.
    void setupDataByType(bool isLibrary, const QUrl &url);
    // Shows the panel in front, with the focus in its search field.
    void showWindow();

    // Builds the window and its content (once).
    void loadWindow();
    KPLSearchWindow *window() const { return m_window.get(); }
    KPLLibrarySearchViewController *content() const { return m_content; }
    void windowDidResignKey();
    void close();

signals:
    void windowDidClose();

private:
    AppDelegatePointer m_app;
    void windowDidLoad();

    std::unique_ptr<KPLSearchWindow> m_window;
    KPLLibrarySearchViewController *m_content = nullptr;
};
