#include "app/StorageLocations.h"

#include "tests/app/TemporaryDataRoot.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

using Getter = std::function<QUrl(StorageLocations &)>;

struct Location {
    const char *relative;
    Getter get;
};

const Location kLocations[] = {
    {"Library/Caches", &StorageLocations::applicationCacheDirURL},
    {"Library/Application Support", &StorageLocations::applicationSupportURL},
    {"Library/Caches/epubExport", &StorageLocations::applicationCacheEpubExportDirURL},
    {"Library/Application Support/quickNote", &StorageLocations::libraryQuickNoteLibraryURL},
    {"Library/Application Support/site_publish_logs", &StorageLocations::applicationShellExecuteLogsDir},
    {"Documents/themes", &StorageLocations::applicationThemesDirectory},
    {"Documents/themes/EditorThemes", &StorageLocations::applicationThemesDirectoryEditorThemes},
    {"Documents/themes/PreviewCSS", &StorageLocations::applicationThemesDirectoryPreviewCSS},
    {"Documents/themes/SiteThemes", &StorageLocations::applicationThemesDirectorySiteThemes},
    {"Documents/themes/Site", &StorageLocations::applicationThemesDirectoryDefaultSiteOutput},
};

TEST(StorageLocations, EachFolderIsMadeUnderTheDataRootAndKeptForTheRun)
{
    TemporaryDataRoot data;
    ASSERT_TRUE(data.isValid());
    StorageLocations storage;
    for (const Location &location : kLocations) {
        const QString expected = data.root() + QLatin1Char('/') + QLatin1String(location.relative);
        EXPECT_EQ(location.get(storage).toLocalFile(), expected) << location.relative;
        EXPECT_TRUE(QFileInfo(expected).isDir()) << location.relative;
    }

    // Kept folders are answered from the cache, even once deleted; the quick-note library is
    // looked up (and made) afresh at every call.
    ASSERT_TRUE(QDir(data.root()).removeRecursively());
    for (const Location &location : kLocations) {
        const QString expected = data.root() + QLatin1Char('/') + QLatin1String(location.relative);
        EXPECT_EQ(location.get(storage).toLocalFile(), expected) << location.relative;
    }
    EXPECT_TRUE(QFileInfo(data.root() + "/Library/Application Support/quickNote").isDir());
    EXPECT_FALSE(QFileInfo(data.root() + "/Documents/themes/Site").exists());

    // Another owner (the next run) makes them again.
    StorageLocations next;
    EXPECT_FALSE(next.applicationThemesDirectoryDefaultSiteOutput().isEmpty());
    EXPECT_TRUE(QFileInfo(data.root() + "/Documents/themes/Site").isDir());
}

TEST(StorageLocations, AFolderThatCannotBeMadeIsEmptyAndTriedAgain)
{
    // A file where a root folder should be blocks it and the folders inside it.
    const struct {
        const char *blocker;
        Getter root;
        Getter child;
    } cases[] = {
        {"Library/Caches", &StorageLocations::applicationCacheDirURL, &StorageLocations::applicationCacheEpubExportDirURL},
        {"Library/Application Support", &StorageLocations::applicationSupportURL,
         &StorageLocations::applicationShellExecuteLogsDir},
        {"Documents/themes", &StorageLocations::applicationThemesDirectory,
         &StorageLocations::applicationThemesDirectorySiteThemes},
    };
    for (const auto &c : cases) {
        TemporaryDataRoot data;
        StorageLocations storage;
        const QString blocker = data.root() + QLatin1Char('/') + QLatin1String(c.blocker);
        ASSERT_TRUE(VornTest::writeFile(blocker, "x")) << c.blocker;
        EXPECT_TRUE(c.child(storage).isEmpty()) << c.blocker;
        EXPECT_TRUE(c.root(storage).isEmpty()) << c.blocker;

        ASSERT_TRUE(QFile::remove(blocker));
        EXPECT_EQ(c.child(storage).adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash), c.root(storage))
            << c.blocker;
        EXPECT_TRUE(QFileInfo(c.child(storage).toLocalFile()).isDir()) << c.blocker;
    }
}

TEST(StorageLocations, TheLibraryLocationFileHoldsTheLastDataWritten)
{
    TemporaryDataRoot data;
    StorageLocations storage;
    const QString file = data.root() + "/Library/Application Support/libraryLocationURL.data";

    storage.saveTheLibraryLocationURLToDiskWithData(QByteArray());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(storage.theLibraryLocationData().isEmpty());

    storage.saveTheLibraryLocationURLToDiskWithData("/first/library");
    storage.saveTheLibraryLocationURLToDiskWithData("/second");
    EXPECT_EQ(VornTest::readFile(file), QByteArray("/second"));
    EXPECT_EQ(storage.theLibraryLocationData(), QByteArray("/second"));
    // Empty data leaves the file as it was.
    storage.saveTheLibraryLocationURLToDiskWithData(QByteArray());
    EXPECT_EQ(storage.theLibraryLocationData(), QByteArray("/second"));
}

TEST(StorageLocations, EditorThemesAreTheStyleFilesOfTheThemeFolder)
{
    TemporaryDataRoot data;
    StorageLocations storage;
    const QString folder = data.root() + "/Documents/themes/EditorThemes";
    for (const char *name : {"tomorrow.style", "Paper.STYLE", "Zen.Style", "notes.txt", "style"}) {
        ASSERT_TRUE(VornTest::writeFile(folder + QLatin1Char('/') + QLatin1String(name), ""));
    }
    ASSERT_TRUE(QDir().mkpath(folder + "/Folder.style"));
    bool listed = false;
    EXPECT_EQ(storage.editorThemeNames(&listed), (QStringList{"Paper", "tomorrow", "Zen"}));
    EXPECT_TRUE(listed);

    const struct {
        const char *name;
        const char *file; // empty: none
    } lookups[] = {
        {"Paper", "Paper.STYLE"}, {"Zen", "Zen.Style"}, {"paper", ""}, {"notes", ""}, {"Folder", ""}, {"", ""},
    };
    for (const auto &l : lookups) {
        const QString expected = *l.file ? folder + QLatin1Char('/') + QLatin1String(l.file) : QString();
        EXPECT_EQ(storage.editorThemeFilePathWithName(QLatin1String(l.name)), expected) << l.name;
    }
}

TEST(StorageLocations, NoThemeFolderListsNothing)
{
    TemporaryDataRoot data;
    StorageLocations storage;
    ASSERT_TRUE(VornTest::writeFile(data.root() + "/Documents/themes", "x"));
    bool listed = true;
    EXPECT_TRUE(storage.editorThemeNames(&listed).isEmpty());
    EXPECT_FALSE(listed);
    EXPECT_TRUE(storage.editorThemeFilePathWithName("Paper").isEmpty());
}

} // namespace
