#pragma once

#include "app/HigherLibraryMakers.h"

#include <functional>
#include <memory>

class AppDelegate;
class EvernoteSessions;
class HotKeyCenter;
class QObject;

// Where the program is put together: the one place that knows every library. It makes the
// concrete windows, sheets and panes of the higher libraries and connects what lower code asks
// for to them. The program, the developer command, the tests and the benchmarks compose through
// compose(); stand-ins replace single parts through its overrides.
class VornComposition
{
public:
    // Stand-ins for single parts; an empty member leaves the program's own part.
    struct Overrides {
        // The controllers of new library and external-folders windows that documents open in.
        std::function<QObject *()> libraryWindow;
        std::function<QObject *()> externalWindow;
        // The editor's settings popup of a library document.
        HigherLibraryMakers::CatSettingMaker catSetting;
    };

    static void compose(AppDelegate *app, const Overrides &overrides = {});
    // The note-service sessions and the publish sheets the main windows open by account code
    // (part of compose).
    static void composePublishing(AppDelegate *app);
    // The main windows documents open in, and their answers to the Publish menu (part of compose).
    static void composeMainWindows(AppDelegate *app, const Overrides &overrides = {});
    // The popovers, panes and site builds lower code asks the delegate for (part of compose).
    static void composePanes(AppDelegate *app, const Overrides &overrides = {});
    // The run's note-service sessions: made once per delegate, by the first part that needs them,
    // and kept with it.
    static EvernoteSessions *evernoteSessions(AppDelegate *app);
    // Global shortcuts through the desktop's backend, chosen once, when a shortcut is first
    // registered or looked at; `owner` keeps the chosen backend. Only the program itself calls it:
    // a composed program elsewhere keeps the shortcuts it was given.
    static void composeGlobalShortcuts(std::unique_ptr<HotKeyCenter> &owner);
};
