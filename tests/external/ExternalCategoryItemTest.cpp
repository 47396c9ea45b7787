#include "external/core/KPLExternalCategoryItem.h"

#include "tests/external/ExternalTestSupport.h"
#include "librarydb/KPLLibraryTypes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

QStringList describe(KPLExternalCategoryItem &node)
{
    QStringList out;
    for (const auto &child : node.children()) {
        const auto n = KPLExternalCategoryItem::fromItem(child);
        out.append(QStringLiteral("%1 %2 %3").arg(n->name()).arg(n->catType()).arg(n->sortNumber()));
    }
    return out;
}

KPLExternalCategoryItemPtr childNamed(KPLExternalCategoryItem &node, const QString &name)
{
    for (const auto &child : node.children()) {
        if (child->name() == name) {
            return KPLExternalCategoryItem::fromItem(child);
        }
    }
    return nullptr;
}

int countCoded(const QVariantMap &coded)
{
    int n = 1;
    for (const QVariant &child : coded.value("children").toList()) {
        n += countCoded(child.toMap());
    }
    return n;
}

} // namespace

TEST(ExternalCategoryItem, AScanListsFoldersAndFilesByCodeUnitOrderWithoutHiddenEntries)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    for (const char *f : {"b", "A", "10", "9", ".hidden-folder"}) {
        ASSERT_TRUE(ExternalTest::makeFolder(root + "/" + f));
    }
    for (const char *f : {"a.md", "B.png", ".hidden.md", "é.md"}) {
        ASSERT_TRUE(VornTest::writeFile(root + "/" + f, "x"));
    }
    ASSERT_TRUE(QFile::link(root + "/A", root + "/link-to-A"));
    ASSERT_TRUE(QFile::link(root + "/gone", root + "/broken"));

    const auto node = KPLExternalCategoryItem::initWithFullPath(root);
    EXPECT_EQ(describe(*node), QStringList({"10 13 1", "9 13 2", "A 13 3", "B.png 50 99999999", "a.md 50 99999999",
                                            "b 13 4", "link-to-A 13 5", "é.md 50 99999999"}));
    const auto file = childNamed(*node, "a.md");
    EXPECT_TRUE(file->creationDate().isValid());
    EXPECT_TRUE(file->modificationDate().isValid());
    EXPECT_FALSE(childNamed(*node, "A")->modificationDate().isValid()) << "folders carry no dates";
    EXPECT_EQ(file->fullPath(), root + "/a.md");
    EXPECT_EQ(file->rootSource(), nullptr);
}

TEST(ExternalCategoryItem, EmptyFoldersAndFoldersOfHiddenEntriesAreLeaves)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(ExternalTest::makeFolder(tmp.path() + "/empty"));
    ASSERT_TRUE(VornTest::writeFile(tmp.path() + "/hidden-only/.VornMetaData/setting.json", "{}"));
    ASSERT_TRUE(VornTest::writeFile(tmp.path() + "/file.md", "x"));
    for (const char *name : {"empty", "hidden-only", "file.md", "missing"}) {
        EXPECT_TRUE(KPLExternalCategoryItem::initWithFullPath(tmp.path() + "/" + name)->isLeaf()) << name;
    }
    auto relative = KPLExternalCategoryItem::initWithFullPath(QStringLiteral("."));
    EXPECT_TRUE(relative->isLeaf()) << "only absolute paths are read";
}

