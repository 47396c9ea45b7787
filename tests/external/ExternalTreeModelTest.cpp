#include "external/KPLExternalTreeModel.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPersistentModelIndex>
#include <QTemporaryDir>

namespace {

// A folder "top" with two sub-folders (z holding a file, y empty) and three files whose
// modification times are b < c < a.
class ExternalTreeModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = dir.filePath("top");
        ASSERT_TRUE(QDir().mkpath(top + "/z") && QDir().mkpath(top + "/y"));
        ASSERT_TRUE(VornTest::writeFile(top + "/z/inner.md", "x"));
        const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);
        for (const auto &[name, offset] : {std::pair{"b.md", 1}, std::pair{"a.md", 3}, std::pair{"c.md", 2}}) {
            const QString path = top + "/" + name;
            ASSERT_TRUE(VornTest::writeFile(path, "x"));
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(base.addSecs(offset), QFileDevice::FileModificationTime));
        }
        node = KPLExternalCategoryItem::initWithFullPath(top);
        model.setContentSource([this] { return KPLTreeItemList{node}; });
    }

    QStringList names(const QModelIndex &parent)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(parent); ++row) {
            out << model.index(row, 0, parent).data().toString();
        }
        return out;
    }

    QModelIndex topIndex()
    {
        const QModelIndex index = model.index(0, 0);
        if (model.canFetchMore(index)) {
            model.fetchMore(index);
        }
        return index;
    }

    QTemporaryDir dir;
    QString top;
    KPLExternalCategoryItemPtr node;
    KPLExternalTreeModel model;
};

} // namespace

TEST_F(ExternalTreeModel, FoldersAreReadOnlyWhenShownAndAnsweredByAPeekBefore)
{
    const QModelIndex index = model.index(0, 0);
    EXPECT_FALSE(model.isFetched(index));
    EXPECT_TRUE(model.hasChildren(index));
    EXPECT_EQ(model.rowCount(index), 0);
    model.fetchMore(index);
    const QModelIndex z = model.indexOfPath(top + "/z");
    const QModelIndex y = model.indexOfPath(top + "/y");
    ASSERT_TRUE(z.isValid() && y.isValid());
    EXPECT_FALSE(model.isFetched(z));
    EXPECT_TRUE(model.hasChildren(z));
    EXPECT_FALSE(model.hasChildren(y));
    EXPECT_FALSE(model.hasChildren(model.indexOfPath(top + "/a.md")));
}

TEST_F(ExternalTreeModel, FoldersComeFirstByNameUnderEveryOrder)
{
    const QModelIndex index = topIndex();
    const struct {
        qint64 sort;
        QStringList expected;
    } cases[] = {
        {3, {"y", "z", "a.md", "b.md", "c.md"}},
        {4, {"y", "z", "c.md", "b.md", "a.md"}},
        {5, {"y", "z", "a.md", "c.md", "b.md"}},
        {6, {"y", "z", "b.md", "c.md", "a.md"}},
    };
    for (const auto &c : cases) {
        model.setSortType(c.sort);
        EXPECT_EQ(names(index), c.expected) << c.sort;
    }
    model.setSortType(1);
    const QStringList newestFirst = names(index);
    model.setSortType(0);
    EXPECT_EQ(names(index), newestFirst);
    EXPECT_EQ(newestFirst.mid(0, 2), (QStringList{"y", "z"}));
}

TEST_F(ExternalTreeModel, RefreshingInsertsAndRemovesRowsKeepingTheirIndexes)
{
    model.setSortType(3);
    const QModelIndex index = topIndex();
    const QPersistentModelIndex c(model.indexOfPath(top + "/c.md"));
    const QPersistentModelIndex z(model.indexOfPath(top + "/z"));
    int resets = 0, inserted = 0, removed = 0;
    QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++removed; });

    ASSERT_TRUE(VornTest::writeFile(top + "/0.md", "new"));
    ASSERT_TRUE(QFile::remove(top + "/b.md"));
    node->reloadChildren();
    model.rearrangeObjects();

    EXPECT_EQ(names(index), (QStringList{"y", "z", "0.md", "a.md", "c.md"}));
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(removed, 1);
    ASSERT_TRUE(c.isValid());
    EXPECT_EQ(c.data(KPLExternalTreeModel::kFullPathRole).toString(), top + "/c.md");
    EXPECT_EQ(c.row(), 4);
    EXPECT_EQ(QModelIndex(z), model.indexOfPath(top + "/z"));
}
