#pragma once

class QObject;

// The Window and File menu commands that act on the key window or on every main window.
class WindowCommands
{
public:
    // The key window's current tab (a main window's controller answers this itself), else the
    // key window.
    static void closeCurrentTab(QObject *sender);
    // The key window closes / is minimised / is maximised or restored.
    static void performClose();
    static void performMiniaturize();
    static void performZoom();
    // Every main window brought forward, back-most first, so that their order stays.
    static void arrangeInFront();
    // True when there is a key window for the commands above.
    static bool hasKeyWindow();
};
