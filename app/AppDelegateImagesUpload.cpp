// The application delegate's services for image upload and publishing: the uploader maker, the
// preferences window's Publishing pane.
#include "app/AppDelegate.h"

#include "app/KPLPreferencesWindowController.h"

// Makes image uploaders on request and manages one preferences window, created at first use and
// then shared by the methods that open or query it. A null item gives a null uploader; otherwise
// m_imagesUploaderStandIn, if set, takes precedence over a new KPLImagesUploadManager.
KPLImagesUploadManagerPtr AppDelegate::makeImagesUploadManager(const KPLImagesUploadServiceItemPtr &item) const
{
    if (!item) {
        return nullptr;
    }
    return m_imagesUploaderStandIn ? m_imagesUploaderStandIn(item) : std::make_shared<KPLImagesUploadManager>(item);
}

KPLPreferencesWindowController *AppDelegate::preferencesWindowController()
{
    // If the maker returns null, nothing is stored and the next call tries again.
    if (!m_preferencesWindowController) {
        m_preferencesWindowController = makePreferencesWindowController();
    }
    return m_preferencesWindowController.get();
}

bool AppDelegate::checkPreferencesCurrentViewControllerIsSheet()
{
    KPLPreferencesWindowController *preferences = preferencesWindowController();
    return preferences && preferences->isSelectedPanePresentingSheet();
}

bool AppDelegate::openPreferencesPane(int index)
{
    KPLPreferencesWindowController *preferences = preferencesWindowController();
    if (!preferences) {
        return false;
    }
    preferences->showWindow();
    // A sheet blocks the pane switch, but the window is already shown, so false does not mean it
    // stayed hidden.
    if (checkPreferencesCurrentViewControllerIsSheet()) {
        return false;
    }
    preferences->selectPaneAtIndex(index);
    return true;
}

void AppDelegate::openPublishingPreferences(QObject *)
{
    openPreferencesPane(2);
}
