#pragma once

class QObject;

// The quick-note status item and the global hot keys, as start-up and reopening call them.
class KPLQuickNoteInterface
{
public:
    virtual ~KPLQuickNoteInterface() = default;
    // Shows the status item (and registers the quick-note hot key).
    virtual void addIconToSystemStatusBar() = 0;
    // Removes the status item (the quick-note hot key stays registered).
    virtual void removeIconToSystemStautsBar() = 0;
    virtual void setupQuickSearchGlobalHotKey() = 0;
    // Closes the quick-note popover when it shows, else brings the program forward and shows it.
    virtual void toggleQuickNotePopverAction(QObject *sender) { (void)sender; }
    // Opens the quick search-and-open panel in front, in the scope of the key window.
    virtual void openQuickSearchUIInGlobal(QObject *sender) { (void)sender; }
    // Opens the quick search-and-open panel in the scope of the key window (the windows stay).
    virtual void openQuickSearchUI(QObject *sender) { (void)sender; }
    // Brings every main window to the front, or opens the main window when there is none.
    virtual void quickNoteShowAllWindowAction(QObject *sender) = 0;
};
