// Reopening main windows from saved records, the application state file and the saved editor
// positions with their ageing.
#include "app/SharedServices.h"
#include "tests/app/WindowDoubles.h"

#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"

#include "app/KPLDocumentController.h"
#include "app/WindowRectText.h"
#include "app/WindowStateStore.h"
#include "launch/VornComposition.h"
#include "core/MyPreferences.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Archive.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr qint64 kId = 17000000000001;

// Every open fails, as for files that can't be read.
struct FailingDocumentController : KPLDocumentControllerInterface {
    int asked = 0;
    QList<KPLDocument *> documents() const override { return {}; }
    void openDocumentWithContentsOfURL(const QUrl &, bool, OpenCompletion completion) override
    {
        ++asked;
        completion(nullptr, false);
    }
};

class WindowRestore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/other/docs")));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        app.sharedServices()->setDocumentController(&controller);
        app.clearAndSetupLibrarySecurityScoped();
        VornComposition::Overrides windows;
        windows.libraryWindow = [this]() -> QObject * {
            auto *window = new LibraryWindowDouble;
            made.emplace_back(window);
            return window;
        };
        windows.externalWindow = [this]() -> QObject * {
            auto *window = new WindowDouble(true);
            made.emplace_back(window);
            return window;
        };
        VornComposition::composeMainWindows(&app, windows);
    }
    QString article(qint64 id, const QString &library = QString())
    {
        const QString path = (library.isEmpty() ? lib : library) + QStringLiteral("/docs/%1.md").arg(id);
        EXPECT_TRUE(VornTest::writeFile(path, "# text\n"));
        return path;
    }
    QVariantMap libraryRecord(qint64 current, const QList<qint64> &tabs, const QString &library = QString())
    {
        QVariantList opened;
        for (qint64 id : tabs) {
            opened << QVariantMap{{QStringLiteral("artUUID"), id}, {QStringLiteral("editorAreaState"), 0}};
        }
        return {{QStringLiteral("type"), QStringLiteral("lib")},
                {QStringLiteral("libURL"), QUrl::fromLocalFile(library.isEmpty() ? lib : library)},
                {QStringLiteral("currentDocUUID"), current},
                {QStringLiteral("openedTabs"), opened},
                {QStringLiteral("winRect"), QStringLiteral("{{20, 30}, {640, 480}}")}};
    }
    // Restores and waits for the completion, which must come exactly once.
    std::optional<bool> restore(const QVariantList &records)
    {
        int calls = 0;
        bool result = false;
        app.launchWithAppStateData(records, [&](bool opened) {
            ++calls;
            result = opened;
        });
        if (!waitUntil([&] { return calls > 0; })) {
            return std::nullopt;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        return result;
    }

    QString home, lib;
    AppDelegate app;
    KPLDocumentController controller;
    std::vector<std::unique_ptr<QObject>> made;
};

TEST_F(WindowRestore, NoRecordsReportNothingAtOnce)
{
    bool called = false;
    app.launchWithAppStateData({}, [&](bool opened) {
        called = true;
        EXPECT_FALSE(opened);
    });
    EXPECT_TRUE(called);
}

TEST_F(WindowRestore, ALibraryWindowComesBackWithItsRecordAndFrame)
{
    article(kId);
    EXPECT_EQ(restore({libraryRecord(kId, {kId})}), true);
    ASSERT_EQ(made.size(), 1u);
    auto *window = static_cast<LibraryWindowDouble *>(made.front().get());
    EXPECT_EQ(window->record.value(QStringLiteral("currentDocUUID")).toLongLong(), kId);
    EXPECT_EQ(window->applied, 1); // its tree was ready
    EXPECT_EQ(window->widget->geometry(), QRect(20, 30, 640, 480));
    EXPECT_TRUE(window->widget->isVisible());
}

TEST_F(WindowRestore, AGoneCurrentDocumentGivesWayToTheFirstTabLeft)
{
    article(kId + 2);
    EXPECT_EQ(restore({libraryRecord(kId, {kId + 1, kId + 2, kId})}), true);
    ASSERT_EQ(made.size(), 1u);
    auto *window = static_cast<LibraryWindowDouble *>(made.front().get());
    EXPECT_EQ(window->record.value(QStringLiteral("currentDocUUID")).toLongLong(), kId + 2);
    ASSERT_NE(window->document(), nullptr);
    EXPECT_EQ(window->document()->libraryDocumentUUID(), kId + 2);
}

