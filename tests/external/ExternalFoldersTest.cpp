// The external folders of a run on their own: the list and its watcher made once, when the
// support folder exists; the sidebar's top items only ever appended; the list saved when it
// was made.
#include "external/core/ExternalFolders.h"

#include "external/core/KPLDirWatchingController.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalSourceItemManager.h"

#include "tests/external/ExternalTestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>

namespace {

class ExternalFoldersTest : public ::testing::Test
{
protected:
    QString folder(const QString &name)
    {
        const QString path = temp.path() + QStringLiteral("/folders/") + name;
        EXPECT_TRUE(ExternalTest::makeFolder(path));
        return path;
    }
    KPLExternalSourceItemPtr add(const QString &path)
    {
        auto item = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(path));
        folders.externalSourceItemManager()->addItem(item);
        return item;
    }
    QStringList topFolders() const
    {
        QStringList names;
        for (const auto &item : const_cast<ExternalFolders &>(folders).externalTreeData().first()->children()) {
            const auto node = KPLExternalCategoryItem::fromItem(item);
            names << QStringLiteral("%1 %2").arg(node->name()).arg(node->sortNumber());
        }
        return names;
    }

    QTemporaryDir temp;
    QUrl support; // empty: the folder can't be made
    ExternalFolders folders{[this] { return support; }};
};

TEST_F(ExternalFoldersTest, TheListAndItsWatcherAreMadeOnceWhenTheSupportFolderExists)
{
    folders.setWatchTiming(0.0, 0.1);
    EXPECT_EQ(folders.externalSourceItemManager(), nullptr);
    EXPECT_EQ(folders.watchingController(), nullptr);

    support = QUrl::fromLocalFile(temp.path());
    KPLExternalSourceItemManager *list = folders.externalSourceItemManager();
    ASSERT_NE(list, nullptr) << "retried at the next use";
    KPLDirWatchingController *watcher = folders.watchingController();
    ASSERT_NE(watcher, nullptr) << "the list's first use makes the watcher";
    folders.setupExternalSourceWatching();
    EXPECT_EQ(folders.externalSourceItemManager(), list);
    EXPECT_EQ(folders.watchingController(), watcher);

    const QString one = folder(QStringLiteral("One"));
    add(one);
    EXPECT_EQ(watcher->eventListenerPaths(), QStringList{one}) << "a changed list repoints the watcher";
}

TEST_F(ExternalFoldersTest, TopItemsAreAppendedForNewFoldersAndNeverRemoved)
{
    support = QUrl::fromLocalFile(temp.path());
    folders.fetchExternalTreeDataWithCompletion({});
    ASSERT_EQ(folders.externalTreeData().size(), 1);
    EXPECT_TRUE(topFolders().isEmpty()) << "an empty list gives a group without children";

    const KPLExternalSourceItemPtr one = add(folder(QStringLiteral("One")));
    add(folder(QStringLiteral("Two")));
    folders.updateExternalTreeDataTopItems();
    EXPECT_EQ(topFolders(), (QStringList{"One 4", "Two 5"}));

    folders.externalSourceItemManager()->removeItem(one);
    add(folder(QStringLiteral("Three")));
    folders.updateExternalTreeDataTopItems();
    folders.fetchExternalTreeDataWithCompletion({});
    EXPECT_EQ(topFolders(), (QStringList{"One 4", "Two 5", "Three 6"}))
        << "a folder gone from the list stays until the sidebar takes it out";
}

TEST_F(ExternalFoldersTest, SavingWritesTheListOnlyWhenItWasMade)
{
    support = QUrl::fromLocalFile(temp.path());
    const QString file = temp.path() + QLatin1Char('/') + KPLExternalSourceItemManager::fileName();
    folders.saveExternalSourceItems();
    EXPECT_FALSE(QFileInfo::exists(file)) << "nothing made, nothing written";

    const QString one = folder(QStringLiteral("One"));
    add(one);
    folders.saveExternalSourceItems();
    ASSERT_TRUE(QFileInfo::exists(file));
    KPLExternalSourceItemManager reread(temp.path());
    ASSERT_EQ(reread.items().size(), 1);
    EXPECT_EQ(reread.items().first()->realURL(), QUrl::fromLocalFile(one));
}

} // namespace
