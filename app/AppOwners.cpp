#include "app/AppOwners.h"

#include "app/AppDelegate.h"

AppOwners AppOwners::of(const AppDelegate *app)
{
    return app ? app->owners() : AppOwners();
}

AppOwners AppOwners::ofRunningApplication()
{
    return of(AppDelegate::sharedDelegate());
}
