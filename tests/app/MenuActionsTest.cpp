#include "app/DynamicMenus.h"
#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"

#include "app/KPLAbout.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLMainMenu.h"
#include "app/KPLPreferencesWindowController.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/UrlOpener.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

namespace {

// A text view stand-in and a window controller that both answer toggleStrong:.
class TextViewStandIn : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    int strong = 0;
    Q_INVOKABLE void toggleStrong(QObject *) { ++strong; }
};

class WindowControllerStandIn : public QObject, public FakeWindowController
{
    Q_OBJECT
public:
    int strong = 0;
    int closedTabs = 0;
    Q_INVOKABLE void toggleStrong(QObject *) { ++strong; }
    Q_INVOKABLE void closeCurrentTab(QObject *) { ++closedTabs; }
};

struct MenuFixture : ::testing::Test {
    AppDelegate delegate;
    QStringList opened;
    UrlOpener::Backend saved = UrlOpener::backend();

    void SetUp() override
    {
        UrlOpener::Backend backend = saved;
        backend.openExternally = [this](const QUrl &url) {
            opened << url.toString();
            return true;
        };
        UrlOpener::setBackend(backend);
        delegate.setupMainMenu();
    }
    void TearDown() override { UrlOpener::setBackend(saved); }

    QAction *item(int tag) { return delegate.dynamicMenus()->mainMenu()->itemWithTag(tag); }
    bool enabled(int tag)
    {
        auto *menu = qobject_cast<QMenu *>(item(tag)->parent());
        delegate.dynamicMenus()->mainMenu()->validateMenu(menu);
        return item(tag)->isEnabled();
    }
};

TEST_F(MenuFixture, TheFocusedViewAnswersBeforeTheWindowAndNothingAnsweringDisables)
{
    EXPECT_FALSE(enabled(3002)) << "no window: nothing answers Strong";

    QMainWindow window;
    auto *view = new TextViewStandIn(&window);
    window.setCentralWidget(view);
    WindowControllerStandIn controller;
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, &controller);
    window.show();
    QApplication::setActiveWindow(&window);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == view; }));

    EXPECT_NE(window.menuBar()->actions().size(), 0) << "the menu bar is installed as the window shows";
    EXPECT_TRUE(enabled(3002));
    item(3002)->trigger();
    EXPECT_EQ(view->strong, 1);
    EXPECT_EQ(controller.strong, 0);

    view->clearFocus();
    item(3002)->trigger();
    EXPECT_EQ(controller.strong, 1) << "without the view the window's controller answers";

    item(1004)->trigger();
    EXPECT_EQ(controller.closedTabs, 1) << "Close closes the main window's tab, not the window";
    EXPECT_TRUE(window.isVisible());
    KPLBaseWindowControllerInterface::setControllerForWindow(&window, nullptr);
}

TEST_F(MenuFixture, SettingTogglesFlipTheirSettingAndCheckMark)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    struct Case {
        int tag;
        std::function<void(bool)> set;
        std::function<bool()> get;
        bool checkedWhenOn; // the item shows the setting, or its opposite
    };
    const QList<Case> cases = {
        {4012, [&](bool v) { prefs->setChangeCurrentLineBGColor(v); }, [&] { return prefs->changeCurrentLineBGColor(); }, true},
        {4014, [&](bool v) { prefs->setIsDarkThemes(v); }, [&] { return prefs->isDarkThemes(); }, true},
        {4015, [&](bool v) { prefs->setIsShowLocalPictrueInEditor(v); }, [&] { return prefs->isShowLocalPictrueInEditor(); }, true},
        {4016, [&](bool v) { prefs->setIsDisableEditorMathJaxPreview(v); }, [&] { return prefs->isDisableEditorMathJaxPreview(); }, false},
        {4006, [&](bool v) { prefs->setIsHideEditorToolbar(v); }, [&] { return prefs->isHideEditorToolbar(); }, true},
        {4046, [&](bool v) { prefs->setIsHideTabbarToolbarOnEditorOnly(v); }, [&] { return prefs->isHideTabbarToolbarOnEditorOnly(); }, true},
    };
    for (const Case &c : cases) {
        for (bool before : {false, true}) {
            c.set(before);
            ASSERT_TRUE(enabled(c.tag)) << c.tag;
            EXPECT_EQ(item(c.tag)->isChecked(), before == c.checkedWhenOn) << c.tag << " shown before";
            item(c.tag)->trigger();
            EXPECT_EQ(c.get(), !before) << c.tag;
            EXPECT_EQ(item(c.tag)->isChecked(), !before == c.checkedWhenOn) << c.tag << " shown after";
        }
    }
}

