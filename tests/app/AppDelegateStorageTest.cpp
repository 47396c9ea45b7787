/*
 * Checks where the delegate keeps its folders and how it settles on the main library and the site
 * output folder. Each test builds its own delegate, changes the disk or the shared preferences,
 * and compares the returned URLs with expected paths. Asking for a folder can also create it, and
 * an empty URL means that it could not be provided, so several tests look at the result and at the
 * disk. The last test covers the preview snippets and the fixed bottom space of the editor.
 */
#include "app/StorageLocations.h"
#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"

#include "core/MyPreferences.h"
#include "platform/Bookmark.h"
#include "platform/StorageRoot.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

QString dataRoot()
{
    return StorageRoot::dataRoot();
}

TEST(AppDelegateStorage, FoldersLieUnderTheDataRootAndAreCreated)
{
    AppDelegate app;
    // The getters run while this table is filled, so each folder must already be on disk when the
    // loop looks for it.
    const struct {
        QUrl url;
        const char *relative;
    } cases[] = {
        {app.applicationSupportURL(), "Library/Application Support"},
        {app.applicationCacheDirURL(), "Library/Caches"},
        {app.applicationCacheEpubExportDirURL(), "Library/Caches/epubExport"},
        {app.libraryQuickNoteLibraryURL(), "Library/Application Support/quickNote"},
        {app.applicationShellExecuteLogsDir(), "Library/Application Support/site_publish_logs"},
        {app.applicationThemesDirectory(), "Documents/themes"},
        {app.applicationThemesDirectoryEditorThemes(), "Documents/themes/EditorThemes"},
        {app.applicationThemesDirectoryPreviewCSS(), "Documents/themes/PreviewCSS"},
        {app.applicationThemesDirectorySiteThemes(), "Documents/themes/SiteThemes"},
        {app.applicationThemesDirectoryDefaultSiteOutput(), "Documents/themes/Site"},
    };
    for (const auto &c : cases) {
        const QString expected = dataRoot() + QLatin1Char('/') + QLatin1String(c.relative);
        EXPECT_EQ(c.url.toLocalFile(), expected) << c.relative;
        EXPECT_TRUE(QFileInfo(expected).isDir()) << c.relative;
    }
    // Makes sure that the folders created above lie inside the test home and not in the data
    // folder of a real user.
    EXPECT_TRUE(dataRoot().startsWith(VornTest::homePath()));
}

TEST(AppDelegateStorage, AFolderThatCannotBeMadeIsRetriedLater)
{
    AppDelegate app;
    // A file where the themes folder should be blocks it.
    ASSERT_TRUE(VornTest::writeFile(dataRoot() + QStringLiteral("/Documents/themes"), "x"));
    EXPECT_TRUE(app.applicationThemesDirectory().isEmpty());
    EXPECT_TRUE(app.applicationThemesDirectoryEditorThemes().isEmpty());
    ASSERT_TRUE(QFile::remove(dataRoot() + QStringLiteral("/Documents/themes")));
    // The same delegate is asked again, so a remembered failure would still give an empty URL
    // here. The call also has to make the parent folder first, since themes is gone at this point.
    EXPECT_FALSE(app.applicationThemesDirectoryEditorThemes().isEmpty());
}

TEST(AppDelegateStorage, AccessIsStartedOncePerFolderUntilCleared)
{
    AppDelegate app;
    // Nothing creates this folder; starting access records its URL all the same.
    const QUrl folder = QUrl::fromLocalFile(VornTest::homePath() + QStringLiteral("/lib"));
    app.libraryURLStartAccessingSecurityScopedResourceByURL(folder);
    app.libraryURLStartAccessingSecurityScopedResourceByURL(folder);
    EXPECT_EQ(app.dicLibraryAllAccessingScoped(), QList<QUrl>{folder});

    // The same folder with a trailing slash is another key.
    app.libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(folder.toLocalFile() + "/"));
    EXPECT_EQ(app.dicLibraryAllAccessingScoped().size(), 2);

    app.libraryURLStopAllAccessingSecurityScopedResource();
    // Stopping access leaves the recorded folders as they are; it is the setup call below that
    // empties the list before filling it again.
    EXPECT_EQ(app.dicLibraryAllAccessingScoped().size(), 2);

    // Without a main library only the quick-note library is started.
    app.clearAndSetupLibrarySecurityScoped();
    EXPECT_EQ(app.dicLibraryAllAccessingScoped(), QList<QUrl>{app.libraryQuickNoteLibraryURL()});
}

TEST(AppDelegateStorage, SupportedDocumentsIgnoreExtensionCaseAndCloudIsAbsent)
{
    AppDelegate app;
    EXPECT_TRUE(app.checkIsSupportedDocumentWithPath(QStringLiteral("/a/b.md")));
    EXPECT_TRUE(app.checkIsSupportedDocumentWithPath(QStringLiteral("/a/b.MD")));
    EXPECT_FALSE(app.checkIsSupportedDocumentWithPath(QStringLiteral("/a/b.png")));

    bool called = false;
    app.setupICloudSupportWithCompletion([&](bool ok, const QUrl &url) {
        called = true;
        EXPECT_FALSE(ok);
        EXPECT_TRUE(url.isEmpty());
    });
    // The checks inside the lambda count only if it ran, and with no wait in between the
    // completion has to be called before the setup call returns.
    EXPECT_TRUE(called);
    EXPECT_FALSE(app.checkLibraryIsInICloudDrive());
}

