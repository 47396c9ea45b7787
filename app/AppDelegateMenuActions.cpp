// The application delegate's main menu: making it, titling it, and the menu actions that belong
// to no window (setting toggles, Help pages, About, preferences, window commands).
#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/DocumentOpener.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/SharedServices.h"

#include "app/KPLAbout.h"
#include "app/KPLDocument.h"
#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/SettingToggles.h"
#include "app/SharedWindows.h"
#include "app/WindowCommands.h"
#include "core/KPLUtilities.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>
#include <QSet>
#include <QWidget>

#ifndef VORN_HELP_URL
#define VORN_HELP_URL "https://github.com/fenwold/vorn/wiki"
#define VORN_MARKDOWN_SYNTAX_URL "https://daringfireball.net/projects/markdown/syntax"
#define VORN_ISSUES_URL "https://github.com/fenwold/vorn/issues"
#define VORN_FEEDBACK_URL "https://github.com/fenwold/vorn/discussions"
#define VORN_RELEASES_URL "https://github.com/fenwold/vorn/releases"
#endif

namespace {

// The text the string table gives for `key`, else `fallback`.
QString tableAddress(const QString &key, const char *fallback)
{
    const QString text = KPLLocalizedString(key);
    return text == key ? QString::fromUtf8(fallback) : text;
}

// Addresses go to the desktop as they are; an address nothing could open is reported.
void openAddress(const QString &address)
{
    UrlOpener::openExternally(QUrl(address), QApplication::activeWindow());
}

// The data of the menu item `sender` as text; empty for any other sender.
QString itemData(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    return item ? item->data().toString() : QString();
}

QWidget *keyWindow()
{
    return QApplication::activeWindow();
}

} // namespace

// ---- The menu ----

void AppDelegate::setupMainMenu()
{
    KPLMainMenu *menu = m_dynamicMenus->mainMenu();
    menu->insertCheckForUpdatesItem();
    setupMainMenuLocalized();
    for (const KPLMainMenu::Entry &entry : menu->entries()) {
        if (entry.item->isCheckable()) {
            validateUserInterfaceItem(entry.item);
        }
    }
    menu->installOnMainWindows();
}

void AppDelegate::setupMainMenuLocalized()
{
    KPLMainMenuTitles::apply(m_dynamicMenus->mainMenu()->topLevelActions(), KPLMainMenuTitles::table(&KPLLocalizedString));
    m_dynamicMenus->mainMenu()->markMnemonics();
}

QString AppDelegate::helpDocumentURL()
{
    return tableAddress(QStringLiteral("helpDocumentURL"), VORN_HELP_URL);
}

QString AppDelegate::markdownSyntaxDocumentURL()
{
    return tableAddress(QStringLiteral("markdownSyntaxDocumentURL"), VORN_MARKDOWN_SYNTAX_URL);
}

QString AppDelegate::issuesURL()
{
    return QStringLiteral(VORN_ISSUES_URL);
}

QString AppDelegate::feedbackURL()
{
    return QStringLiteral(VORN_FEEDBACK_URL);
}

QString AppDelegate::releasesURL()
{
    return QStringLiteral(VORN_RELEASES_URL);
}

bool AppDelegate::validateUserInterfaceItem(QAction *item)
{
    const std::optional<bool> dynamic = m_dynamicMenus->validate(item);
    if (dynamic) {
        return *dynamic;
    }
    const QString selector = ActionDispatcher::selectorOf(item);
    if (const std::optional<bool> on = SettingToggles::isOn(selector)) {
        item->setChecked(*on);
    }
    static const QSet<QString> needKeyWindow = {
        QStringLiteral("closeCurrentTab:"),    QStringLiteral("performClose:"),
        QStringLiteral("performMiniaturize:"), QStringLiteral("performZoom:"),
    };
    if (needKeyWindow.contains(selector)) {
        return WindowCommands::hasKeyWindow();
    }
    if (selector == QLatin1String("clearRecentDocuments:")) {
        return m_documentOpener->hasRecentDocuments();
    }
    if (selector == QLatin1String("openRecentDocument:")) {
        return m_sharedServices->documentController() != nullptr;
    }
    return true;
}

