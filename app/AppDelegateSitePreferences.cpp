// The application delegate's openers of the General and Extension preference panes and of a site's
// output folder.
#include "app/AppDelegate.h"

#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"

void AppDelegate::openGeneralPreferences(QObject *)
{
    m_sharedWindows->openPreferencesPane(0);
}

void AppDelegate::openExtensionPreferencesWithCatTree(const std::shared_ptr<KPLCatTreeItem> &item)
{
    m_sharedWindows->openExtensionPaneWithCatTree(item);
}

void AppDelegate::openSiteOutputURLInFinderWithURL(const QUrl &url, const QUrl &libURL)
{
    m_libraryRegistry->openSiteOutputURLInFinderWithURL(url, libURL);
}
