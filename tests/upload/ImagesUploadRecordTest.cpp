#include "tests/upload/UploadTestSupport.h"

#include "app/KPLDocument.h"
#include "app/LibraryRegistry.h"
#include "external/core/ExternalFolders.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalSettingData.h"
#include "external/core/KPLExternalSourceItem.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Archive.h"
#include "platform/Bookmark.h"
#include "tests/kit/AppDelegateHolder.h"
#include "upload/KPLImagesUploadRecord.h"

#include <QDir>
#include <QFile>

namespace {

class ImagesUploadRecordTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        ext = home + QStringLiteral("/ext");
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        app.owners().libraries->clearAndSetupLibrarySecurityScoped();
        // The folder's settings: images in "media" beside the document (no settings file).
        source = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(ext));
        auto top = std::make_shared<KPLBaseTreeItem>();
        KPLExternalCategoryItemPtr folder = KPLExternalCategoryItem::initWithRootSource(source);
        folder->setFullPath(ext + QLatin1Char('/')); // as the tree may hold it
        top->children() << folder;
        app.owners().externalFolders->externalTreeData() << top;
    }

    std::unique_ptr<KPLDocument> open(const QString &path)
    {
        EXPECT_TRUE(VornTest::writeFile(path, "text"));
        auto doc = std::make_unique<KPLDocument>();
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        return doc;
    }

    QString home, lib, ext;
    KPLExternalSourceItemPtr source;
    AppDelegateHolder app = AppDelegateHolder::made();
};

} // namespace

TEST_F(ImagesUploadRecordTest, EachKindOfDocumentHasItsKeyAndFolder)
{
    const QString metadata = lib + QStringLiteral("/metadata/");
    const struct {
        QString file;
        QString key;
        QString folder;
    } cases[] = {
        {lib + QStringLiteral("/docs/17000000000001.md"), QStringLiteral("main-17000000000001"), metadata},
        {ext + QStringLiteral("/notes/a b.md"), QStringLiteral("/notes/a b.md"), ext + QStringLiteral("/.VornMetaData/")},
        {home + QStringLiteral("/loose/c.md"), home + QStringLiteral("/loose/c.md"), metadata},
    };
    for (const auto &c : cases) {
        auto doc = open(c.file);
        EXPECT_EQ(KPLImagesUploadRecord::recordPath(doc.get(), app.get()),
                  c.folder + QStringLiteral("ImgUpload-") + StringExt::MD5Hash(c.key) + QStringLiteral(".data"))
            << c.file.toStdString();
        EXPECT_TRUE(QFileInfo(c.folder).isDir()) << "the folder is made";
    }
    KPLDocument untitled;
    EXPECT_TRUE(KPLImagesUploadRecord::recordPath(&untitled, app.get()).isEmpty());
    EXPECT_TRUE(KPLImagesUploadRecord::recordPath(nullptr, app.get()).isEmpty());
}

TEST_F(ImagesUploadRecordTest, RecordIsAPropertyListReadBackAndUnreadableFilesGiveNothing)
{
    const QString path = lib + QStringLiteral("/metadata/ImgUpload-X.data");
    QDir().mkpath(lib + QStringLiteral("/metadata"));
    const QVariantMap record{
        {QStringLiteral("selectedItem"), QStringLiteral("HASH")},
        {QStringLiteral("HASH"), QVariantList{QVariantMap{{QStringLiteral("localURL"), QStringLiteral("media/a%20b.png")},
                                                           {QStringLiteral("remoteURL"), QStringLiteral("https://x/a.png")}}}},
    };
    ASSERT_TRUE(KPLImagesUploadRecord::write(path, record));
    EXPECT_EQ(Archive::kindOf(VornTest::readFile(path)), Archive::Kind::PropertyList);
    EXPECT_EQ(KPLImagesUploadRecord::read(path), record);

    QString error;
    EXPECT_TRUE(KPLImagesUploadRecord::read(lib + QStringLiteral("/metadata/missing.data"), &error).isEmpty());
    EXPECT_TRUE(error.isEmpty()) << "a missing record is no error";
    ASSERT_TRUE(VornTest::writeFile(path, "garbage"));
    EXPECT_TRUE(KPLImagesUploadRecord::read(path, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    ASSERT_TRUE(VornTest::writeFile(path, Archive::propertyListData(QVariantList{1, 2})));
    EXPECT_TRUE(KPLImagesUploadRecord::read(path, &error).isEmpty());

    // A record that can't be written says so.
    QDir().mkpath(lib + QStringLiteral("/metadata/taken.data"));
    EXPECT_FALSE(KPLImagesUploadRecord::write(lib + QStringLiteral("/metadata/taken.data"), record, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("taken.data"))) << error.toStdString();
}
