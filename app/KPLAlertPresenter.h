#pragma once

#include "app/KPLAlert.h"

#include <functional>

class QWidget;

// Puts alerts on the screen. The application delegate shows every alert through one presenter;
// tests install their own to read the texts and press buttons without blocking.
// Main thread only.
class KPLAlertPresenter
{
public:
    virtual ~KPLAlertPresenter() = default;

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
};
