#pragma once

#include "app/AppOwners.h"

#include <QString>

#include <memory>

class AppDelegate;

// An application delegate made and ended out of line, so that code holding one needs only its
// declaration: fixtures, benchmarks and developer-command runs reach the run's owners through
// owners(), and include the delegate's header only where they call the delegate itself.
class AppDelegateHolder
{
public:
    // Holds no delegate until make().
    AppDelegateHolder();
    ~AppDelegateHolder();
    AppDelegateHolder(const AppDelegateHolder &) = delete;
    AppDelegateHolder &operator=(const AppDelegateHolder &) = delete;
    // A holder of the program's own delegate, made at once:
    //   AppDelegateHolder app = AppDelegateHolder::made();
    static AppDelegateHolder made();

    // Makes the program's own delegate, in place of the one held (which ends after the new one is
    // made).
    AppDelegate *make();
    // The same for a delegate whose main library is the folder `mainLibrary`, whatever the
    // settings say.
    AppDelegate *makeWithMainLibrary(const QString &mainLibrary);
    // The same for the delegate of a developer-command run: its main library is `library` when
    // given (--library), else the settings' one.
    AppDelegate *makeForDevRun(const QString &library);
    // Ends the delegate held.
    void reset();

    AppDelegate *get() const { return m_delegate.get(); }
    explicit operator bool() const { return m_delegate != nullptr; }
    // The owners of the delegate held; empty when there is none.
    AppOwners owners() const;

private:
    explicit AppDelegateHolder(std::unique_ptr<AppDelegate> delegate);

    std::unique_ptr<AppDelegate> m_delegate;
};
