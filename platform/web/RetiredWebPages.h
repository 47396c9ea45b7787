#pragma once

#include <QtGlobal>

class QWebEnginePage;
class QWidget;

// Keeps pages whose print job is still with the web engine. Such a page must not be deleted, nor
// its renderer process ended, before the job has come back: the engine would take the whole
// program down. A page that is no longer wanted while it prints is handed over here, with the view
// that shows it, and is deleted once its job has returned.
//
// Before the application's event loop ends, the pages still here are waited for as long as their
// renderer processes keep working (a stalled one is left behind after the given time).
// Main thread only.
class RetiredWebPages
{
public:
    // Takes `page` (and `view`, which may be null) until printReturned(page).
    static void adopt(QWebEnginePage *page, QWidget *view);
    // The print job of `page` came back: true when the page was retired here (it is deleted now,
    // and the job's result concerns no one).
    static bool printReturned(QWebEnginePage *page);
    // Pages still waiting for their job.
    static int count();
    // Processes events until no page is left, or until none of their renderer processes has used
    // processor time for `stallMs`. True when none is left.
    static bool waitForAll(int stallMs);
};
