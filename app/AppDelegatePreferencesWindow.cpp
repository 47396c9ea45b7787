// The application delegate's preferences window: the five panes in their order, made once.
#include "app/AppDelegate.h"

#include "app/KPLBackupPreferencesViewController.h"
#include "app/KPLGenernalPreferencesViewController.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLStandInPreferencesViewController.h"
#include "app/KPLThemesPreferencesViewController.h"
#include "core/LocalizedStrings.h"

#include <QApplication>
#include <QStyle>

namespace {

constexpr int kPaneCount = 5;

// The pane of `index` when no maker was installed for it.
KPLBasePreferencesViewController *defaultPane(int index)
{
    switch (index) {
    case 1:
        return new KPLThemesPreferencesViewController;
    case 2:
        return new KPLStandInPreferencesViewController(
            QStringLiteral("PublishingPreferences"), KPLLocalizedString(QStringLiteral("Publishing")),
            QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    case 3:
        return new KPLBackupPreferencesViewController;
    default:
        return new KPLStandInPreferencesViewController(
            QStringLiteral("AdvancedPreferences"), KPLLocalizedString(QStringLiteral("Extension")),
            QIcon::fromTheme(QStringLiteral("configure-toolbars"),
                             QApplication::style()->standardIcon(QStyle::SP_FileDialogContentsView)));
    }
}

} // namespace

void AppDelegate::setPreferencePaneMaker(int index, PreferencePaneMaker maker)
{
    if (index > 0 && index < kPaneCount) {
        m_preferencePaneMakers.insert(index, std::move(maker));
    }
}

QList<KPLBasePreferencesViewController *> AppDelegate::makePreferencePanes() const
{
    QList<KPLBasePreferencesViewController *> panes{new KPLGenernalPreferencesViewController};
    for (int index = 1; index < kPaneCount; ++index) {
        const PreferencePaneMaker maker = m_preferencePaneMakers.value(index);
        KPLBasePreferencesViewController *pane = maker ? maker() : nullptr;
        panes << (pane ? pane : defaultPane(index));
    }
    return panes;
}

std::shared_ptr<KPLPreferencesWindowController> AppDelegate::makePreferencesWindowController()
{
    return std::make_shared<KPLPreferencesWindowController>(makePreferencePanes(),
                                                            KPLLocalizedString(QStringLiteral("Preferences")));
}
