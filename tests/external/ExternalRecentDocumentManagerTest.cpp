#include "external/core/KPLExternalRecentDocumentManager.h"

#include "tests/external/ExternalTestSupport.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

TEST(ExternalRecentDocumentManager, KeepsTheLast150PathsInOrderOfLastOpening)
{
    QTemporaryDir tmp;
    KPLExternalRecentDocumentManager recent(tmp.path());
    for (int i = 0; i <= 150; ++i) {
        recent.addItem(QStringLiteral("/docs/%1.md").arg(i));
    }
    ASSERT_EQ(recent.items().size(), 150);
    EXPECT_EQ(recent.items().first(), "/docs/1.md") << "the oldest went";
    recent.addItem(QStringLiteral("/docs/5.md"));
    EXPECT_EQ(recent.items().size(), 150) << "opening a listed document again drops nothing";
    EXPECT_EQ(recent.items().last(), "/docs/5.md");
    EXPECT_EQ(recent.items().count("/docs/5.md"), 1);
    recent.addItem(QStringLiteral("/docs/new.md"));
    EXPECT_EQ(recent.items().first(), "/docs/2.md");

    ASSERT_TRUE(recent.saveItemsReportingResult());
    KPLExternalRecentDocumentManager again(tmp.path());
    EXPECT_EQ(again.items(), recent.items());
}

TEST(ExternalRecentDocumentManager, ChangesAreMarkedAndAnnouncedAndOnlyChangesAreWritten)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(KPLExternalRecentDocumentManager::fileName());
    KPLExternalRecentDocumentManager recent(tmp.path());
    int posted = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLExternalRecentDocumentManagerItemsDidChanged, &recent,
                                                    [&](const Notification &) { ++posted; });
    recent.saveItems();
    EXPECT_FALSE(QFile::exists(file));
    recent.removeItem(QStringLiteral("/not/listed.md"));
    EXPECT_EQ(posted, 1);
    EXPECT_TRUE(recent.isHaveUnsaveChange());
    recent.saveItems();
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(recent.isHaveUnsaveChange());

    // An unreadable list starts empty and is kept aside when the next change is saved.
    ASSERT_TRUE(VornTest::writeFile(file, "garbage"));
    KPLExternalRecentDocumentManager damaged(tmp.path());
    EXPECT_TRUE(damaged.items().isEmpty());
    damaged.addItem(QStringLiteral("/a.md"));
    EXPECT_TRUE(damaged.saveItemsReportingResult());
    EXPECT_EQ(VornTest::readFile(file + ".unreadable"), "garbage");
}
