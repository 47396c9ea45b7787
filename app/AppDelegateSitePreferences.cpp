// The application delegate's openers of the General and Extension preference panes.
#include "AppDelegate.h"

#include "platform/UrlOpener.h"

#include <QApplication>

void AppDelegate::openGeneralPreferences(QObject *)
{
    openPreferencesPane(0);
}

void AppDelegate::openExtensionPreferencesWithCatTree(const std::shared_ptr<KPLCatTreeItem> &item)
{
    if (openPreferencesPane(4) && item) {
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

namespace {
AppDelegate::CatEditSiteOnMaker &catEditSiteOnMaker()
{
    static AppDelegate::CatEditSiteOnMaker maker;
    return maker;
}
} // namespace

void AppDelegate::setCatEditSiteOnMaker(CatEditSiteOnMaker maker)
{
    catEditSiteOnMaker() = std::move(maker);
}

QObject *AppDelegate::makeCatEditSiteOn(QObject *parent)
{
    return catEditSiteOnMaker() ? catEditSiteOnMaker()(parent) : nullptr;
}
