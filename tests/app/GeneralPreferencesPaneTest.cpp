// The General preference pane: its switches edit their settings both ways, the quick-note
// category and period lists, and the two global shortcuts (recorded, refused, cleared, registered
// with the hot-key centre under "values.<key>").
#include "app/AppDelegate.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLGenernalPreferencesViewController.h"
#include "app/KPLHotKeyShortcutStore.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/KPLShortcutRecorder.h"
#include "app/SharedServices.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/ActionDispatcher.h"
#include "platform/Bookmark.h"
#include "platform/RecordingHotKeyCenter.h"
#include "platform/SystemBeep.h"

#include "tests/app/AppDelegateTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>

namespace {

// makeLibrary chains these ids through pid: Notes has pid 0, Ideas points at kNotes and Deep at
// kIdeas. Tests compare stored settings with the ids, so they have to stay distinct.
constexpr qint64 kNotes = 17000000000100;
constexpr qint64 kIdeas = 17000000000200;
constexpr qint64 kDeep = 17000000000300;

// Types one key into `widget` as the keyboard does.
void typeKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = {})
{
    // sendEvent delivers at once instead of queueing, so the events can live on the stack and the
    // widget has handled the key by the time this returns.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(widget, &release);
}

// The delegate's quick-note action, recorded (the program's delegate leaves it to the status item).
class PaneDelegate : public AppDelegate
{
    Q_OBJECT
public:
    // Q_INVOKABLE makes the method callable by name through the meta-object. The recorded text
    // carries the trailing colon, in the form hotKeyAction reports.
    Q_INVOKABLE void toggleQuickNotePopverAction(QObject *) { actions << QStringLiteral("toggleQuickNotePopverAction:"); }
    QStringList actions;
};

using Alerts = RecordingAlertPresenter;

// Each test runs against a recording hot-key centre, a beep counter and a recording alert
// presenter. SetUp installs them before any test calls open(), so a pane meets them from its first
// moment, and TearDown takes the process-wide ones out again.
class GeneralPane : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HotKeyCenter::setShared(&center);
        // The handler captures the fixture, so it must not outlive it; TearDown replaces it with
        // an empty one.
        SystemBeep::setHandler([this] { ++beeps; });
        delegate.sharedServices()->setAlertPresenter(alerts);
        prefs = MyPreferences::sharedInstance();
    }
    void TearDown() override
    {
        // The pane goes first, while the centre and the delegate it worked with are still in
        // place. The shared centre is reset after that because it points at a member of this
        // fixture.
        pane.reset();
        delegate.setQuickNote(nullptr);
        HotKeyCenter::setShared(nullptr);
        SystemBeep::setHandler({});
    }

    // A library whose Notes category holds Ideas, which holds Deep.
    void makeLibrary()
    {
        const QString lib = VornTest::homePath() + QStringLiteral("/lib");
        // mkpath creates missing parents too, so this one call also makes the lib directory that
        // the database file needs on the next line.
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        // The bookmark is stored before the delegate sets its library up, so that the setup finds
        // the new directory.
        prefs->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        delegate.clearAndSetupLibrarySecurityScoped();
        // The rows go in through a manager local to this helper. Call it before open(), so that
        // the pane's first category list already sees them.
        KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
        const struct {
            const char *name;
            qint64 uuid, pid;
            int type;
        } cats[] = {{"Notes", kNotes, 0, 12}, {"Ideas", kIdeas, kNotes, 13}, {"Deep", kDeep, kIdeas, 13}};
        for (const auto &c : cats) {
            KPLDBCat cat;
            cat.setName(QString::fromLatin1(c.name));
            cat.setUuid(c.uuid);
            cat.setPid(c.pid);
            cat.setCatType(c.type);
            cat.setSort(10);
            ASSERT_TRUE(db.insertItemDBCat(cat));
        }
    }

    // The pane's view, shown as the window shows it.
    KPLGenernalPreferencesViewController *open()
    {
        // On a second call the new pane is built before the old one is destroyed, and pointers
        // into the old pane are dead afterwards. Look widgets up again after each open().
        pane = std::make_unique<KPLGenernalPreferencesViewController>();
        pane->view()->show();
        pane->viewWillAppear();
        pane->viewDidAppear();
        // The category list is filled after the pane appears, so tests may read it only once the
        // pending flag drops. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([this] { return !pane->isQuickNoteStoreMenuPending(); }));
        return pane.get();
    }

    // Plays one whole recording session: begin, one key press, end. A failed ASSERT leaves only
    // this helper, and the calling test runs on.
    void record(KPLShortcutRecorder *recorder, const QString &keys)
    {
        // A key text that does not parse gives a null combination; stopping here keeps a typing
        // slip in a test from looking like a refused shortcut.
        const KeyCombination combination = KeyCombination::fromPortableText(keys);
        ASSERT_FALSE(combination.isNull()) << qPrintable(keys);
        ASSERT_TRUE(recorder->beginRecording());
        typeKey(recorder, combination.key, combination.modifiers);
        // Ended explicitly so that the next session starts from an idle recorder, whether the key
        // was taken or refused.
        recorder->endRecording();
    }

    // Reads the settings rather than the recorder, so it shows what was really saved and not just
    // what is displayed.
    KeyCombination storedSearch() const
    {
        return KPLHotKeyShortcutStore::stored(prefs, KPLHotKeyShortcutStore::quickSearchKey());
    }

    // Members are destroyed in reverse order, so the centre outlives the delegate and the pane.
    // Keep pane declared last.
    RecordingHotKeyCenter center;
    int beeps = 0;
    // Shared, because the services get the same presenter while the tests go on reading its
    // alerts.
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    PaneDelegate delegate;
    MyPreferences *prefs = nullptr;
    std::unique_ptr<KPLGenernalPreferencesViewController> pane;
};

