// The application delegate's openers of the General and Extension preference panes and of a site's
// output folder.
#include "app/AppDelegate.h"

#include "app/KPLPreferencesWindowController.h"
#include "app/SharedWindows.h"
#include "platform/UrlOpener.h"

#include <QApplication>

void AppDelegate::openGeneralPreferences(QObject *)
{
    m_sharedWindows->openPreferencesPane(0);
}

void AppDelegate::openExtensionPreferencesWithCatTree(const std::shared_ptr<KPLCatTreeItem> &item)
{
    if (m_sharedWindows->openPreferencesPane(4) && item) {
        preferencesWindowController()->setExtensionPaneCurrentCat(item);
    }
}

void AppDelegate::openSiteOutputURLInFinderWithURL(const QUrl &url, const QUrl &libURL)
{
    const QUrl base = libraryModeBuildSiteURLByLibURL(libURL);
    libraryURLStartAccessingSecurityScopedResourceByURL(base);
    if (url.isLocalFile()) {
        UrlOpener::openExternally(url, QApplication::activeWindow());
    }
    // Access to a folder is bookkeeping only on this platform: nothing to stop.
}
