// The application delegate's services for image upload and publishing: the uploader maker, the
// preferences window's Publishing pane and opening addresses with the desktop.
#include "AppDelegate.h"

#include <QDesktopServices>

std::shared_ptr<KPLImagesUploadManagerInterface>
AppDelegate::makeImagesUploadManager(const std::shared_ptr<KPLImagesUploadServiceItemInterface> &item) const
{
    return m_imagesUploadManagerMaker && item ? m_imagesUploadManagerMaker(item) : nullptr;
}

KPLPreferencesWindowControllerInterface *AppDelegate::preferencesWindowController()
{
    if (!m_preferencesWindowController && m_preferencesWindowControllerMaker) {
        m_preferencesWindowController = m_preferencesWindowControllerMaker();
    }
    return m_preferencesWindowController.get();
}

bool AppDelegate::checkPreferencesCurrentViewControllerIsSheet()
{
    KPLPreferencesWindowControllerInterface *preferences = preferencesWindowController();
    return preferences && preferences->isSelectedPanePresentingSheet();
}

void AppDelegate::openPublishingPreferences(QObject *)
{
    KPLPreferencesWindowControllerInterface *preferences = preferencesWindowController();
    if (!preferences) {
        return;
    }
    preferences->showWindow();
    if (!checkPreferencesCurrentViewControllerIsSheet()) {
        preferences->selectPaneAtIndex(2);
    }
}

bool AppDelegate::workspaceOpenURL(const QUrl &url)
{
    if (url.isEmpty()) {
        return false;
    }
    return m_workspaceOpener ? m_workspaceOpener(url) : QDesktopServices::openUrl(url);
}
