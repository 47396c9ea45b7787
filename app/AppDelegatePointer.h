#pragma once

#include "app/AppOwners.h"

#include <QPointer>

class AppDelegate;
class QObject;

// A guarded pointer to the application's delegate for code that sees only the delegate's
// declaration: like QPointer, it reads null once the delegate is destroyed, and it hands out the
// delegate's owners. Including it costs what AppOwners.h costs, so a change to the delegate's
// header does not reach the code that keeps one.
class AppDelegatePointer
{
public:
    AppDelegatePointer() = default;
    AppDelegatePointer(AppDelegate *app);
    AppDelegatePointer &operator=(AppDelegate *app);

    AppDelegate *data() const;
    operator AppDelegate *() const { return data(); }
    bool isNull() const { return m_app.isNull(); }

    // The delegate kept, else the running application's delegate.
    AppDelegate *orRunningApplication() const { return m_app ? data() : runningApplication(); }
    // The running application's delegate: the newest that still exists; null when there is none.
    // Only for code whose maker hands it no delegate.
    static AppDelegate *runningApplication();

    // The owners of the delegate kept; empty when it is null.
    AppOwners owners() const { return AppOwners::of(data()); }

private:
    QPointer<QObject> m_app;
};