TEST(ExternalCategoryItem, ReloadingKeepsTheNodesThatStillExist)
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    ASSERT_TRUE(ExternalTest::makeFolder(root + "/sub/inner"));
    for (const char *f : {"a.md", "b.md", "c.md"}) {
        ASSERT_TRUE(VornTest::writeFile(root + "/" + f, "x"));
    }
    const auto node = KPLExternalCategoryItem::initWithFullPath(root);
    const KPLTreeItemList before = node->children();
    const auto sub = childNamed(*node, "sub");
    sub->children(); // expanded: its children are loaded
    const QDateTime bDate = childNamed(*node, "b.md")->modificationDate();

    QThread::msleep(20);
    ASSERT_TRUE(VornTest::writeFile(root + "/b.md", "edited"));
    ASSERT_TRUE(QFile::rename(root + "/a.md", root + "/z-renamed.md"));
    node->reloadChildren();
    const KPLTreeItemList &after = node->children();
    ASSERT_EQ(after.size(), 4);
    EXPECT_EQ(after[0], before[1]); // b.md
    EXPECT_EQ(after[1], before[2]); // c.md
    EXPECT_EQ(after[2], before[3]); // sub
    EXPECT_EQ(after.last()->name(), "z-renamed.md") << "new entries come last";
    EXPECT_EQ(childNamed(*node, "b.md")->modificationDate(), bDate) << "kept nodes keep their first dates";
    EXPECT_EQ(sub->children().size(), 1) << "and their loaded children";

    // A folder whose children were never asked for stays unread.
    const auto fresh = KPLExternalCategoryItem::initWithFullPath(root);
    fresh->reloadChildren();
    ASSERT_TRUE(VornTest::writeFile(root + "/late.md", "x"));
    EXPECT_EQ(fresh->children().size(), 5);
}

TEST(ExternalCategoryItem, EncodingTheWholeTreeEndsAtLinksToAncestors)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/root";
    ASSERT_TRUE(ExternalTest::makeFolder(root + "/a/b"));
    ASSERT_TRUE(VornTest::writeFile(root + "/a/b/doc.md", "x"));
    ASSERT_TRUE(QFile::link(root, root + "/a/b/up"));        // to an ancestor
    ASSERT_TRUE(QFile::link(tmp.path(), root + "/parent"));  // to the parent of the root

    const auto node = KPLExternalCategoryItem::initWithFullPath(root);
    const QVariantMap coded = node->encodeWithCoder();
    // root, a, b, doc.md, up (no children), parent, parent/root (no children)
    EXPECT_EQ(countCoded(coded), 7);
    EXPECT_EQ(coded.keys(), QStringList({"catType", "children", "creationDate", "fullPath", "isLeaf", "modificationDate",
                                         "name", "rootSource", "sortNumber"}));

    // Decoding gives nodes of this class with the same paths, kinds and numbers.
    KPLExternalCategoryItem decoded;
    decoded.initWithCoder(coded);
    EXPECT_EQ(decoded.fullPath(), root);
    const auto a = childNamed(decoded, "a");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->sortNumber(), 1);
    const auto b = childNamed(*a, "b");
    ASSERT_TRUE(b);
    const auto doc = childNamed(*b, "doc.md");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->catType(), KPLCatTypeFile);
    EXPECT_TRUE(doc->modificationDate().isValid());
}

TEST(ExternalCategoryItem, ATopFolderShowsItsFolderNameAndKeepsItsFolderItemThroughCopiesAndCoding)
{
    QTemporaryDir tmp;
    const QString folder = tmp.path() + "/Notes.d";
    ASSERT_TRUE(ExternalTest::makeFolder(folder));
    auto source = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(folder));
    const auto top = KPLExternalCategoryItem::initWithRootSource(source);
    EXPECT_EQ(top->catType(), KPLCatTypeGeneral);
    EXPECT_EQ(top->fullPath(), folder);
    EXPECT_EQ(top->name(), "Notes");
    source->settingData()->setName(QStringLiteral("Renamed"));
    EXPECT_EQ(top->name(), "Renamed");
    EXPECT_EQ(top->rootSource(), source.get());

    const auto copy = KPLExternalCategoryItem::fromItem(top->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->rootSource(), source.get()) << "a copy shares the folder item";
    EXPECT_TRUE(copy->isEqual(top.get()));

    KPLExternalCategoryItem decoded;
    decoded.initWithCoder(top->encodeWithCoder());
    ASSERT_NE(decoded.rootSource(), nullptr);
    EXPECT_EQ(decoded.rootSource()->realURL(), source->realURL());

    source.reset();
    EXPECT_EQ(top->rootSource(), nullptr) << "the node does not keep the folder item alive";
    EXPECT_EQ(top->name(), "Renamed");
}
