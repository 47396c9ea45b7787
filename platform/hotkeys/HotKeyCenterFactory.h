#pragma once

#include "platform/HotKeyCenter.h"

#include <memory>

// Picks the global shortcut backend of this desktop once at start: the desktop portal's global
// shortcuts when the session bus offers them, X11 key grabs on the "xcb" platform, else none.
// Without a desktop (the "offscreen" and "minimal" platforms) there is none.
class HotKeyCenterFactory
{
public:
    static std::unique_ptr<HotKeyCenter> create();
};
