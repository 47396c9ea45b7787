#include "app/DynamicMenus.h"
#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"
#include "tests/app/PublishingAccountsInMemory.h"
#include "tests/support/TestSupport.h"

#include "app/KPLAppearance.h"
#include "app/KPLBackup.h"
#include "app/KPLMainMenu.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLMainMenuTitles.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/StorageRoot.h"
#include "tests/app/MenuTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>

namespace {

using VornTest::checked;
using VornTest::titles;

// A main window's controller: its level.
// The Publish menu's window actions a main window is asked for.
enum class Action { CopyRichText, PublishDocumentToService, Other };

struct Request {
    QObject *window;
    Action action;
    QObject *sender;
    bool operator==(const Request &o) const { return window == o.window && action == o.action && sender == o.sender; }
};

class MainWindowStandIn : public QObject, public FakeWindowController
{
    Q_OBJECT
public:
    int level = 0;
    int windowLevel() const override { return level; }
    QList<Request> received;
    void copyRichText(QObject *sender) override { received << Request{this, Action::CopyRichText, sender}; }
    void publishDocumentToService(QObject *sender) override
    {
        received << Request{this, Action::PublishDocumentToService, sender};
    }
    void exportAsRTF(QObject *sender) override { received << Request{this, Action::Other, sender}; }
    void exportAsDocx(QObject *sender) override { received << Request{this, Action::Other, sender}; }
    void uploadLocalImagesToRemote(QObject *sender) override { received << Request{this, Action::Other, sender}; }
    void publishToServicesSettings(QObject *sender) override { received << Request{this, Action::Other, sender}; }
};

// One line per item: "title tag" ("-" for a separator), and the account an item carries.
QStringList lines(QMenu *menu)
{
    QStringList out;
    for (QAction *item : menu->actions()) {
        out << (item->isSeparator() ? QStringLiteral("-")
                                    : item->text() + QLatin1Char(' ') + QString::number(KPLMainMenuTitles::tagOf(item)));
    }
    return out;
}

struct DynamicMenus : ::testing::Test {
    MyPreferences *prefs = MyPreferences::sharedInstance();
    std::unique_ptr<AppDelegate> app;
    std::shared_ptr<PublishingAccountsInMemory> accounts = std::make_shared<PublishingAccountsInMemory>();

    void SetUp() override
    {
        QDir(themesFolderUnderDataRoot()).removeRecursively();
        prefs->setEditorThemeName(QString());
        prefs->setEditorDarkThemeName(QString());
        prefs->setPreviewCSSName(QString());
        prefs->setDocumentListDisplayType(0);
        prefs->setIsDarkThemes(false);
        prefs->setIsEnableDailyQuickNote(false);
    }
    void TearDown() override
    {
        app.reset();
        QDir(themesFolderUnderDataRoot()).removeRecursively();
    }