// A centre id is the settings key with "values." in front: the setting libraryQuickSearch
// registers as values.libraryQuickSearch.
const QString kSearchId = QStringLiteral("values.libraryQuickSearch");
const QString kNoteId = QStringLiteral("values.libraryQuickNote");

TEST_F(GeneralPane, SwitchesEditTheirSettingsAndFollowThem)
{
    // Each row pairs a check box's object name with its settings key. Both are looked up as plain
    // text, so the odd spellings must match the pane and the settings letter by letter.
    const struct {
        const char *outlet;
        const char *key;
    } rows[] = {
        {"tranShowLocalPictureInEditor", "isShowLocalPictrueInEditor"},
        {"tranLocalPictureAsTumbnail", "isLocalPictrueAsTumbnail"},
        {"tranInsertSpacesInsteadOfTab", "isSpaceInsteadTabs"},
        {"tranMakeLinkClickable", "isMakeLinksClickableInEditor"},
        {"tranOpenExternalFirst", "isLauchExternalModeFirst"},
        {"tranHideToolbarAndTabbarWhenEditorOnly", "isHideTabbarToolbarOnEditorOnly"},
        {"tranChangeCurrentLineBackgroundColor", "changeCurrentLineBGColor"},
        {"tranEnableQuickNote", "isEnableDailyQuickNote"},
        {"tranEnableAnimation", "isEnableAnimation"},
    };
    open();
    for (const auto &row : rows) {
        const QString key = QString::fromLatin1(row.key);
        auto *box = pane->view()->findChild<QCheckBox *>(QString::fromLatin1(row.outlet));
        ASSERT_NE(box, nullptr) << row.outlet;
        // The starting value is read, not assumed, so the test holds whatever the default is.
        const bool before = prefs->boolForKey(key);
        EXPECT_EQ(box->isChecked(), before) << row.outlet;
        box->click();
        EXPECT_EQ(prefs->boolForKey(key), !before) << row.outlet;
        // Writing the old value back checks the other direction and also restores the setting.
        // With a start of true, the click stores false and this line must tick the box again.
        prefs->setBool(key, before);
        EXPECT_EQ(box->isChecked(), before) << row.outlet << " follows the setting";
    }
}

