// Markdown export of a category tree: each sub-category's folder stays inside the chosen folder.
#include "library/KPLTreeViewController.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

TEST(TreeExportFolder, categoryNamesBecomeFoldersInsideTheChosenOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString f = dir.filePath(QStringLiteral("F"));
    const struct {
        QString name;
        QString folder; // relative to F
    } cases[] = {
        {QStringLiteral("A"), QStringLiteral("A")},
        {QStringLiteral("Notes 2024"), QStringLiteral("Notes 2024")},
        {QStringLiteral("../x"), QStringLiteral("..-x")},
        {QStringLiteral("a/b/c"), QStringLiteral("a-b-c")},
        {QStringLiteral("/"), QStringLiteral("-")},
        {QStringLiteral(".."), QStringLiteral("42")},
        {QStringLiteral("."), QStringLiteral("42")},
        {QString(), QStringLiteral("42")},
        {QStringLiteral(".hidden"), QStringLiteral(".hidden")},
    };
    for (const auto &c : cases) {
        const QString path = KPLTreeViewController::exportFolderForCategory(f, c.name, 42);
        EXPECT_EQ(path, QDir(f).filePath(c.folder)) << qPrintable(c.name);
        ASSERT_TRUE(KPLTreeViewController::createURLIfNotExist(path)) << qPrintable(c.name);
        const QString made = QFileInfo(path).canonicalFilePath();
        EXPECT_EQ(QFileInfo(made).dir().canonicalPath(), QFileInfo(f).canonicalFilePath()) << qPrintable(c.name);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("x"))));
    EXPECT_TRUE(KPLTreeViewController::createURLIfNotExist(f)) << "an existing folder is fine";
}
