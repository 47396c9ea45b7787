#include "tests/kit/AppDelegateHolder.h"

#include "app/AppDelegate.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/MainLibraryAppDelegate.h"

AppDelegateHolder::AppDelegateHolder() = default;

AppDelegateHolder::~AppDelegateHolder() = default;

AppDelegateHolder::AppDelegateHolder(std::unique_ptr<AppDelegate> delegate) : m_delegate(std::move(delegate)) {}

AppDelegateHolder AppDelegateHolder::made()
{
    return AppDelegateHolder(std::make_unique<AppDelegate>());
}

AppDelegate *AppDelegateHolder::make()
{
    m_delegate = std::make_unique<AppDelegate>();
    return m_delegate.get();
}

AppDelegate *AppDelegateHolder::makeWithMainLibrary(const QString &mainLibrary)
{
    m_delegate = std::make_unique<MainLibraryAppDelegate>(mainLibrary);
    return m_delegate.get();
}

AppDelegate *AppDelegateHolder::makeForDevRun(const QString &library)
{
    m_delegate = std::make_unique<DevAppDelegate>(library);
    return m_delegate.get();
}

void AppDelegateHolder::reset()
{
    m_delegate.reset();
}

AppOwners AppDelegateHolder::owners() const
{
    return AppOwners::of(m_delegate.get());
}