// ---- Menu actions ----

void AppDelegate::closeCurrentTab(QObject *sender)
{
    WindowCommands::closeCurrentTab(sender);
}

void AppDelegate::performClose(QObject *)
{
    WindowCommands::performClose();
}

void AppDelegate::newUntitledDocument(QObject *)
{
    newUntitledDocument();
}

void AppDelegate::openDocument(QObject *)
{
    m_documentOpener->openDocument(keyWindow());
}

void AppDelegate::openRecentDocument(QObject *sender)
{
    m_documentOpener->openRecentDocument(itemData(sender), keyWindow());
}

void AppDelegate::clearRecentDocuments(QObject *)
{
    m_documentOpener->clearRecentDocuments();
}

void AppDelegate::showLibraryModeAction(QObject *sender)
{
    // A library folder that is gone or emptied (a drive not mounted) is not filled with a new
    // document: the library settings open instead, where the user finds or chooses it.
    if (!checkTheLibraryIsOKdAndShowAlert()) {
        return;
    }
    showTheLibraryWindown(sender);
}

void AppDelegate::showExternalModeAction(QObject *)
{
    showExternalWindow();
}

void AppDelegate::toggleCurrentLineBGColor(QObject *sender)
{
    SettingToggles::toggle(SettingToggles::CurrentLineBGColor, sender);
}

void AppDelegate::toggleTypewriterScrolling(QObject *sender)
{
    SettingToggles::toggle(SettingToggles::TypewriterScrolling, sender);
}

void AppDelegate::toggleDarkMode(QObject *sender)
{
    SettingToggles::toggle(SettingToggles::DarkMode, sender);
}

void AppDelegate::toggleShowLocalPicInEditorAction(QObject *sender)
{
    SettingToggles::toggle(SettingToggles::ShowLocalPictures, sender);
}

void AppDelegate::toggleMathJaxEditorPreviewState(QObject *sender)
{
    SettingToggles::toggle(SettingToggles::MathJaxEditorPreview, sender);
}

void AppDelegate::toggleEditorToolbarState(QObject *sender)
{
    SettingToggles::toggle(SettingToggles::HideEditorToolbar, sender);
}

void AppDelegate::toggleIsHideTabbarToolbarInEditorOnlyAction(QObject *sender)
{
    SettingToggles::toggle(SettingToggles::HideTabbarInEditorOnly, sender);
}

void AppDelegate::markdownEditorHelp(QObject *)
{
    openAddress(helpDocumentURL());
}

void AppDelegate::markdownSyntax(QObject *)
{
    openAddress(markdownSyntaxDocumentURL());
}

void AppDelegate::githubIssues(QObject *)
{
    openAddress(issuesURL());
}

void AppDelegate::sendFeedback(QObject *)
{
    openAddress(feedbackURL());
}

void AppDelegate::checkDevMateVersionForUpdate(QObject *)
{
    openAddress(releasesURL());
}

void AppDelegate::openQuickSearchUI(QObject *sender)
{
    if (quickNote()) {
        quickNote()->openQuickSearchUI(sender);
    }
}

void AppDelegate::showAboutVorn(QObject *)
{
    m_sharedWindows->showAboutVorn();
}

void AppDelegate::openPreferences(QObject *)
{
    m_sharedWindows->showPreferences();
}

void AppDelegate::openShortcutPreferences(QObject *)
{
    m_sharedWindows->openPreferencesPane(1);
}

void AppDelegate::performMiniaturize(QObject *)
{
    WindowCommands::performMiniaturize();
}

void AppDelegate::performZoom(QObject *)
{
    WindowCommands::performZoom();
}

void AppDelegate::arrangeInFront(QObject *)
{
    WindowCommands::arrangeInFront();
}

void AppDelegate::terminate(QObject *)
{
    // Text that is in no file (untitled documents, deleted files) is asked about first; Cancel
    // keeps the program running.
    QPointer<AppDelegate> self(this);
    KPLUnsavedTextQuestion::resolve(KPLUnsavedTextQuestion::openDocuments(m_sharedServices->documentController()), [self] {
        if (self) {
            self->terminate();
        }
    });
}
