/*
 * Checks the quick note's status item: its tray icon, its hot keys, its popover and the scope of a
 * quick search. The fixture puts a recording hot key center in place of the shared one and stores
 * two shortcuts; makeItem() then builds an item whose note editor is a fake that logs what it
 * hears. Tests drive the item and read the center's log, the editor's events and the messages told
 * to the user. The center, the stored shortcuts and the tray override are shared by the whole
 * process, so TearDown() puts them back. The popover's placement and the search scope are checked
 * without the fixture, through static functions fed with tables of cases.
 */
#include "tests/app/AppDelegateTestSupport.h"

#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLExternalWindowControllerInterface.h"
#include "app/KPLHotKeyShortcutStore.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLQuickNotePopover.h"
#include "app/KPLHotKeyFailureNotice.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "core/MyPreferences.h"
#include "platform/RecordingHotKeyCenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

// The popover owns its editor's widget, as it owns the real editor.
// What the note editor hears of the popover, recorded.
struct FakeNoteView : QWidget {
    // What was heard, in order: "appear", "disappear", or "drop " followed by the dropped text.
    QStringList events;
    explicit FakeNoteView(KPLQuickNoteStatusItem *item)
    {
        // With `this` as the context object Qt ends the connection when the view is destroyed, so
        // a later signal of the item can't reach a dead view.
        connect(item, &KPLQuickNoteStatusItem::noteEditorDidAppear, this, [this] { events << QStringLiteral("appear"); });
        connect(item, &KPLQuickNoteStatusItem::noteEditorDidDisappear, this,
                [this] { events << QStringLiteral("disappear"); });
        connect(item, &KPLQuickNoteStatusItem::noteEditorDidReceiveDrop, this,
                [this](const QMimeData *data) { events << QStringLiteral("drop ") + data->text(); });
    }
};

// Members are destroyed in reverse order, so the center, declared first, outlives the app that may
// still use it.
struct QuickNoteStatusItemTest : ::testing::Test {
    RecordingHotKeyCenter center;
    AppDelegateHolder app = AppDelegateHolder::made();
    // Borrowed, as the popover owns the widget. It is null until the item calls its maker and is
    // to be read only while that item lives.
    FakeNoteView *view = nullptr;
    QStringList told;

    void SetUp() override
    {
        // Done before an item is made, so that its registrations go to the recorder and not to the
        // desktop's real hot keys.
        HotKeyCenter::setShared(&center);
        KPLHotKeyShortcutStore::store(MyPreferences::sharedInstance(), KPLHotKeyShortcutStore::quickNoteKey(),
                                      KeyCombination(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier));
        KPLHotKeyShortcutStore::store(MyPreferences::sharedInstance(), KPLHotKeyShortcutStore::quickSearchKey(),
                                      KeyCombination(Qt::Key_F6, Qt::ControlModifier | Qt::AltModifier));
    }
    void TearDown() override
    {
        KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(std::nullopt);
        // The shared pointer is cleared before `center` is destroyed with the fixture.
        HotKeyCenter::setShared(nullptr);
        for (const QString &key : {KPLHotKeyShortcutStore::quickNoteKey(), KPLHotKeyShortcutStore::quickSearchKey()}) {
            // An empty combination stands for no shortcut recorded.
            KPLHotKeyShortcutStore::store(MyPreferences::sharedInstance(), key, {});
        }
    }
    std::unique_ptr<KPLQuickNoteStatusItem> makeItem()
    {
        auto item = std::make_unique<KPLQuickNoteStatusItem>(app.get(), [this](KPLQuickNoteStatusItem *made) {
            view = new FakeNoteView(made);
            return view;
        });
        // The notice is shared by the process and tells a refusal once per run. It is reset here
        // so that one told in an earlier test doesn't silence this one.
        KPLHotKeyFailureNotice::shared().resetForTesting();
        KPLHotKeyFailureNotice::shared().setStatusLineHook([this](const QString &message) {
            told << message;
            return true;
        });
        return item;
    }
    // Looks through all descendants of the owner and counts visible icons, so an icon left behind
    // but hidden does not count.
    int trayIcons(QObject *owner) const
    {
        int shown = 0;
        for (QSystemTrayIcon *icon : owner->findChildren<QSystemTrayIcon *>()) {
            shown += icon->isVisible() ? 1 : 0;
        }
        return shown;
    }
};

} // namespace

