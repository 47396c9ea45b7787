#pragma once

class AppDelegate;

// Where the program is put together: the one place that knows every library. It makes the
// concrete windows, sheets and panes of the higher libraries and connects what lower code asks
// for to them. The program, the developer command, the tests and the benchmarks compose through
// compose(); stand-ins replace single parts through its overrides.
class VornComposition
{
public:
    static void compose(AppDelegate *app);
    // The preference panes of the higher libraries (Publishing, Extension).
    static void installPreferencePanes();
};