TEST_F(MenuFixture, TypewriterScrollingTreatsAnyNonZeroStateAsOn)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    for (auto [before, after] : QList<std::pair<qint64, qint64>>{{2, 0}, {1, 0}, {0, 1}}) {
        prefs->setTypewriterScrollingState(before);
        ASSERT_TRUE(enabled(4013));
        EXPECT_EQ(item(4013)->isChecked(), before != 0);
        item(4013)->trigger();
        EXPECT_EQ(prefs->typewriterScrollingState(), after) << before;
        EXPECT_EQ(item(4013)->isChecked(), after != 0) << before;
    }
}

TEST_F(MenuFixture, HelpFeedbackAndUpdatesOnlyOpenWebPages)
{
    QAction *updates = delegate.dynamicMenus()->mainMenu()->itemWithSelector(QStringLiteral("checkDevMateVersionForUpdate:"));
    for (QAction *menuItem : {item(7000), item(7001), item(7002), item(7003), updates}) {
        opened.clear();
        ASSERT_TRUE(ActionDispatcher::validate(menuItem)) << qPrintable(menuItem->text());
        menuItem->trigger();
        ASSERT_EQ(opened.size(), 1) << qPrintable(menuItem->text());
        EXPECT_TRUE(opened.first().startsWith(QLatin1String("https://"))) << qPrintable(opened.first());
    }
    EXPECT_EQ(AppDelegate::releasesURL(), opened.last());
}

// Without a web browser nothing can open a page: each command that opens one says so, naming the
// page, instead of doing nothing.
TEST_F(MenuFixture, CommandsThatOpenTheBrowserSayWhenNoBrowserIsFound)
{
    using Alerts = RecordingAlertPresenter;
    auto alerts = std::make_shared<Alerts>();
    delegate.sharedServices()->setAlertPresenter(alerts);
    UrlOpener::Backend none = saved;
    none.openExternally = [this](const QUrl &url) {
        opened << url.toString();
        return false;
    };
    UrlOpener::setBackend(none);

    QAction *updates = delegate.dynamicMenus()->mainMenu()->itemWithSelector(QStringLiteral("checkDevMateVersionForUpdate:"));
    for (QAction *menuItem : {item(7000), updates}) {
        alerts->clear();
        opened.clear();
        menuItem->trigger();
        ASSERT_EQ(opened.size(), 1) << qPrintable(menuItem->text());
        ASSERT_EQ(alerts->count(), 1) << qPrintable(menuItem->text());
        EXPECT_TRUE(alerts->texts(QStringLiteral("|")).first().contains(opened.first())) << qPrintable(alerts->texts(QStringLiteral("|")).first());
    }
    // A link followed from a document: the same.
    alerts->clear();
    EXPECT_FALSE(UrlOpener::perform(UrlOpener::decide(QUrl(QStringLiteral("https://example.org/page")), QString())));
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->texts(QStringLiteral("|")).first().contains(QStringLiteral("https://example.org/page")));
}

TEST_F(MenuFixture, PreferencesShowsTheWindowAndKeepsItsPane)
{
    EXPECT_TRUE(enabled(5001));
    KPLPreferencesWindowController *preferences = delegate.preferencesWindowController();
    ASSERT_NE(preferences, nullptr);
    preferences->selectPaneAtIndex(3);
    ASSERT_FALSE(preferences->window()->isVisible());
    EXPECT_TRUE(enabled(5001));
    item(5001)->trigger();
    EXPECT_TRUE(preferences->window()->isVisible());
    EXPECT_EQ(preferences->selectedIndex(), 3) << "Preferences... keeps the selected pane";
    preferences->window()->hide();
}