TEST_F(WindowRestore, RecordsThatCannotOpenAreSkipped)
{
    article(kId, home + QStringLiteral("/other"));
    QVariantMap externalGone{{QStringLiteral("type"), QStringLiteral("ext")},
                             {QStringLiteral("currentDocPath"), home + QStringLiteral("/gone.md")},
                             {QStringLiteral("openedTabs"),
                              QVariantList{QVariantMap{{QStringLiteral("fullPath"), QString()}},
                                           QVariantMap{{QStringLiteral("fullPath"), home + QStringLiteral("/gone2.md")}}}}};
    const QVariantList cases[] = {
        {libraryRecord(kId, {kId})},                                  // every document gone
        {libraryRecord(kId, {kId}, home + QStringLiteral("/other"))}, // a library without access
        {externalGone},
        {QVariantMap{{QStringLiteral("type"), QStringLiteral("ext")}}}, // no current path at all
        {QVariantMap()},                                               // saved for a window of no kind
    };
    for (const QVariantList &records : cases) {
        EXPECT_EQ(restore(records), false);
    }
    EXPECT_TRUE(made.empty());
}

TEST_F(WindowRestore, OnlyOpensThatSucceedCount)
{
    FailingDocumentController failing;
    app.sharedServices()->setDocumentController(&failing);
    article(kId);
    EXPECT_EQ(restore({libraryRecord(kId, {kId}), libraryRecord(kId, {kId})}), false);
    EXPECT_EQ(failing.asked, 2);
}

TEST_F(WindowRestore, TheLastRecordEndsInFront)
{
    article(kId);
    const QString notes = home + QStringLiteral("/notes.md");
    ASSERT_TRUE(VornTest::writeFile(notes, "notes"));
    const QVariantMap external{{QStringLiteral("type"), QStringLiteral("ext")},
                               {QStringLiteral("currentDocPath"), notes},
                               {QStringLiteral("openedTabs"), QVariantList()}};
    EXPECT_EQ(restore({external, libraryRecord(kId, {kId})}), true);
    const QList<KPLBaseWindowControllerInterface *> order = KPLBaseWindowControllerInterface::orderedWindowControllers();
    ASSERT_EQ(order.size(), 2);
    EXPECT_TRUE(order[0]->isLibraryWindow());
    EXPECT_TRUE(order[1]->isExternalWindow());
    // What quitting saves: the same records, back-most first.
    const QVariantList saved = WindowStateStore::mainWindowStateRecords();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_EQ(saved[0].toMap().value(QStringLiteral("type")), QStringLiteral("ext"));
    EXPECT_EQ(saved[1].toMap().value(QStringLiteral("type")), QStringLiteral("lib"));
}

// Windows of one kind open at quit come back each as a window of its own with its own record,
// never as tabs of the first one; so do two windows that showed the same document.
TEST_F(WindowRestore, EachRecordComesBackAsAWindowOfItsOwn)
{
    article(kId);
    QVariantList records;
    for (const char *name : {"letter.md", "list.md"}) {
        const QString path = home + QStringLiteral("/notes/") + QString::fromLatin1(name);
        ASSERT_TRUE(VornTest::writeFile(path, "text"));
        records << QVariantMap{{QStringLiteral("type"), QStringLiteral("ext")},
                               {QStringLiteral("currentDocPath"), path},
                               {QStringLiteral("openedTabs"), QVariantList()}};
    }
    records << libraryRecord(kId, {kId}) << libraryRecord(kId, {kId});
    EXPECT_EQ(restore(records), true);
    ASSERT_EQ(made.size(), 4u);
    QStringList shown;
    for (const std::unique_ptr<QObject> &each : made) {
        auto *window = dynamic_cast<WindowDouble *>(each.get());
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->document(), nullptr);
        EXPECT_TRUE(window->widget->isVisible());
        EXPECT_TRUE(window->tabs.isEmpty()) << "a document came as a tab";
        shown << (window->external ? QFileInfo(window->record.value(QStringLiteral("currentDocPath")).toString()).fileName()
                                   : window->record.value(QStringLiteral("currentDocUUID")).toString());
        EXPECT_EQ(window->document()->fileURL().toLocalFile().endsWith(shown.last() + (window->external ? "" : ".md")), true)
            << window->document()->fileURL().toLocalFile().toStdString();
    }
    EXPECT_EQ(shown, (QStringList{"letter.md", "list.md", QString::number(kId), QString::number(kId)}));
}

