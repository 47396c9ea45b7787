#pragma once

#include <functional>

// The system's alert sound, for input the program refuses (a shortcut that can't be had). Tools
// and tests install a handler that counts instead. Main thread only.
class SystemBeep
{
public:
    static void beep();
    // Replaces the sound with `handler`; an empty handler goes back to the sound.
    static void setHandler(std::function<void()> handler);
};
