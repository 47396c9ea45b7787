#pragma once

#include <functional>

class AppDelegate;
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
    };

    static void compose(AppDelegate *app, const Overrides &overrides = {});
    // The main windows documents open in (part of compose).
    static void composeMainWindows(AppDelegate *app, const Overrides &overrides = {});
    // The preference panes of the higher libraries (Publishing, Extension).
    static void installPreferencePanes();
};
