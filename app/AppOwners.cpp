#include "app/AppOwners.h"

#include "app/AppDelegate.h"

AppOwners AppOwners::ofRunningApplication()
{
    AppDelegate *app = AppDelegate::sharedDelegate();
    return app ? app->owners() : AppOwners();
}
