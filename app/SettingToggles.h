#pragma once

#include <QString>

#include <optional>

class QObject;

// The View menu's setting toggles: each flips one setting and sets the check mark of the item
// that asked. Items are known by their action's selector ("toggleDarkMode:", ...).
class SettingToggles
{
public:
    enum Toggle {
        CurrentLineBGColor,
        TypewriterScrolling,
        DarkMode,
        ShowLocalPictures,
        MathJaxEditorPreview,
        HideEditorToolbar,
        HideTabbarInEditorOnly,
    };

    // Flips the setting of `toggle` and checks `sender` (a menu item) when it is now on.
    static void toggle(Toggle toggle, QObject *sender);
    // Whether the toggle of the item with `selector` is on; nullopt for any other item.
    static std::optional<bool> isOn(const QString &selector);
};