// Where the desktop has no notification area the quick note shows no icon: turning it on says so
// and says how to open the note; with a notification area, or with the quick note off, nothing.
TEST_F(GeneralPane, QuickNoteWithoutANotificationAreaSaysHowToOpenTheNote)
{
    // Returns the text of the first matching label, or an empty string if none is shown.
    // isVisibleTo asks about visibility relative to the pane's view, so a hidden label does not
    // count although findChildren still returns it.
    const auto shownNote = [this]() -> QString {
        for (QLabel *label : pane->view()->findChildren<QLabel *>()) {
            if (label->isVisibleTo(pane->view()) && label->text().contains(QStringLiteral("notification area"))) {
                return label->text();
            }
        }
        return {};
    };
    // The switch must start off, because the first click in each pass is meant to turn the quick
    // note on.
    prefs->setIsEnableDailyQuickNote(false);
    for (const bool tray : {false, true}) {
        SCOPED_TRACE(tray);
        // Set before open(), so that the pane is built under the forced answer.
        KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(tray);
        open();
        auto *box = pane->view()->findChild<QCheckBox *>(QStringLiteral("tranEnableQuickNote"));
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(shownNote().isEmpty());
        box->click();
        ASSERT_TRUE(prefs->isEnableDailyQuickNote());
        if (tray) {
            EXPECT_TRUE(shownNote().isEmpty());
        } else {
            EXPECT_TRUE(shownNote().contains(QStringLiteral("vorn --quick-note"))) << shownNote().toStdString();
            EXPECT_TRUE(shownNote().contains(QStringLiteral("shortcut"))) << shownNote().toStdString();
        }
        // The second click turns the setting off again, which removes the note and gives the next
        // pass the same starting point.
        box->click();
        EXPECT_TRUE(shownNote().isEmpty());
    }
    // The forced answer does not belong to the fixture, so it has to be dropped here or later
    // tests would inherit it.
    KPLQuickNoteStatusItem::setSystemTrayAvailableForTesting(std::nullopt);
}

TEST_F(GeneralPane, CategoryListHoldsTopCategoriesAndOneLevelBelowThem)
{
    makeLibrary();
    // Zero stands for no choice made yet; the list then shows Inbox, whose tag is 15.
    prefs->setDailyQuickNoteStoreCatUUID(0);
    open();
    KPLPreferencePopUpButton *list = pane->puDailyQuickNoteStoreIn();
    // Deep lies two levels below Notes, so it is left out although it is in the database.
    EXPECT_EQ(list->itemTitles(), (QStringList{"Inbox", "Notes", "Notes/Ideas"}));
    EXPECT_EQ(list->selectedTag(), 15) << "never chosen: Inbox";

    ASSERT_TRUE(list->pickItemWithTitle(QStringLiteral("Notes/Ideas")));
    EXPECT_EQ(prefs->dailyQuickNoteStoreCatUUID(), kIdeas);

    // Three outcomes: kNotes is listed and selected at index 1; kDeep exists but is not listed, so
    // nothing is selected (-1); 99 belongs to no category and falls back to Inbox at index 0.
    const struct {
        qint64 stored;
        int selectedIndex;
    } shown[] = {{kNotes, 1}, {kDeep, -1}, {99, 0}};
    for (const auto &row : shown) {
        prefs->setDailyQuickNoteStoreCatUUID(row.stored);
        // Appearing again makes the list take up the new setting. The wait matters, since the
        // index could otherwise still be that of the previous row.
        pane->viewDidAppear();
        ASSERT_TRUE(waitUntil([this] { return !pane->isQuickNoteStoreMenuPending(); }));
        EXPECT_EQ(list->currentIndex(), row.selectedIndex) << row.stored;
    }
}

TEST_F(GeneralPane, PeriodListStoresTheChosenIndex)
{
    // Stored before the pane opens, to check that the list starts from the setting. 3 is the last
    // of the four entries, and picking 2 afterwards makes the write visible.
    prefs->setDailyQuickNoteNewNoteType(3);
    open();
    KPLPreferencePopUpButton *periods = pane->puDailyQuickNewNoteType();
    EXPECT_EQ(periods->count(), 4);
    EXPECT_EQ(periods->currentIndex(), 3);
    ASSERT_TRUE(periods->pickItemAtIndex(2));
    EXPECT_EQ(prefs->dailyQuickNoteNewNoteType(), 2);
}

