// The application delegate's main menu: making it, titling it, and the menu actions that belong
// to no window (setting toggles, Help pages, About, preferences, window commands).
#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/FilePanelInterface.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/SharedServices.h"

#include "app/KPLAbout.h"
#include "app/KPLDocument.h"
#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLUnsavedTextQuestion.h"
#include "app/SharedWindows.h"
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

void setChecked(QObject *sender, bool on)
{
    if (auto *item = qobject_cast<QAction *>(sender)) {
        item->setChecked(on);
    }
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
    MyPreferences *prefs = MyPreferences::sharedInstance();
    if (selector == QLatin1String("toggleCurrentLineBGColor:")) {
        item->setChecked(prefs->changeCurrentLineBGColor());
    } else if (selector == QLatin1String("toggleTypewriterScrolling:")) {
        item->setChecked(prefs->typewriterScrollingState() != 0);
    } else if (selector == QLatin1String("toggleDarkMode:")) {
        item->setChecked(prefs->isDarkThemes());
    } else if (selector == QLatin1String("toggleShowLocalPicInEditorAction:")) {
        item->setChecked(prefs->isShowLocalPictrueInEditor());
    } else if (selector == QLatin1String("toggleMathJaxEditorPreviewState:")) {
        item->setChecked(!prefs->isDisableEditorMathJaxPreview());
    } else if (selector == QLatin1String("toggleEditorToolbarState:")) {
        item->setChecked(prefs->isHideEditorToolbar());
    } else if (selector == QLatin1String("toggleIsHideTabbarToolbarInEditorOnlyAction:")) {
        item->setChecked(prefs->isHideTabbarToolbarOnEditorOnly());
    }
    static const QSet<QString> needKeyWindow = {
        QStringLiteral("closeCurrentTab:"),    QStringLiteral("performClose:"),
        QStringLiteral("performMiniaturize:"), QStringLiteral("performZoom:"),
    };
    if (needKeyWindow.contains(selector)) {
        return keyWindow() != nullptr;
    }
    if (selector == QLatin1String("clearRecentDocuments:")) {
        auto *controller = m_sharedServices->documentController();
        return controller && !controller->recentDocumentPaths().isEmpty();
    }
    if (selector == QLatin1String("openRecentDocument:")) {
        return m_sharedServices->documentController() != nullptr;
    }
    return true;
}

// ---- Menu actions ----

void AppDelegate::closeCurrentTab(QObject *sender)
{
    QWidget *window = keyWindow();
    if (!window) {
        return;
    }
    auto *controller = dynamic_cast<QObject *>(KPLBaseWindowControllerInterface::forWidget(window));
    if (controller && ActionDispatcher::answers(controller, QStringLiteral("closeCurrentTab:"))) {
        QMetaObject::invokeMethod(controller, "closeCurrentTab", Qt::DirectConnection, Q_ARG(QObject *, sender));
        return;
    }
    window->close();
}

void AppDelegate::performClose(QObject *)
{
    if (QWidget *window = keyWindow()) {
        window->close();
    }
}

void AppDelegate::newUntitledDocument(QObject *)
{
    newUntitledDocument();
}

void AppDelegate::openDocument(QObject *)
{
    FilePanelInterface::OpenOptions options;
    options.allowedFileTypes = KPLUtilities::supportedDocumentExt();
    options.allowsMultipleSelection = true;
    QPointer<AppDelegate> self(this);
    m_sharedServices->filePanel()->runOpenPanel(keyWindow(), options, [self](const QStringList &paths) {
        if (self && !paths.isEmpty()) {
            // The user picked these files: "README.MD" opens too.
            self->applicationOpenFiles(paths, Qt::CaseInsensitive);
        }
    });
}

void AppDelegate::openRecentDocument(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    const QString path = item ? item->data().toString() : QString();
    if (path.isEmpty()) {
        return;
    }
    // A file moved or deleted since it was opened: the user is told, and it leaves the list.
    if (!QFileInfo::exists(path)) {
        if (auto *controller = m_sharedServices->documentController()) {
            controller->removeRecentDocumentPath(path);
        }
        showErrorAlertWithMessage(KPLLocalizedString(QStringLiteral("The file “%1” could not be opened: %2"))
                                      .arg(QFileInfo(path).fileName(),
                                           KPLLocalizedString(QStringLiteral("there is no file at %1 any more")).arg(path)),
                                  keyWindow());
        return;
    }
    applicationOpenFiles({path}, Qt::CaseInsensitive);
}

void AppDelegate::clearRecentDocuments(QObject *)
{
    if (auto *controller = m_sharedServices->documentController()) {
        controller->clearRecentDocuments();
    }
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
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const bool on = !prefs->changeCurrentLineBGColor();
    prefs->setChangeCurrentLineBGColor(on);
    setChecked(sender, on);
}

void AppDelegate::toggleTypewriterScrolling(QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const qint64 state = prefs->typewriterScrollingState() == 0 ? 1 : 0;
    prefs->setTypewriterScrollingState(state);
    setChecked(sender, state != 0);
}

void AppDelegate::toggleDarkMode(QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsDarkThemes(!prefs->isDarkThemes());
    setChecked(sender, prefs->isDarkThemes());
}

void AppDelegate::toggleShowLocalPicInEditorAction(QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsShowLocalPictrueInEditor(!prefs->isShowLocalPictrueInEditor());
    setChecked(sender, prefs->isShowLocalPictrueInEditor());
}

void AppDelegate::toggleMathJaxEditorPreviewState(QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsDisableEditorMathJaxPreview(!prefs->isDisableEditorMathJaxPreview());
    setChecked(sender, !prefs->isDisableEditorMathJaxPreview());
}

void AppDelegate::toggleEditorToolbarState(QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsHideEditorToolbar(!prefs->isHideEditorToolbar());
    setChecked(sender, prefs->isHideEditorToolbar());
}

void AppDelegate::toggleIsHideTabbarToolbarInEditorOnlyAction(QObject *sender)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsHideTabbarToolbarOnEditorOnly(!prefs->isHideTabbarToolbarOnEditorOnly());
    setChecked(sender, prefs->isHideTabbarToolbarOnEditorOnly());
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
    if (m_quickNote) {
        m_quickNote->openQuickSearchUI(sender);
    }
}

void AppDelegate::showAboutVorn(QObject *)
{
    m_sharedWindows->showAboutVorn();
}

void AppDelegate::openPreferences(QObject *)
{
    if (KPLPreferencesWindowController *preferences = preferencesWindowController()) {
        preferences->showWindow();
    }
}

void AppDelegate::openShortcutPreferences(QObject *)
{
    m_sharedWindows->openPreferencesPane(1);
}

void AppDelegate::performMiniaturize(QObject *)
{
    if (QWidget *window = keyWindow()) {
        window->showMinimized();
    }
}

void AppDelegate::performZoom(QObject *)
{
    if (QWidget *window = keyWindow()) {
        if (window->isMaximized()) {
            window->showNormal();
        } else {
            window->showMaximized();
        }
    }
}

void AppDelegate::arrangeInFront(QObject *)
{
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        (*it)->makeKeyAndOrderFront(nullptr);
    }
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
