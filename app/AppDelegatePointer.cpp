#include "app/AppDelegatePointer.h"

#include "app/AppDelegate.h"

AppDelegatePointer::AppDelegatePointer(AppDelegate *app) : m_app(app)
{
}

AppDelegatePointer &AppDelegatePointer::operator=(AppDelegate *app)
{
    m_app = app;
    return *this;
}

AppDelegate *AppDelegatePointer::data() const
{
    return static_cast<AppDelegate *>(m_app.data());
}

AppDelegate *AppDelegatePointer::runningApplication()
{
    return AppDelegate::sharedDelegate();
}
