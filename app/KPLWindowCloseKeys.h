#pragma once

class QWidget;

// The keys that close a window of the program's own that is no document window (Preferences,
// About): Escape and Ctrl+W, as in the desktop's dialogs. A control that takes such a key for
// itself (a shortcut field while it records) gets it first.
namespace KPLWindowCloseKeys {

void install(QWidget *window);

} // namespace KPLWindowCloseKeys
