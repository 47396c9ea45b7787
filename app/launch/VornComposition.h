#pragma once

#include "app/AppDelegate.h"

// Where the program is put together: the one place that knows every library. It makes the
// concrete windows, sheets and panes of the higher libraries and connects what lower code asks
// for to them. The program, the developer command, the tests and the benchmarks compose through
// compose(); stand-ins replace single parts through its overrides.
class VornComposition
{
public:
    // Stand-ins for single parts; an empty member keeps the real part.
    struct Overrides {
        // The editor's settings popup of a library document.
        AppDelegate::CatSettingMaker catSetting;
    };

    static void compose(AppDelegate *app, const Overrides &overrides = {});
};
