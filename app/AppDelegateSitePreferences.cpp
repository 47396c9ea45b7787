// The application delegate's openers of the General and Extension preference panes.
#include "AppDelegate.h"

void AppDelegate::openGeneralPreferences(QObject *)
{
    KPLPreferencesWindowControllerInterface *preferences = preferencesWindowController();
    if (!preferences) {
        return;
    }
    preferences->showWindow();
    if (!checkPreferencesCurrentViewControllerIsSheet()) {
        preferences->selectPaneAtIndex(0);
    }
}

void AppDelegate::openExtensionPreferencesWithCatTree(const std::shared_ptr<KPLCatTreeItem> &item)
{
    KPLPreferencesWindowControllerInterface *preferences = preferencesWindowController();
    if (!preferences) {
        return;
    }
    preferences->showWindow();
    if (checkPreferencesCurrentViewControllerIsSheet()) {
        return;
    }
    preferences->selectPaneAtIndex(4);
    if (item) {
        preferences->setExtensionPaneCurrentCat(item);
    }
}