TEST_F(QuickNoteStatusItemTest, TurningTheQuickNoteOffAndOnLeavesOneItemAndOneHotKey)
{
    for (const bool tray : {true, false}) {
        KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(tray);
        center.log.clear();
        // Cleared for each round, so that the two registrations counted below belong to this item
        // alone.
        auto item = makeItem();
        item->addIconToSystemStatusBar();
        item->removeIconToSystemStautsBar();
        EXPECT_EQ(item->statusBarItem(), nullptr);
        item->addIconToSystemStatusBar();
        QApplication::processEvents();
        // Without a notification area there is no item, yet the hot key checked below is
        // registered all the same.
        EXPECT_EQ(item->statusBarItem() != nullptr, tray);
        EXPECT_EQ(trayIcons(item.get()), tray ? 1 : 0);
        EXPECT_EQ(center.identifiers(), QStringList{QStringLiteral("values.libraryQuickNote")});
        // Each adding replaces the shortcut: no second registration stays behind.
        EXPECT_EQ(std::count(center.log.cbegin(), center.log.cend(),
                             QStringLiteral("register values.libraryQuickNote Ctrl+Alt+F5")),
                  2)
            << center.log.join(QLatin1Char('\n')).toStdString();

        // The shortcut works without the item too: it opens and closes the popover.
        EXPECT_TRUE(center.press(KeyCombination(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier)));
        EXPECT_TRUE(item->isPopoverShown());
        // The popover is open, so toggling closes it; the view has then heard one "appear" and one
        // "disappear".
        item->toggleQuickNotePopverAction(nullptr);
        EXPECT_FALSE(item->isPopoverShown());
        EXPECT_EQ(view->events, (QStringList{QStringLiteral("appear"), QStringLiteral("disappear")}));
        // Destroying the item must give up its hot key, or the next round would start with one
        // already registered.
        item.reset();
        EXPECT_TRUE(center.identifiers().isEmpty());
    }
}

TEST_F(QuickNoteStatusItemTest, NoShortcutRecordedRegistersNothing)
{
    // Overwrites the two shortcuts stored by SetUp(). Having none is a choice and not a refusal,
    // so nothing may be told either.
    KPLHotKeyShortcutStore::store(MyPreferences::sharedInstance(), KPLHotKeyShortcutStore::quickNoteKey(), {});
    KPLHotKeyShortcutStore::store(MyPreferences::sharedInstance(), KPLHotKeyShortcutStore::quickSearchKey(), {});
    auto item = makeItem();
    item->addIconToSystemStatusBar();
    item->setupQuickSearchGlobalHotKey();
    EXPECT_TRUE(center.identifiers().isEmpty());
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(QuickNoteStatusItemTest, ARefusedShortcutIsToldOncePerRunWithTheCommandThatDoesTheSame)
{
    // Marks both combinations as taken, so the center refuses them as it would if another program
    // held them.
    center.heldElsewhere << KeyCombination(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier)
                         << KeyCombination(Qt::Key_F6, Qt::ControlModifier | Qt::AltModifier);
    auto item = makeItem();
    // Each registration is tried twice and refused twice: four refusals, but one message for each
    // shortcut, so two in all.
    item->addIconToSystemStatusBar();
    item->addIconToSystemStatusBar();
    item->setupQuickSearchGlobalHotKey();
    item->setupQuickSearchGlobalHotKey();
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told[0].contains(QStringLiteral("Ctrl+Alt+F5")));
    EXPECT_TRUE(told[0].contains(QStringLiteral("vorn --quick-note")));
    EXPECT_TRUE(told[1].contains(QStringLiteral("vorn --quick-search")));
}