TEST_F(GeneralPane, RecordedShortcutIsStoredAndRunsTheQuickSearch)
{
    delegate.setQuickNote(std::make_shared<KPLQuickNoteStatusItem>(&delegate));
    // The quick note answers both ways to the search panel with a request for it.
    int searches = 0;
    // Serves as the connection's context. It is declared after the counter and so destroyed before
    // it, which ends the connection while the captured reference is still valid.
    QObject watcher;
    QObject::connect(&delegate, &AppDelegate::quickSearchRequested, &watcher, [&searches] { ++searches; });
    open();
    record(pane->shortcutOpenLibrary(), QStringLiteral("F5"));
    EXPECT_EQ(storedSearch(), KeyCombination(Qt::Key_F5, {}));
    // Looks at the raw dictionary as well, because the stored format matters: keyCode holds the Qt
    // key value.
    EXPECT_EQ(prefs->dictionaryForKey(QStringLiteral("libraryQuickSearch")).value(QStringLiteral("keyCode")).toInt(),
              int(Qt::Key_F5));
    ASSERT_TRUE(center.isRegistered(kSearchId));
    EXPECT_EQ(center.combination(kSearchId), KeyCombination(Qt::Key_F5, {}));
    EXPECT_EQ(pane->hotKeyAction(kSearchId), QStringLiteral("openQuickSearchUI:"));
    // The fake centre stands in for the desktop here. The action runs inside press(), so the
    // counter can be checked on the next line without waiting.
    EXPECT_TRUE(center.press(KeyCombination(Qt::Key_F5, {})));
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(delegate.actions.isEmpty());
    // The menu's way to the same panel is the delegate's own action.
    ASSERT_TRUE(ActionDispatcher::answers(&delegate, QStringLiteral("openQuickSearchUI:")));
    delegate.openQuickSearchUI(nullptr);
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(beeps, 0);

    // A shortcut stored by someone else is registered and shown as well.
    KPLHotKeyShortcutStore::store(prefs, KPLHotKeyShortcutStore::quickSearchKey(),
                                  KeyCombination(Qt::Key_B, Qt::ControlModifier | Qt::AltModifier));
    // No recorder took part in this change: the pane follows the setting itself and replaces F5
    // under the same id.
    EXPECT_EQ(center.combination(kSearchId).toPortableText(), QStringLiteral("Ctrl+Alt+B"));
    EXPECT_EQ(pane->shortcutOpenLibrary()->shortcut().toPortableText(), QStringLiteral("Ctrl+Alt+B"));
}

TEST_F(GeneralPane, TakenOrUnmodifiedShortcutsAreRefusedWithABeep)
{
    // Makes the centre treat Ctrl+Alt+J as taken by another program, which the last row below
    // relies on.
    center.heldElsewhere << KeyCombination(Qt::Key_J, Qt::ControlModifier | Qt::AltModifier);
    open();
    // Gives the refusals something to preserve; F5 is accepted without a modifier, unlike a
    // letter.
    record(pane->shortcutOpenLibrary(), QStringLiteral("F5"));
    const struct {
        const char *keys;
        const char *alertHas; // empty: refused by the modifier rule, without a sheet
    } refused[] = {
        {"A", ""},
        {"Shift+A", ""},
        {"Ctrl+O", "\"Open...\""},
        {"Ctrl+Alt+J", "Another application"},
    };
    for (const auto &row : refused) {
        // Beeps and alerts add up over the rows, so each row is measured against the counts just
        // before it.
        const int beepsBefore = beeps;
        const qsizetype alertsBefore = alerts->count();
        record(pane->shortcutOpenLibrary(), QString::fromLatin1(row.keys));
        EXPECT_EQ(beeps, beepsBefore + 1) << row.keys;
        EXPECT_EQ(storedSearch(), KeyCombination(Qt::Key_F5, {})) << row.keys << " keeps F5";
        EXPECT_EQ(center.combination(kSearchId), KeyCombination(Qt::Key_F5, {})) << row.keys;
        if (*row.alertHas) {
            // Must stop the test on a mismatch: last() below needs a non-empty list, and without a
            // new alert it would read an earlier row's text.
            ASSERT_EQ(alerts->count(), alertsBefore + 1) << row.keys;
            EXPECT_TRUE(alerts->texts(QStringLiteral(" | ")).last().contains(QString::fromLatin1(row.alertHas))) << qPrintable(alerts->texts(QStringLiteral(" | ")).last());
        } else {
            EXPECT_EQ(alerts->count(), alertsBefore) << row.keys;
        }
    }
    // The other recorder may not take the quick search's keys either; F-keys pass with modifiers.
    record(pane->shortcutQuickNote(), QStringLiteral("F5"));
    // This recorder had no shortcut before, so a refusal leaves its id unregistered rather than
    // keeping an older combination.
    EXPECT_FALSE(center.isRegistered(kNoteId));
    // Shift alone was too little for the letter A but is enough for a function key.
    record(pane->shortcutQuickNote(), QStringLiteral("Shift+F6"));
    EXPECT_EQ(center.combination(kNoteId).toPortableText(), QStringLiteral("Shift+F6"));
}

