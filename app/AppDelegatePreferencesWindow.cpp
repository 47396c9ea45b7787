// The application delegate's preferences window and About window, kept by its SharedWindows, and
// the preference pane makers of its HigherLibraryMakers.
#include "app/AppDelegate.h"

#include "app/HigherLibraryMakers.h"
#include "app/SharedWindows.h"

KPLPreferencesWindowController *AppDelegate::preferencesWindowController()
{
    return m_sharedWindows->preferencesWindowController();
}

bool AppDelegate::checkPreferencesCurrentViewControllerIsSheet()
{
    return m_sharedWindows->checkPreferencesCurrentViewControllerIsSheet();
}

void AppDelegate::openPublishingPreferences(QObject *)
{
    m_sharedWindows->openPreferencesPane(2);
}

KPLAbout *AppDelegate::aboutWC() const
{
    return m_sharedWindows->aboutWC();
}
