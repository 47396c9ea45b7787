#include "app/AppDelegate.h"
#include "app/KPLLibraryRecentDocumentManager.h"

#include "tests/support/TestSupport.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QList<qint64> ids(KPLLibraryRecentDocumentManager &recent)
{
    QList<qint64> out;
    for (const QVariantMap &e : recent.items()) {
        out << e.value("uuid").toLongLong();
    }
    return out;
}

} // namespace

TEST(LibraryRecentDocumentManager, KeepsTheLatest350NewestFirstAndEachDocumentOnce)
{
    QTemporaryDir tmp;
    KPLLibraryRecentDocumentManager recent(tmp.path());
    for (qint64 id = 1; id <= 351; ++id) {
        recent.addItem(KPLLibraryRecentDocumentManager::entry(id));
    }
    QList<qint64> got = ids(recent);
    ASSERT_EQ(got.size(), 350);
    EXPECT_EQ(got.first(), 351);
    EXPECT_EQ(got.last(), 2) << "the first one opened is gone";

    recent.addItem(KPLLibraryRecentDocumentManager::entry(100));
    got = ids(recent);
    EXPECT_EQ(got.size(), 350);
    EXPECT_EQ(got.first(), 100);
    EXPECT_EQ(got.count(100), 1);

    // Equality is by library name and id: another library's entry of the same id is its own.
    recent.addItem(KPLLibraryRecentDocumentManager::entry(100, "other"));
    EXPECT_EQ(ids(recent).count(100), 2);
    recent.removeItem(KPLLibraryRecentDocumentManager::entry(100, "other"));
    EXPECT_EQ(ids(recent).count(100), 1);

    ASSERT_TRUE(recent.saveItemsReportingResult());
    KPLLibraryRecentDocumentManager nextRun(tmp.path());
    EXPECT_EQ(ids(nextRun), ids(recent));
    const QVariantMap first = nextRun.items().first();
    EXPECT_EQ(first.value("libName").toString(), "");
    EXPECT_EQ(first.value("uuid").typeId(), QMetaType::LongLong);
    const auto root = Archive::keyedRootObject(VornTest::readFile(tmp.filePath(KPLLibraryRecentDocumentManager::fileName())));
    ASSERT_TRUE(root) << "the file is a keyed archive of ours";
    EXPECT_EQ(root->toList().size(), recent.items().size());
}

TEST(LibraryRecentDocumentManager, ChangesAreAnnouncedAndWrittenOnlyWhenMarked)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(KPLLibraryRecentDocumentManager::fileName());
    KPLLibraryRecentDocumentManager recent(tmp.path());
    int posted = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryRecentDocumentManagerItemsDidChanged, &recent,
                                                    [&](const Notification &) { ++posted; });
    recent.saveItems();
    EXPECT_FALSE(QFile::exists(file)) << "nothing changed, nothing written";
    recent.removeItem(KPLLibraryRecentDocumentManager::entry(42));
    EXPECT_EQ(posted, 1) << "removing an entry that is not listed still counts as a change";
    EXPECT_TRUE(recent.isHaveUnsaveChange());
    recent.addItem(KPLLibraryRecentDocumentManager::entry(7));
    EXPECT_EQ(posted, 2);
    recent.saveItems();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(recent.isHaveUnsaveChange());

    // Without a folder the list lives in memory only.
    KPLLibraryRecentDocumentManager memoryOnly{QString()};
    memoryOnly.addItem(KPLLibraryRecentDocumentManager::entry(1));
    EXPECT_TRUE(memoryOnly.saveItemsReportingResult());
    EXPECT_EQ(memoryOnly.items().size(), 1);
}

TEST(LibraryRecentDocumentManager, AFailedWriteKeepsTheChangeForTheNextSave)
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("support");
    KPLLibraryRecentDocumentManager recent(dir); // the folder does not exist yet
    recent.addItem(KPLLibraryRecentDocumentManager::entry(5));
    ASSERT_TRUE(VornTest::writeFile(dir, "a file where the folder should be"));
    EXPECT_FALSE(recent.saveItemsReportingResult());
    EXPECT_TRUE(recent.isHaveUnsaveChange());
    ASSERT_TRUE(QFile::remove(dir));
    ASSERT_TRUE(QDir().mkpath(dir));
    EXPECT_TRUE(recent.saveItemsReportingResult()) << "the next save writes without a new change";
    KPLLibraryRecentDocumentManager nextRun(dir);
    EXPECT_EQ(ids(nextRun), QList<qint64>{5});
}

TEST(LibraryRecentDocumentManager, AnUnreadableFileGivesAnEmptyListAndIsKeptAside)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(KPLLibraryRecentDocumentManager::fileName());
    const QByteArray notAList = Archive::keyedDataWithRootObject(QVariantMap{{"uuid", 1}});
    const QByteArray wrongVersion = [] {
        QByteArray a = Archive::keyedDataWithRootObject(QVariantList{});
        a[4] = char(99);
        return a;
    }();
    for (const QByteArray &bytes : {QByteArray("other bytes"), notAList, wrongVersion}) {
        ASSERT_TRUE(VornTest::writeFile(file, bytes));
        QFile::remove(file + ".unreadable");
        KPLLibraryRecentDocumentManager recent(tmp.path());
        EXPECT_TRUE(recent.items().isEmpty());
        recent.addItem(KPLLibraryRecentDocumentManager::entry(9));
        ASSERT_TRUE(recent.saveItemsReportingResult());
        EXPECT_EQ(VornTest::readFile(file + ".unreadable"), bytes);
        KPLLibraryRecentDocumentManager nextRun(tmp.path());
        EXPECT_EQ(ids(nextRun), QList<qint64>{9});
    }
}

TEST(LibraryRecentDocumentManager, TheApplicationMakesOneListInItsSupportFolderAndSavesItOnResigningActive)
{
    AppDelegate app;
    KPLLibraryRecentDocumentManagerInterface *recent = app.libraryRecentDocumentManager();
    ASSERT_TRUE(recent);
    EXPECT_EQ(app.libraryRecentDocumentManager(), recent);
    recent->addItem(KPLLibraryRecentDocumentManager::entry(77));
    app.applicationDidResignActive();
    const QString file =
        QDir(app.applicationSupportURL().toLocalFile()).filePath(KPLLibraryRecentDocumentManager::fileName());
    EXPECT_TRUE(QFile::exists(file));
}
