/*
 * Checks where the program finds its data, log file and string tables, and which version it
 * reports. The data and log locations are only worked out as paths, without creating anything.
 */
#include "platform/ApplicationInfo.h"
#include "platform/ResourceFolder.h"
#include "platform/StorageRoot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

TEST(StorageRoot, DerivesDataRootAndLogFromTheDataHome)
{
    const QString home = QDir::homePath() + QStringLiteral("/.local/share");
    EXPECT_EQ(StorageRoot::dataHome(), home);
    EXPECT_EQ(StorageRoot::dataRoot(), home + QStringLiteral("/com.fenwold.Vorn3/Data"));
    EXPECT_EQ(StorageRoot::logFilePath(), home + QStringLiteral("/Vorn/Vorn.log"));
    EXPECT_FALSE(QFileInfo::exists(StorageRoot::dataRoot())) << "deriving the root creates nothing";
}

TEST(ResourceFolder, FindsTheStringTables)
{
    // An empty path would mean that no resource folder was found, so the file check below would
    // make no sense.
    ASSERT_FALSE(ResourceFolder::path().isEmpty());
    EXPECT_TRUE(QFileInfo(ResourceFolder::filePath(QStringLiteral("strings/en.strings.json"))).isFile());
}

TEST(ApplicationInfo, VersionIsTheProjectVersionUnlessTheApplicationSetsOne)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+$")).match(ApplicationInfo::buildVersion()).hasMatch());
    // No application version is set in this test, so the build's own comes back.
    EXPECT_EQ(ApplicationInfo::version(), ApplicationInfo::buildVersion());
}
