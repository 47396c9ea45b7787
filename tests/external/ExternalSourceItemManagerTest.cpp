#include "external/core/KPLExternalSourceItemManager.h"

#include "tests/external/ExternalTestSupport.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

class ExternalSourceItemManager : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dataDir = tmp.filePath("support");
        ASSERT_TRUE(ExternalTest::makeFolder(dataDir));
    }

    QString folder(const QString &name)
    {
        const QString path = tmp.filePath(name);
        EXPECT_TRUE(ExternalTest::makeFolder(path));
        return path;
    }

    static KPLExternalSourceItemPtr item(const QString &path)
    {
        return std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(path));
    }

    // Records the change notifications of `list`.
    void observe(KPLExternalSourceItemManager &list)
    {
        NotificationCenter::defaultCenter().addObserver(&observer, kKPLExternalSourceItemManagerItemsDidChanged, &list,
                                                        [this](const Notification &n) { posted.append(n.userInfo); });
    }

    static QStringList paths(KPLExternalSourceItemManager &list)
    {
        QStringList out;
        for (const auto &i : list.items()) {
            out.append(i->realPath());
        }
        return out;
    }

    QString listFile() const { return dataDir + "/externalSourceItems.data"; }

    QTemporaryDir tmp;
    QString dataDir;
    QObject observer;
    QList<QVariantMap> posted;
};

} // namespace

TEST_F(ExternalSourceItemManager, AddingClampsTheIndexAndEveryChangeIsAnnounced)
{
    KPLExternalSourceItemManager list(dataDir);
    observe(list);
    const auto a = item(folder("A"));
    const auto b = item(folder("B"));
    list.addItem(a);
    list.addItem(b, 9);
    EXPECT_TRUE(list.isHaveUnsaveChange());
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[1], (QVariantMap{{"type", "add"}, {"items", QStringList{b->realPath()}}, {"atIndex", quint64(1)}}));

    const auto stranger = item(folder("C"));
    list.removeItem(stranger);
    EXPECT_EQ(posted.last(), (QVariantMap{{"type", "remove"}, {"items", QStringList{stranger->realPath()}}}))
        << "removing a folder that is not listed is still announced";
    EXPECT_EQ(list.items().size(), 2);
    list.removeItem(a);
    EXPECT_EQ(paths(list), QStringList{b->realPath()});
}

TEST_F(ExternalSourceItemManager, MovingCountsTheTargetInTheListBeforeTheMove)
{
    const struct {
        const char *moved;
        quint64 to;
        const char *order;
        quint64 moveTo;
    } cases[] = {{"A", 3, "BCAD", 2}, {"D", 0, "DABC", 0}, {"B", 99, "ACDB", 3}, {"C", 2, "ABCD", 2}};
    for (const auto &c : cases) {
        KPLExternalSourceItemManager list(QString{});
        QHash<QString, KPLExternalSourceItemPtr> byName;
        for (const char *name : {"A", "B", "C", "D"}) {
            byName.insert(name, item("/" + QString(name)));
            list.addItem(byName[name]);
        }
        observe(list);
        posted.clear();
        list.moveItem(byName[c.moved], c.to);
        QString order;
        for (const auto &i : list.items()) {
            order += i->realPath().mid(1);
        }
        EXPECT_EQ(order, c.order) << c.moved << " to " << c.to;
        ASSERT_EQ(posted.size(), 1);
        EXPECT_EQ(posted[0].value("moveTo").toULongLong(), c.moveTo);
        EXPECT_EQ(posted[0].value("type"), "move");
        NotificationCenter::defaultCenter().removeObserver(&observer);
    }
    KPLExternalSourceItemManager list(QString{});
    observe(list);
    posted.clear();
    list.moveItem(item("/X"), 0);
    EXPECT_TRUE(posted.isEmpty()) << "moving a folder that is not listed does nothing";
    EXPECT_FALSE(list.isHaveUnsaveChange());
}

TEST_F(ExternalSourceItemManager, TheListComesBackInOrderAndSavingWithoutAChangeWritesNothing)
{
    const QString a = folder("A");
    const QString b = folder("B");
    {
        KPLExternalSourceItemManager list(dataDir);
        EXPECT_TRUE(list.items().isEmpty());
        EXPECT_TRUE(list.saveItems());
        EXPECT_FALSE(QFile::exists(listFile())) << "no change, no file";
        list.addItem(item(b));
        list.addItem(item(a), 0);
        ASSERT_TRUE(list.saveItems());
        EXPECT_FALSE(list.isHaveUnsaveChange());
    }
    KPLExternalSourceItemManager again(dataDir);
    EXPECT_EQ(paths(again), QStringList({a, b}));
    EXPECT_FALSE(again.isHaveUnsaveChange());
    ASSERT_TRUE(QFile::remove(listFile()));
    EXPECT_TRUE(again.saveItems());
    EXPECT_FALSE(QFile::exists(listFile()));
}