    void makeApp()
    {
        app = std::make_unique<AppDelegate>();
        app->sharedServices()->setPublishingServiceManager(accounts);
        app->setupMainMenu();
    }
    QMenu *submenu(const char *outlet)
    {
        for (const KPLMainMenu::Entry &entry : app->dynamicMenus()->mainMenu()->entries()) {
            if (entry.item->objectName() == QLatin1String(outlet)) {
                return entry.item->menu();
            }
        }
        return nullptr;
    }
    QAction *item(QMenu *menu, const QString &title)
    {
        for (QAction *each : menu->actions()) {
            if (each->text() == title) {
                return each;
            }
        }
        return nullptr;
    }
    static void write(const QString &path) { ASSERT_TRUE(VornTest::writeFile(path, "x")) << path.toStdString(); }
};

TEST_F(DynamicMenus, PublishMenuListsItsCommandsThenOneItemPerAccountTaggedInOrder)
{
    const QStringList commands = {
        "Copy HTML 5400", "Copy as Rich Text 5401", "-", "Export or Copy as Image... 5402", "Export as PDF... 5403",
        "Export as Epub... 5404", "Export as Markdown... 5405", "Export as HTML... 5406", "Export as RTF... 5407",
        "Export as Docx... 5408", "-", "Upload Local Images to... 5409", "-",
    };
    struct Case {
        QStringList names;
        QStringList tail;
    };
    const QList<Case> cases = {
        {{}, {"Setting Publish to Wordpress, Evernote... 5410", "-"}},
        {{"Blog"}, {"Blog 5410", "-"}},
        {{"Blog", "R&D notes"}, {"Blog 5410", "R&&D notes 5411", "-"}},
        // A blog's own name is HTML text: shown decoded.
        {{"Tom &amp; Jerry&#8217;s Blog"}, {QString::fromUtf8("Tom && Jerry\u2019s Blog 5410"), "-"}},
    };
    makeApp();
    for (const Case &c : cases) {
        accounts->clear();
        for (const QString &name : c.names) {
            accounts->add(name);
        }
        std::unique_ptr<QMenu> menu(app->theMainPublishMenus());
        EXPECT_EQ(menu->title(), "Publish");
        EXPECT_EQ(lines(menu.get()), commands + c.tail) << c.names.join(',').toStdString();
        for (int i = 0; i < c.names.size(); ++i) {
            QAction *account = menu->actions().at(commands.size() + i);
            EXPECT_EQ(account->data().value<KPLPublishingServiceItemPtr>(), accounts->serviceItems().at(i));
            EXPECT_EQ(account->icon().availableSizes().value(0), QSize(16, 16));
            EXPECT_EQ(ActionDispatcher::selectorOf(account), "publishMenuPublishDocumentToService:");
        }
        std::unique_ptr<QMenu> again(app->theMainPublishMenus());
        EXPECT_NE(again.get(), menu.get());
    }
}

TEST_F(DynamicMenus, MainPublishSubmenuIsRebuiltWhenTheAccountsChange)
{
    accounts->add("Blog");
    makeApp();
    app->setupUIData();
    QMenu *publish = submenu("publishMenuItem");
    ASSERT_NE(publish, nullptr);
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Blog", "-"}));
    std::unique_ptr<QMenu> toolbarCopy(app->theMainPublishMenus());

    accounts->add("Notes");
    accounts->announce();
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Blog", "Notes", "-"}));
    EXPECT_EQ(KPLMainMenuTitles::tagOf(publish->actions().at(14)), 5411);
    EXPECT_EQ(titles(toolbarCopy.get()).mid(13), QStringList({"Blog", "-"})) << "a copy taken before is not rebuilt";

    accounts->clear();
    accounts->announce();
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Setting Publish to Wordpress, Evernote...", "-"}));
}

TEST_F(DynamicMenus, AnOpenPublishSubmenuKeepsItsItemsUntilItOpensAgain)
{
    accounts->add("Blog");
    makeApp();
    app->setupUIData();
    QMenu *publish = submenu("publishMenuItem");
    ASSERT_NE(publish, nullptr);
    publish->popup(QPoint(10, 10));
    ASSERT_TRUE(VornTest::waitUntil([publish] { return publish->isVisible(); }, 3000));
    QList<QPointer<QAction>> shown;
    for (QAction *item : publish->actions()) {
        shown << item;
    }
    publish->setActiveAction(publish->actions().at(13));

    accounts->add("Notes");
    accounts->announce();
    for (const QPointer<QAction> &item : shown) {
        EXPECT_TRUE(item) << "an item of the open menu was deleted under it";
    }
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Blog", "-"}));

    publish->hide();
    publish->popup(QPoint(10, 10));
    ASSERT_TRUE(VornTest::waitUntil([publish] { return publish->isVisible(); }, 3000));
    EXPECT_EQ(titles(publish).mid(13), QStringList({"Blog", "Notes", "-"})) << "refilled as it opened";
    EXPECT_EQ(KPLMainMenuTitles::tagOf(publish->actions().at(14)), 5411);
    publish->hide();
}

TEST_F(DynamicMenus, SubmenusListTheThemeFoldersAndTheBuiltInStyleSheets)
{
    write(themesFolderUnderDataRoot() + "/EditorThemes/Solarized.STYLE");
    write(themesFolderUnderDataRoot() + "/EditorThemes/notes.txt");
    write(themesFolderUnderDataRoot() + "/EditorThemes/Tom & Jerry.style");
    write(themesFolderUnderDataRoot() + "/PreviewCSS/readme.md");
    write(themesFolderUnderDataRoot() + "/PreviewCSS/a.css");
    write(themesFolderUnderDataRoot() + "/PreviewCSS/vorn-default.css");
    ASSERT_TRUE(QDir().mkpath(themesFolderUnderDataRoot() + "/PreviewCSS/my.theme"));
    prefs->setPreviewCSSName("vorn-default");
    prefs->setEditorThemeName("Tom & Jerry");
    makeApp();
    app->setupUIData();

    for (const char *outlet : {"editorDarkThemesMenuItem", "editorLightThemesMenuItem"}) {
        EXPECT_EQ(titles(submenu(outlet)), QStringList({"Solarized", "Tom && Jerry"})) << outlet;
    }
    EXPECT_EQ(checked(submenu("editorLightThemesMenuItem")), QStringList({"Tom && Jerry"}));
    EXPECT_TRUE(checked(submenu("editorDarkThemesMenuItem")).isEmpty());

    const QStringList css = titles(submenu("previewCSSMenuItem"));
    const qsizetype separator = css.indexOf("-");
    ASSERT_GE(separator, 0);
    EXPECT_TRUE(css.mid(0, separator).contains("vorn-default"));
    EXPECT_EQ(css.mid(separator + 1), QStringList({"a", "my.theme", "vorn-default"}));
    EXPECT_EQ(checked(submenu("previewCSSMenuItem")), QStringList({"vorn-default", "vorn-default"}))
        << "a built-in and a user sheet of one name are both marked";

    // Choosing an item stores its name; the check mark follows the setting.
    item(submenu("editorDarkThemesMenuItem"), "Tom && Jerry")->trigger();
    EXPECT_EQ(prefs->editorDarkThemeName(), "Tom & Jerry");
    EXPECT_EQ(checked(submenu("editorDarkThemesMenuItem")), QStringList({"Tom && Jerry"}));
    item(submenu("previewCSSMenuItem"), "my.theme")->trigger();
    EXPECT_EQ(prefs->previewCSSName(), "my.theme");
    EXPECT_EQ(checked(submenu("previewCSSMenuItem")), QStringList({"my.theme"}));
}

TEST_F(DynamicMenus, UnreadableThemeFoldersLeaveTheirSubmenusAsTheyWere)
{
    // A file where a folder should be: neither folder can be listed.
    write(themesFolderUnderDataRoot() + "/EditorThemes");
    write(themesFolderUnderDataRoot() + "/PreviewCSS");
    makeApp();
    app->setupUIData();
    EXPECT_TRUE(titles(submenu("editorDarkThemesMenuItem")).isEmpty());
    EXPECT_TRUE(titles(submenu("editorLightThemesMenuItem")).isEmpty());
    const QStringList css = titles(submenu("previewCSSMenuItem"));
    ASSERT_FALSE(css.isEmpty());
    EXPECT_EQ(css.last(), "-") << "the built-in sheets, then the separator ends the submenu";
    EXPECT_GT(css.size(), 1);
}

TEST_F(DynamicMenus, ListStyleMarksOnlyTheStoredStyle)
{
    prefs->setDocumentListDisplayType(3);
    makeApp();
    app->setupUIData();
    QMenu *styles = submenu("noteListDisplayTypeMenuItem");
    EXPECT_EQ(lines(styles), QStringList({"Default Style 0", "Two Line Style 1", "Title Only Style 2"}));
    EXPECT_TRUE(checked(styles).isEmpty());

    item(styles, "Two Line Style")->trigger();
    EXPECT_EQ(prefs->documentListDisplayType(), 1);
    EXPECT_EQ(checked(styles), QStringList({"Two Line Style"}));
    item(styles, "Title Only Style")->trigger();
    EXPECT_EQ(checked(styles), QStringList({"Title Only Style"}));
}

TEST_F(DynamicMenus, SettingsHandlerRefreshesOnlyWhatChanged)
{
    write(themesFolderUnderDataRoot() + "/EditorThemes/Dawn.style");
    write(themesFolderUnderDataRoot() + "/EditorThemes/Dusk.style");
    prefs->setEditorThemeName("Dawn");
    prefs->setEditorDarkThemeName("Dawn");
    makeApp();
    KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(true);
    auto quickNote = std::make_shared<KPLQuickNoteStatusItem>(app.get());
    auto backup = std::make_shared<KPLBackup>(app.get());
    app->setQuickNote(quickNote);
    app->setBackup(backup);
    app->setupUIData();
    QMenu *dark = submenu("editorDarkThemesMenuItem");
    QMenu *light = submenu("editorLightThemesMenuItem");
    QMenu *css = submenu("previewCSSMenuItem");
    // Marks no refresher would set: whichever submenu is refreshed loses them.
    for (QMenu *menu : {dark, light, css}) {
        for (QAction *each : menu->actions()) {
            each->setChecked(true);
        }
    }

    prefs->setEditorDarkThemeName("Dusk");
    EXPECT_EQ(checked(dark), QStringList({"Dusk"}));
    EXPECT_EQ(checked(light), QStringList({"Dawn", "Dusk"})) << "the light submenu was not refreshed";
    EXPECT_FALSE(checked(css).isEmpty()) << "the style-sheet submenu was not refreshed";

    prefs->setEditorThemeName("Dusk");
    EXPECT_EQ(checked(light), QStringList({"Dusk"}));
    EXPECT_FALSE(checked(css).isEmpty());

    QAction *darkMode = app->dynamicMenus()->mainMenu()->itemWithTag(4014);
    darkMode->setChecked(false);
    prefs->setIsDarkThemes(true);
    EXPECT_TRUE(darkMode->isChecked());

    prefs->setIsEnableDailyQuickNote(true);
    const QPointer<QSystemTrayIcon> icon = quickNote->statusBarItem();
    EXPECT_TRUE(icon) << "turning the quick note on adds its status icon";
    prefs->setTypewriterScrollingState(1);
    EXPECT_EQ(quickNote->statusBarItem(), icon) << "another setting leaves the icon as it is";
    prefs->setIsEnableDailyQuickNote(false);
    EXPECT_EQ(quickNote->statusBarItem(), nullptr);
    KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(std::nullopt);

    prefs->setBackupPerMinutes(prefs->backupPerMinutes() + 5);
    prefs->setIsDarkThemes(false);
    EXPECT_EQ(backup->rearmedCount(), 1) << "only a new interval restarts the backup timer";
}

// Dark mode is the look of every window, not only the main ones: the preferences window, the About
// window and any dialog follow the setting at once, both ways.
TEST_F(DynamicMenus, EveryWindowFollowsDarkMode)
{
    makeApp();
    app->setupUIData();
    app->openPreferences(nullptr);
    KPLPreferencesWindowController *controller = app->preferencesWindowController();
    ASSERT_NE(controller, nullptr);
    QWidget *preferences = controller->window();
    ASSERT_NE(preferences, nullptr);
    QDialog dialog;
    const QColor lightWindow = KPLAppearance::palette(false).color(QPalette::Window);
    const QColor darkWindow = KPLAppearance::palette(true).color(QPalette::Window);
    ASSERT_LT(darkWindow.lightness(), 100);
    EXPECT_EQ(preferences->palette().color(QPalette::Window), lightWindow);

    prefs->setIsDarkThemes(true);
    QApplication::processEvents(); // the change reaches the widgets as posted events
    for (QWidget *window : {preferences, static_cast<QWidget *>(&dialog)}) {
        EXPECT_EQ(window->palette().color(QPalette::Window), darkWindow) << window->metaObject()->className();
        EXPECT_LT(window->palette().color(QPalette::Base).lightness(), 100);
        EXPECT_GT(window->palette().color(QPalette::Text).lightness(), 200);
    }
    prefs->setIsDarkThemes(false);
    QApplication::processEvents();
    EXPECT_EQ(preferences->palette().color(QPalette::Window), lightWindow);
    EXPECT_EQ(dialog.palette().color(QPalette::Disabled, QPalette::Text),
              KPLAppearance::palette(false).color(QPalette::Disabled, QPalette::Text));
}

TEST_F(DynamicMenus, AlwaysOnTopFollowsTheMainWindowAndPublishItemsNeedOne)
{
    accounts->add("Blog");
    makeApp();
    app->setupUIData();
    QAction *floating = app->dynamicMenus()->mainMenu()->itemWithTag(4005);
    QMenu *publish = submenu("publishMenuItem");
    QAction *richText = item(publish, "Copy as Rich Text");
    QAction *account = item(publish, "Blog");

    QMainWindow window;
    MainWindowStandIn controller;
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, &controller);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &window; }));

    controller.level = 3;
    EXPECT_TRUE(ActionDispatcher::validate(richText));
    EXPECT_TRUE(floating->isChecked());
    controller.level = 0;
    EXPECT_TRUE(ActionDispatcher::validate(account));
    EXPECT_FALSE(floating->isChecked());
    controller.level = 3;
    ActionDispatcher::validate(app->dynamicMenus()->mainMenu()->itemWithTag(4014));
    EXPECT_TRUE(floating->isChecked()) << "whichever item of the delegate is validated";

    const QList<Request> &received = controller.received;
    richText->trigger();
    account->trigger();
    ASSERT_EQ(received.size(), 2);
    EXPECT_TRUE((received[0] == Request{&controller, Action::CopyRichText, richText}));
    EXPECT_TRUE((received[1] == Request{&controller, Action::PublishDocumentToService, account}));

    // Another window in front (About, preferences): no main window.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &other; }));
    controller.level = 0;
    EXPECT_FALSE(ActionDispatcher::validate(richText));
    EXPECT_FALSE(ActionDispatcher::validate(account));
    EXPECT_TRUE(ActionDispatcher::validate(item(publish, "Export or Copy as Image...")));
    EXPECT_TRUE(floating->isChecked()) << "keeps its last mark";
    richText->trigger();
    EXPECT_EQ(received.size(), 2) << "nothing is asked without a main window";
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, nullptr);
}

} // namespace

#include "DynamicMenusTest.moc"
