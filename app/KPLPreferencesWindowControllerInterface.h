#pragma once

#include <memory>

class KPLCatTreeItem;

// What the application delegate needs of the preferences window, which lives in a higher library:
// showing it and picking a pane. Panes by index: 0 General, 1 Themes, 2 Publishing, 3 Library and
// Backup, 4 Extension.
class KPLPreferencesWindowControllerInterface
{
public:
    virtual ~KPLPreferencesWindowControllerInterface() = default;
    // Shows the window and brings it to the front.
    virtual void showWindow() = 0;
    // True while the window showing the selected pane has a sheet open.
    virtual bool isSelectedPanePresentingSheet() = 0;
    virtual void selectPaneAtIndex(int index) = 0;
    // Hands a site category to the Extension pane (index 4), which then shows its settings.
    virtual void setExtensionPaneCurrentCat(const std::shared_ptr<KPLCatTreeItem> &item) { (void)item; }
};
