#include "app/SharedWindows.h"

#include "app/HigherLibraryMakers.h"
#include "app/KPLAbout.h"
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

SharedWindows::SharedWindows(const HigherLibraryMakers &makers, QObject *aboutParent)
    : m_makers(makers), m_aboutParent(aboutParent)
{
}

SharedWindows::~SharedWindows() = default;

KPLPreferencesWindowController *SharedWindows::preferencesWindowController()
{
    if (!m_preferencesWindowController) {
        m_preferencesWindowController = std::make_shared<KPLPreferencesWindowController>(
            makePreferencePanes(), KPLLocalizedString(QStringLiteral("Preferences")));
    }
    return m_preferencesWindowController.get();
}

QList<KPLBasePreferencesViewController *> SharedWindows::makePreferencePanes() const
{
    QList<KPLBasePreferencesViewController *> panes{new KPLGenernalPreferencesViewController};
    for (int index = 1; index < kPaneCount; ++index) {
        KPLBasePreferencesViewController *pane = m_makers.makePreferencePane(index);
        panes << (pane ? pane : defaultPane(index));
    }
    return panes;
}

bool SharedWindows::checkPreferencesCurrentViewControllerIsSheet()
{
    KPLPreferencesWindowController *preferences = preferencesWindowController();
    return preferences && preferences->isSelectedPanePresentingSheet();
}

void SharedWindows::showPreferences()
{
    if (KPLPreferencesWindowController *preferences = preferencesWindowController()) {
        preferences->showWindow();
    }
}

void SharedWindows::openExtensionPaneWithCatTree(const std::shared_ptr<KPLCatTreeItem> &item)
{
    if (openPreferencesPane(4) && item) {
        preferencesWindowController()->setExtensionPaneCurrentCat(item);
    }
}

bool SharedWindows::openPreferencesPane(int index)
{
    KPLPreferencesWindowController *preferences = preferencesWindowController();
    if (!preferences) {
        return false;
    }
    preferences->showWindow();
    if (checkPreferencesCurrentViewControllerIsSheet()) {
        return false;
    }
    preferences->selectPaneAtIndex(index);
    return true;
}

void SharedWindows::showAboutVorn()
{
    if (!m_aboutWC) {
        m_aboutWC = new KPLAbout(m_aboutParent);
    }
    m_aboutWC->showWindow();
}