TEST_F(GeneralPane, RecordingPausesTheCentreAndClearingUnregisters)
{
    open();
    KPLShortcutRecorder *recorder = pane->shortcutOpenLibrary();
    record(recorder, QStringLiteral("F5"));
    // Begun by hand, because record() would end the session before the paused state could be seen.
    ASSERT_TRUE(recorder->beginRecording());
    EXPECT_TRUE(center.isPaused());
    // F5 stays registered during the pause; only its delivery is held back, so press() answers
    // false.
    EXPECT_FALSE(center.press(KeyCombination(Qt::Key_F5, {})));
    // Escape ends the session without a call to endRecording(), and that must also resume the
    // centre.
    typeKey(recorder, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_FALSE(center.isPaused());
    EXPECT_EQ(storedSearch(), KeyCombination(Qt::Key_F5, {})) << "Escape keeps the shortcut";

    recorder->clearShortcut();
    // Clearing removes the key itself; an empty value left under it would fail here.
    EXPECT_FALSE(prefs->contains(QStringLiteral("libraryQuickSearch")));
    EXPECT_FALSE(center.isRegistered(kSearchId));
    EXPECT_TRUE(recorder->keySequence().isEmpty());
    // A cleared recorder must still work, registering a new combination under the same id.
    record(recorder, QStringLiteral("Ctrl+Alt+G"));
    EXPECT_EQ(center.combination(kSearchId).toPortableText(), QStringLiteral("Ctrl+Alt+G"));
}

TEST_F(GeneralPane, StoredQuickNoteShortcutRegistersWhenThePaneLoads)
{
    // With the quick note switched off, the shortcut is still expected to register and run.
    prefs->setIsEnableDailyQuickNote(false);
    KPLHotKeyShortcutStore::store(prefs, KPLHotKeyShortcutStore::quickNoteKey(),
                                  KeyCombination(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier));
    // Storing alone registers nothing; it takes a loaded pane to hand the shortcut to the centre.
    EXPECT_FALSE(center.isRegistered(kNoteId));
    open();
    ASSERT_TRUE(center.isRegistered(kNoteId));
    EXPECT_EQ(pane->hotKeyAction(kNoteId), QStringLiteral("toggleQuickNotePopverAction:"));
    EXPECT_EQ(pane->shortcutQuickNote()->shortcut().toPortableText(), QStringLiteral("Ctrl+Alt+M"));
    EXPECT_TRUE(center.press(KeyCombination(Qt::Key_M, Qt::ControlModifier | Qt::AltModifier)));
    // Comparing the whole list also proves that the action ran exactly once.
    EXPECT_EQ(delegate.actions, QStringList{"toggleQuickNotePopverAction:"});
}

} // namespace

#include "GeneralPreferencesPaneTest.moc"
