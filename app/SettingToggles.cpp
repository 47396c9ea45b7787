#include "app/SettingToggles.h"

#include "core/MyPreferences.h"

#include <QAction>

namespace {

struct SettingToggleSelector {
    SettingToggles::Toggle toggle;
    const char *selector;
};

constexpr SettingToggleSelector kSettingToggleSelectors[] = {
    {SettingToggles::CurrentLineBGColor, "toggleCurrentLineBGColor:"},
    {SettingToggles::TypewriterScrolling, "toggleTypewriterScrolling:"},
    {SettingToggles::DarkMode, "toggleDarkMode:"},
    {SettingToggles::ShowLocalPictures, "toggleShowLocalPicInEditorAction:"},
    {SettingToggles::MathJaxEditorPreview, "toggleMathJaxEditorPreviewState:"},
    {SettingToggles::HideEditorToolbar, "toggleEditorToolbarState:"},
    {SettingToggles::HideTabbarInEditorOnly, "toggleIsHideTabbarToolbarInEditorOnlyAction:"},
};

bool settingIsOn(SettingToggles::Toggle toggle)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    switch (toggle) {
    case SettingToggles::CurrentLineBGColor:
        return prefs->changeCurrentLineBGColor();
    case SettingToggles::TypewriterScrolling:
        return prefs->typewriterScrollingState() != 0;
    case SettingToggles::DarkMode:
        return prefs->isDarkThemes();
    case SettingToggles::ShowLocalPictures:
        return prefs->isShowLocalPictrueInEditor();
    case SettingToggles::MathJaxEditorPreview:
        return !prefs->isDisableEditorMathJaxPreview();
    case SettingToggles::HideEditorToolbar:
        return prefs->isHideEditorToolbar();
    case SettingToggles::HideTabbarInEditorOnly:
        return prefs->isHideTabbarToolbarOnEditorOnly();
    }
    return false;
}

} // namespace

void SettingToggles::toggle(Toggle toggle, QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    switch (toggle) {
    case CurrentLineBGColor:
        prefs->setChangeCurrentLineBGColor(!prefs->changeCurrentLineBGColor());
        break;
    case TypewriterScrolling:
        prefs->setTypewriterScrollingState(prefs->typewriterScrollingState() == 0 ? 1 : 0);
        break;
    case DarkMode:
        prefs->setIsDarkThemes(!prefs->isDarkThemes());
        break;
    case ShowLocalPictures:
        prefs->setIsShowLocalPictrueInEditor(!prefs->isShowLocalPictrueInEditor());
        break;
    case MathJaxEditorPreview:
        prefs->setIsDisableEditorMathJaxPreview(!prefs->isDisableEditorMathJaxPreview());
        break;
    case HideEditorToolbar:
        prefs->setIsHideEditorToolbar(!prefs->isHideEditorToolbar());
        break;
    case HideTabbarInEditorOnly:
        prefs->setIsHideTabbarToolbarOnEditorOnly(!prefs->isHideTabbarToolbarOnEditorOnly());
        break;
    }
    if (auto *item = qobject_cast<QAction *>(sender)) {
        item->setChecked(settingIsOn(toggle));
    }
}

std::optional<bool> SettingToggles::isOn(const QString &selector)
{
    for (const SettingToggleSelector &entry : kSettingToggleSelectors) {
        if (selector == QLatin1String(entry.selector)) {
            return settingIsOn(entry.toggle);
        }
    }
    return std::nullopt;
}