TEST(AppDelegateStorage, EditorThemesAreStyleFilesNamedWithoutExtension)
{
    AppDelegate app;
    const QString folder = app.applicationThemesDirectoryEditorThemes().toLocalFile();
    ASSERT_TRUE(VornTest::writeFile(folder + "/Tomorrow.style", ""));
    ASSERT_TRUE(VornTest::writeFile(folder + "/Paper.STYLE", ""));
    ASSERT_TRUE(VornTest::writeFile(folder + "/notes.txt", ""));
    // Names come back in alphabetical order although Tomorrow was written first, and .STYLE counts
    // as .style. The extra parentheses keep the comma inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(app.storageLocations()->editorThemeNames(), (QStringList{"Paper", "Tomorrow"}));
    // The path keeps the extension as spelled on disk, so it cannot be rebuilt by adding ".style"
    // to the name.
    EXPECT_EQ(app.storageLocations()->editorThemeFilePathWithName("Paper"), folder + "/Paper.STYLE");
    EXPECT_TRUE(app.storageLocations()->editorThemeFilePathWithName("notes").isEmpty());
}

TEST(AppDelegateStorage, MainLibraryFallsBackToTheLocationFileAndRemembersIt)
{
    AppDelegate app;
    MyPreferences *prefs = MyPreferences::sharedInstance();
    EXPECT_TRUE(app.libraryModeMainURL().isEmpty());

    const QString lib = VornTest::homePath() + QStringLiteral("/My Library");
    ASSERT_TRUE(QDir().mkpath(lib));
    // Writes only the location file. The preference stays empty, as the next line confirms, so the
    // lookup after it can find the library only through that file.
    app.saveTheLibraryLocationURLToDiskWithData(Bookmark::dataForPath(lib));
    ASSERT_TRUE(prefs->bookmarkForMainLibrarySaveURL().isEmpty());

    // This lookup also changes state: it stores the bookmark in the preferences and starts access
    // to the folder, which the two lines after it check.
    EXPECT_EQ(app.libraryModeMainURL().toLocalFile(), lib);
    EXPECT_EQ(prefs->bookmarkForMainLibrarySaveURL(), Bookmark::dataForPath(lib));
    EXPECT_TRUE(app.dicLibraryAllAccessingScoped().contains(QUrl::fromLocalFile(lib)));

    // A setting that no longer resolves falls back to the file again.
    prefs->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib + "-gone"));
    // The stored bookmark points to a folder that was never made, so the setting is present but
    // useless and the location file has to decide again.
    EXPECT_EQ(app.libraryModeMainURL().toLocalFile(), lib);

    // Its folders are made only once the folder holds a library.
    EXPECT_EQ(app.libraryModeDocsURLByLibURL().toLocalFile(), lib + "/docs");
    // The path is returned even though nothing was created, so a caller cannot take a non-empty
    // URL as proof that the folder exists.
    EXPECT_FALSE(QFileInfo::exists(lib + "/docs"));
    // An empty file is enough: the presence of mainlib.db decides, not its content.
    ASSERT_TRUE(VornTest::writeFile(lib + "/mainlib.db", QByteArray()));
    EXPECT_EQ(app.libraryModeDocsURLByLibURL().toLocalFile(), lib + "/docs");
    EXPECT_TRUE(QFileInfo(lib + "/docs").isDir());
    EXPECT_EQ(app.libraryModeMetaDataURLByLibURL().toLocalFile(), lib + "/metadata");
}

TEST(AppDelegateStorage, BuildSiteFolderIsTheSettingElseTheDefaultOutput)
{
    AppDelegate app;
    EXPECT_EQ(app.libraryModeBuildSiteURLByLibURL(), app.applicationThemesDirectoryDefaultSiteOutput());
    const QString site = VornTest::homePath() + QStringLiteral("/site");
    ASSERT_TRUE(QDir().mkpath(site));
    MyPreferences::sharedInstance()->setBookmarkForMainLibraryBuildSiteURL(Bookmark::dataForPath(site));
    // The same delegate returned the default output a moment ago, so the setting has to be read
    // again at each call and the earlier answer must not be kept.
    EXPECT_EQ(app.libraryModeBuildSiteURLByLibURL().toLocalFile(), site);
}

} // namespace

namespace {

TEST(AppDelegatePreviewAssets, SnippetsAreTheRenderLibrarysUnderTheDelegatesNames)
{
    AppDelegate app;
    EXPECT_TRUE(app.previewAssetFullPath().endsWith(QStringLiteral("/PreviewAsset")));
    EXPECT_EQ(app.innerPreviewCSSFolderURL().toLocalFile(), app.previewAssetFullPath() + "/previewCSS");
    // The script tag names the file by its full path in the asset folder, so the snippet does not
    // depend on where the page that uses it lies.
    EXPECT_TRUE(app.echartsChartScriptString(false).contains(app.previewAssetFullPath() + "/echarts/echarts.min.js"));
    EXPECT_TRUE(app.mathJaxSupportScriptString(true).startsWith(QStringLiteral("<script")));
    app.setTheEditorBottomSpaceHeightDefaultHeight(1);
    // The height is fixed: after a call that sets 1, the getter still has to return 420.
    EXPECT_EQ(app.theEditorBottomSpaceHeightDefaultHeight(), 420);
}

} // namespace