TEST_F(MenuFixture, CtrlQQuitsFromWindowsWithoutTheMenuBarButNotFromDialogs)
{
    QAction *quit = item(5006);
    ASSERT_EQ(quit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    KPLPreferencesWindowController *preferences = delegate.preferencesWindowController();
    item(5001)->trigger();
    ASSERT_TRUE(preferences->window()->isVisible());
    EXPECT_TRUE(preferences->window()->actions().contains(quit)) << "the Preferences window has no menu bar";
    preferences->window()->hide();

    QWidget floating(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    floating.show();
    EXPECT_TRUE(floating.actions().contains(quit)) << "a floating window such as the quick note";

    QDialog question;
    question.show();
    QWidget modal;
    modal.setWindowModality(Qt::ApplicationModal);
    modal.show();
    QWidget popup(nullptr, Qt::Popup);
    popup.show();
    for (QWidget *keeps : {static_cast<QWidget *>(&question), &modal, &popup}) {
        EXPECT_FALSE(keeps->actions().contains(quit)) << "dialogs and popups answer their own keys first";
    }
}

TEST_F(MenuFixture, AboutIsMadeOnceAndCloseClosesItWhenItIsTheKeyWindow)
{
    item(5000)->trigger();
    KPLAbout *about = delegate.aboutWC();
    ASSERT_NE(about, nullptr);
    QWidget *window = about->window();
    ASSERT_TRUE(window->isVisible());
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window; }));

    ASSERT_TRUE(enabled(1004));
    item(1004)->trigger();
    EXPECT_FALSE(window->isVisible());
    item(5000)->trigger();
    EXPECT_EQ(delegate.aboutWC(), about);
    EXPECT_TRUE(window->isVisible());
}

// Adds a button inside a box, as a layout may, before the load step wires the buttons.
class AboutWithBox : public KPLAbout
{
public:
    QPushButton *boxed = nullptr;

protected:
    void windowDidLoad() override
    {
        auto *box = new QGroupBox(window());
        boxed = new QPushButton(box);
        boxed->setProperty("tag", 515);
        KPLAbout::windowDidLoad();
    }
};

TEST(About, ShowsTheVersionAndOpensThePageOfAButtonsTag)
{
    EXPECT_EQ(KPLAbout::versionText(QStringLiteral("3.2.1"), QStringLiteral("650")), QStringLiteral("Version 3.2.1 (650)"));

    const UrlOpener::Backend saved = UrlOpener::backend();
    QStringList opened;
    UrlOpener::Backend backend = saved;
    backend.openExternally = [&](const QUrl &url) {
        opened << url.toString();
        return true;
    };
    UrlOpener::setBackend(backend);

    AboutWithBox about;
    QWidget *window = about.window();
    EXPECT_TRUE(about.lbVersion()->text().startsWith(QLatin1String("Version ")));
    QPushButton *icons = nullptr;
    for (QObject *child : window->children()) {
        auto *button = qobject_cast<QPushButton *>(child);
        if (button && button->property("tag").toInt() == 515) {
            icons = button;
        }
    }
    ASSERT_NE(icons, nullptr);
    icons->click();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened.first().startsWith(QLatin1String("https://")));

    about.boxed->click();
    EXPECT_EQ(opened.size(), 1) << "a button inside a box is not wired";
    for (int tag : {0, 499}) {
        QObject standIn;
        standIn.setProperty("tag", tag);
        about.gotoTheURLAction(&standIn);
    }
    EXPECT_EQ(opened.size(), 1) << "tags without an address open nothing";

    const QHash<int, QString> links = KPLAbout::linkTable();
    for (int tag : {1, 100, 106, 500, 501, 504, 513, 514, 515}) {
        EXPECT_TRUE(links.value(tag).startsWith(QLatin1String("https://"))) << tag;
    }
    EXPECT_EQ(links.size(), 24);
    UrlOpener::setBackend(saved);
}

} // namespace

#include "MenuActionsTest.moc"
