// The application delegate's openers of the General and Extension preference panes, and the makers
// of the site and library popovers and runs that lower code asks for.
#include "app/AppDelegate.h"

#include "app/KPLPreferencesWindowController.h"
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

QObject *AppDelegate::makeCatEditSiteOn(QObject *parent) const
{
    return m_catEditSiteOnMaker ? m_catEditSiteOnMaker(parent) : nullptr;
}

KPLCatSettingViewControllerInterface *AppDelegate::makeCatSetting() const
{
    return m_catSettingMaker ? m_catSettingMaker() : nullptr;
}

KPLDocumentExtensionInfoViewControllerInterface *AppDelegate::makeDocumentExtensionInfo() const
{
    return m_documentExtensionInfoMaker ? m_documentExtensionInfoMaker() : nullptr;
}

bool AppDelegate::buildSiteByType(const std::shared_ptr<KPLCatTreeItem> &site, const QUrl &libURL, quint64 type,
                                  QObject *sender, SiteBuildCompletion completion) const
{
    return m_siteBuildRunner ? m_siteBuildRunner(site, libURL, type, sender, std::move(completion)) : false;
}
