#pragma once

#include <QPalette>

// The look of every window of the program in the light or the dark appearance: the application's
// palette, drawn by the Fusion style (which takes every colour of a control from the palette).
// Windows with a palette of their own (the main windows) use the same colours.
class KPLAppearance
{
public:
    static QPalette palette(bool dark);
    // Gives the application the appearance's palette: every window, dialog and sheet without a
    // palette of its own follows at once.
    static void apply(bool dark);
};