TEST_F(ExternalSourceItemManager, AFolderThatCanNotBeFoundStaysInTheFileUntilItIsBack)
{
    const QString a = folder("A");
    const QString b = folder("B");
    const QString c = folder("C");
    {
        KPLExternalSourceItemManager list(dataDir);
        for (const QString &p : {a, b, c}) {
            list.addItem(item(p));
        }
        ASSERT_TRUE(list.saveItems());
    }
    ASSERT_TRUE(QDir(b).removeRecursively()); // a disk not plugged in
    {
        KPLExternalSourceItemManager list(dataDir);
        EXPECT_EQ(paths(list), QStringList({a, c}));
        EXPECT_FALSE(list.isHaveUnsaveChange()) << "loading changes nothing";
        list.removeItem(list.items().first()); // some other change is saved
        ASSERT_TRUE(list.saveItems());
    }
    {
        KPLExternalSourceItemManager list(dataDir);
        EXPECT_EQ(paths(list), QStringList({c}));
        EXPECT_EQ(list.unlistedEntries().size(), 1);
    }
    ASSERT_TRUE(ExternalTest::makeFolder(b));
    KPLExternalSourceItemManager list(dataDir);
    EXPECT_EQ(paths(list), QStringList({c, b})) << "listed again, after the others";

    // Listing it again by hand does not write it twice.
    ASSERT_TRUE(QDir(b).removeRecursively());
    KPLExternalSourceItemManager readd(dataDir);
    EXPECT_EQ(readd.items().size(), 1);
    ASSERT_TRUE(ExternalTest::makeFolder(b));
    readd.addItem(item(b));
    ASSERT_TRUE(readd.saveItems());
    const std::optional<QVariant> root = Archive::keyedRootObject(*Archive::readFile(listFile()));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->toList().size(), 2);
}

TEST_F(ExternalSourceItemManager, RearrangingDropsFoldersThatAreGoneWithOneAnnouncement)
{
    const QString a = folder("A");
    const QString b = folder("B");
    const QString c = folder("C");
    KPLExternalSourceItemManager list(dataDir);
    for (const QString &p : {a, b, c}) {
        list.addItem(item(p));
    }
    ASSERT_TRUE(list.saveItems());
    observe(list);
    list.rearrangeItems();
    EXPECT_TRUE(posted.isEmpty());
    EXPECT_FALSE(list.isHaveUnsaveChange());

    ASSERT_TRUE(QDir(a).removeRecursively());
    ASSERT_TRUE(QDir(c).removeRecursively());
    list.rearrangeItems();
    EXPECT_EQ(paths(list), QStringList{b});
    ASSERT_EQ(posted.size(), 1);
    EXPECT_EQ(posted[0], (QVariantMap{{"type", "remove"}, {"items", QStringList({a, c})}}));
    ASSERT_TRUE(list.saveItems());
    ASSERT_TRUE(ExternalTest::makeFolder(c));
    KPLExternalSourceItemManager later(dataDir);
    EXPECT_EQ(paths(later), QStringList({b, c}));
}

TEST_F(ExternalSourceItemManager, AnUnreadableFileGivesAnEmptyListAndIsKeptAside)
{
    ASSERT_TRUE(VornTest::writeFile(listFile(), "not an archive"));
    KPLExternalSourceItemManager list(dataDir);
    EXPECT_TRUE(list.items().isEmpty());
    list.addItem(item(folder("A")));
    ASSERT_TRUE(list.saveItems());
    EXPECT_EQ(VornTest::readFile(listFile() + ".unreadable"), "not an archive");
    KPLExternalSourceItemManager again(dataDir);
    EXPECT_EQ(again.items().size(), 1);

    // A list file that holds no list counts as unreadable too; an entry without a bookmark is
    // dropped.
    ASSERT_TRUE(Archive::writeFile(listFile(), Archive::keyedDataWithRootObject(QVariantMap{{"x", 1}})));
    EXPECT_TRUE(KPLExternalSourceItemManager(dataDir).items().isEmpty());
    const QVariantList entries{QVariantMap{{"realURL", QUrl::fromLocalFile(folder("B"))}}, QString("junk")};
    ASSERT_TRUE(Archive::writeFile(listFile(), Archive::keyedDataWithRootObject(entries)));
    EXPECT_TRUE(KPLExternalSourceItemManager(dataDir).items().isEmpty());
}

TEST_F(ExternalSourceItemManager, AFailedSaveKeepsTheChangeForTheNextOne)
{
    KPLExternalSourceItemManager list(dataDir);
    list.addItem(item(folder("A")));
    ASSERT_TRUE(ExternalTest::makeFolder(listFile())); // nothing can be written there
    EXPECT_FALSE(list.saveItems());
    EXPECT_TRUE(list.isHaveUnsaveChange());
    ASSERT_TRUE(QDir(listFile()).removeRecursively());
    EXPECT_TRUE(list.saveItems());
    EXPECT_FALSE(list.isHaveUnsaveChange());
    EXPECT_EQ(KPLExternalSourceItemManager(dataDir).items().size(), 1);
}

TEST_F(ExternalSourceItemManager, ItemsCodeTheirUrlAndBookmarkAndReadTheirFolderName)
{
    const QString a = folder("Blog.archive");
    const auto original = item(a);
    EXPECT_EQ(original->bookmarkData(), a.toUtf8());
    EXPECT_EQ(original->name(), "Blog");
    const QVariantMap coded = original->encodeWithCoder();
    EXPECT_EQ(coded.keys(), QStringList({"bookmarkData", "realURL"}));
    const auto decoded = KPLExternalSourceItem::itemWithCoder(coded);
    EXPECT_EQ(decoded->realURL(), original->realURL());
    EXPECT_EQ(decoded->bookmarkData(), original->bookmarkData());
    const auto copy = original->copy();
    EXPECT_NE(copy->settingData(), original->settingData()) << "a copy reads its settings anew";
    EXPECT_EQ(copy->name(), "Blog");
}