TEST_F(WindowRestore, TheApplicationStateIsAPlainArchiveSetAsideWhenUnreadable)
{
    EXPECT_EQ(app.fetchAppStateData(), std::nullopt);
    const QVariantList records{libraryRecord(kId, {kId})};
    ASSERT_TRUE(app.saveAppStateDataWithDataArray(records));
    EXPECT_EQ(app.fetchAppStateData(), records);
    const QString path = app.applicationSupportURL().toLocalFile() + QStringLiteral("/AppStateData.data");
    EXPECT_EQ(Archive::kindOf(VornTest::readFile(path)), Archive::Kind::Plain);

    ASSERT_TRUE(VornTest::writeFile(path, "VNPA\x01garbage"));
    EXPECT_EQ(app.fetchAppStateData(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(VornTest::readFile(path + QStringLiteral(".unreadable")), QByteArray("VNPA\x01garbage"));
}

TEST_F(WindowRestore, ASavedFrameComesBackInsideTheScreen)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRectF visible = screen->availableGeometry();
    const QRectF inside(visible.x() + 10, visible.y() + 10, 300, 200);
    EXPECT_EQ(WindowStateStore::frameOnScreen(inside), inside);
    const QRectF away(visible.right() + 5000, visible.bottom() + 5000, 300, 200);
    const QRectF moved = WindowStateStore::frameOnScreen(away);
    EXPECT_TRUE(visible.contains(moved));
    EXPECT_EQ(moved.size(), away.size());
    const QRectF huge(-90000, -90000, visible.width() * 3, visible.height() * 3);
    EXPECT_TRUE(visible.contains(WindowStateStore::frameOnScreen(huge)));
    // Saved on a larger screen (or at a smaller scale): it comes back no larger than this one.
    const QRectF larger(visible.x() + 40, visible.y() + 30, visible.width() + 300, visible.height() + 200);
    const QRectF fitted = WindowStateStore::frameOnScreen(larger);
    EXPECT_TRUE(visible.contains(fitted));
    EXPECT_EQ(fitted.size(), visible.size());
}

TEST_F(WindowRestore, ViewStatesLiveFor365LaunchesWithoutBeingStoredAgain)
{
    const QUrl kept = QUrl::fromLocalFile(home + QStringLiteral("/kept.md"));
    const QUrl refreshed = QUrl::fromLocalFile(home + QStringLiteral("/refreshed.md"));
    KPLTextViewStateData state(QRectF(0, 40, 300, 200), TextRange{5, 2}, TextRange{0, 80});
    app.addTextViewStateData(kept, state);
    ASSERT_TRUE(app.saveTextViewStateDataToDisk());
    const QString path = app.applicationSupportURL().toLocalFile() + QStringLiteral("/textViewStateData.data");
    EXPECT_EQ(Archive::kindOf(VornTest::readFile(path)), Archive::Kind::Keyed);

    // Each launch reads the file (ageing it) and writes it again at quit.
    auto launch = [&] {
        AppDelegate next;
        next.readTextViewStateDataFromDisk();
        next.addTextViewStateData(refreshed, state); // shown again at every launch
        EXPECT_TRUE(next.saveTextViewStateDataToDisk());
        return next.getTextViewStateByURL(kept);
    };
    for (int i = 1; i <= 365; ++i) {
        const std::optional<KPLTextViewStateData> aged = launch();
        ASSERT_TRUE(aged.has_value()) << "launch " << i;
        ASSERT_EQ(aged->activeNumber, i);
    }
    EXPECT_EQ(launch(), std::nullopt);

    AppDelegate last;
    last.readTextViewStateDataFromDisk();
    const std::optional<KPLTextViewStateData> fresh = last.getTextViewStateByURL(refreshed);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->activeNumber, 1);
    EXPECT_EQ(fresh->selectedRange, state.selectedRange);
    EXPECT_EQ(fresh->visibleRect, state.visibleRect);
}

} // namespace