TEST_F(QuickNoteStatusItemTest, ADropOpensThePopoverAndHandsTheItemsToTheNote)
{
    auto item = makeItem();
    QMimeData data;
    data.setText(QStringLiteral("dropped"));
    // The popover is still closed. It has to open before the items are handed over, which is why
    // "appear" must come ahead of "drop dropped".
    EXPECT_TRUE(item->performDragOperation(&data));
    EXPECT_TRUE(item->isPopoverShown());
    EXPECT_EQ(view->events, (QStringList{QStringLiteral("appear"), QStringLiteral("drop dropped")}));
}

TEST(QuickNotePopover, ShowsBelowTheIconOrAtThePointerAndStaysOnTheScreen)
{
    const QSize size(400, 300);
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        // With an icon the popover is centred on it: the centre of 1000 to 1023 is 1011, less half
        // of 400 gives 811. It keeps a gap of 4, so y is 24 + 4 = 28 below, or 1056 - 4 - 300 =
        // 752 above. At the screen's edge x is held to 1920 - 400 = 1520 and y to 1080 - 300 =
        // 780.
        QRect anchor;
        QPoint point;
        QPoint at;
    } cases[] = {
        {QRect(1000, 0, 24, 24), {}, QPoint(811, 28)},      // centred below a top panel's icon
        {QRect(1880, 0, 24, 24), {}, QPoint(1520, 28)},     // pushed back onto the screen
        {QRect(1000, 1056, 24, 24), {}, QPoint(811, 752)},  // above an icon of a bottom panel
        {QRect(), QPoint(300, 200), QPoint(300, 200)},      // no icon: at the pointer
        {QRect(), QPoint(1800, 1000), QPoint(1520, 780)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLQuickNotePopover::placement(size, c.anchor, c.point, screen), c.at);
    }
}

namespace {

struct LibraryWindowDouble : KPLBaseWindowControllerInterface, KPLLibraryWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QUrl url;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    QUrl libraryURL() const override { return url; }
    void setLibraryURL(const QUrl &u) override { url = u; }
};

struct ExternalWindowDouble : KPLBaseWindowControllerInterface, KPLExternalWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    // The same answer as the library double gives, so the scope test can't tell the two windows
    // apart by it.
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QUrl folder;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    QList<std::shared_ptr<KPLExternalListDataItem>> tabsOpenedDocumentData() override { return {}; }
    QUrl selectedExternalFolderURL() override { return folder; }
};

} // namespace

TEST(QuickSearchScope, FollowsTheKeyWindow)
{
    AppDelegateHolder app;
    // The main library is what a search falls back on when the key window names no place of its
    // own.
    app.makeWithMainLibrary(QStringLiteral("/main/lib"));
    LibraryWindowDouble library;
    library.url = QUrl::fromLocalFile(QStringLiteral("/other/lib"));
    // Its folder stays an empty URL, as when none is selected. The scope must then be external
    // with an empty URL, and not fall back to the main library.
    ExternalWindowDouble external;
    ExternalWindowDouble externalWithFolder;
    externalWithFolder.folder = QUrl::fromLocalFile(QStringLiteral("/notes"));
    FakeWindowController neither;
    struct Case {
        // A library window gives its own library and an external window its folder. A window of
        // neither kind, or no key window, gives the main library.
        KPLBaseWindowControllerInterface *key;
        bool library;
        QString url;
    } cases[] = {
        {&library, true, QStringLiteral("file:///other/lib")},
        {&external, false, QString()},
        {&externalWithFolder, false, QStringLiteral("file:///notes")},
        {&neither, true, QStringLiteral("file:///main/lib")},
        {nullptr, true, QStringLiteral("file:///main/lib")},
    };
    for (const Case &c : cases) {
        const KPLQuickNoteStatusItem::SearchScope scope = KPLQuickNoteStatusItem::searchScopeForKeyWindow(c.key, app.get());
        EXPECT_EQ(scope.isLibrary, c.library);
        EXPECT_EQ(scope.url.toString(), c.url);
    }
}
