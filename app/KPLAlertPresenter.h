#pragma once

#include "app/KPLAlert.h"

#include <functional>
#include <memory>

class QString;
class QWidget;

// Puts alerts on the screen. The application delegate shows every alert through one presenter;
// tests install their own to read the texts and press buttons without blocking.
// Main thread only, except the common alerts below, which a worker may ask for.
class KPLAlertPresenter
{
public:
    virtual ~KPLAlertPresenter() = default;

    // ---- The common alerts (a call from a worker is handed to the main thread) ----
    // A window-modal "Error:" sheet on `window` with the message and "OK".
    void showErrorAlertWithMessage(const QString &message, QWidget *window);
    // A window-modal sheet with "OK", and "Cancel" only when there is a completion, which gets
    // true for "OK".
    void showAlertWithTitle(const QString &title, const QString &message, QWidget *window,
                            std::function<void(bool)> completion);
    // An application-modal alert with "OK"; returns when it is closed (on a worker it is queued
    // for the main thread and this returns at once). `infoString` is shown as given.
    void alertWithMessage(const QString &message, const QString &infoString);
    // The same for news of something done (a post handed on, an image uploaded): the information
    // icon, not the warning one.
    void noticeWithMessage(const QString &message, const QString &infoString);

    // A window-modal dialog on `window` (application-modal without one), opened with open(): this
    // returns at once. `closed` receives the index of the button that closed it (0 = first
    // button), or -1 when it was closed some other way.
    virtual void showSheet(const KPLAlert &alert, QWidget *window, std::function<void(int button)> closed);
    // An application-modal dialog run with exec(); returns the index of the button that closed it
    // (or -1).
    virtual int runModal(const KPLAlert &alert);
    // The same for an alert with a text field, which starts with `text`'s value; `text` gets what
    // the field holds when it closed.
    virtual int runModalWithText(const KPLAlert &alert, QString *text);

private:
    // Expires with the presenter: a call handed over from a worker finds out whether it still
    // exists.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
