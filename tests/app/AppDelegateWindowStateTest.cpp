#include "app/AppDelegate.h"
#include "platform/Archive.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

TEST(AppDelegateWindowState, EachKindKeepsItsOwnLastStateAsAPlainArchive)
{
    AppDelegate app;
    const QVariantMap library{{"paneState", 2}, {"tabs", QVariantList{QVariant(qint64(17000000000000))}}};
    const QVariantMap external{{"paneState", 1}};
    ASSERT_TRUE(app.saveLibraryLastWindowState(library));
    ASSERT_TRUE(app.saveExternalLastWindowState(external));
    EXPECT_EQ(app.fetchLibraryLastWindowState(), library);
    EXPECT_EQ(app.fetchExternalLastWindowState(), external);

    const QString path = QDir(app.applicationSupportURL().toLocalFile()).filePath("libraryLastWindowState.data");
    const QByteArray bytes = VornTest::readFile(path);
    EXPECT_EQ(Archive::kindOf(bytes), Archive::Kind::Plain);

    ASSERT_TRUE(app.saveLibraryLastWindowState({})); // replaces the file
    EXPECT_TRUE(app.fetchLibraryLastWindowState().isEmpty());
    EXPECT_EQ(app.fetchExternalLastWindowState(), external);
}

TEST(AppDelegateWindowState, AMissingOrForeignFileReadsAsNoState)
{
    AppDelegate app;
    EXPECT_TRUE(app.fetchExternalLastWindowState().isEmpty());
    const QString path = QDir(app.applicationSupportURL().toLocalFile()).filePath("externalLastWindowState.data");
    ASSERT_TRUE(VornTest::writeFile(path, "not an archive"));
    EXPECT_TRUE(app.fetchExternalLastWindowState().isEmpty());
}

TEST(AppDelegateWindowState, AFailedWriteIsReported)
{
    AppDelegate app;
    const QString path = QDir(app.applicationSupportURL().toLocalFile()).filePath("libraryLastWindowState.data");
    ASSERT_TRUE(QDir().mkpath(path)); // a folder stands where the file goes
    EXPECT_FALSE(app.saveLibraryLastWindowState({{"paneState", 3}}));
}
