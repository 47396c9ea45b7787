#pragma once

class QObject;

// The quick-note status item and the global hot keys, as start-up and reopening call them.
class KPLQuickNoteInterface
{
public:
    virtual ~KPLQuickNoteInterface() = default;
    // Shows the status item (and registers the quick-note hot key).
    virtual void addIconToSystemStatusBar() = 0;
    // Removes the status item (and unregisters the quick-note hot key).
    virtual void removeIconToSystemStautsBar() = 0;
    virtual void setupQuickSearchGlobalHotKey() = 0;
    // Brings every main window to the front, or opens the main window when there is none.
    virtual void quickNoteShowAllWindowAction(QObject *sender) = 0;
};
