#pragma once

#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "app/KPLExternalCategoryItemInterface.h"
#include "app/KPLExternalSettingDataInterface.h"
#include "app/KPLExternalSourceItemInterface.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "publish/KPLBasePublishingWindowController.h"
#include "publish/KPLPublishingServiceItem.h"

#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

// An external folder's settings and tree item, as the external-folder tree would give them.
struct FakeExternalSettings : KPLExternalSettingDataInterface {
    QUrl folder;
    quint64 newlinesToBR() const override { return 0; }
    QString mediaFloder() const override { return QStringLiteral("media"); }
    qint64 folderType() const override { return 10; }
    QUrl externalFolderURL() const override { return folder; }
    bool autoUploadInsertedImage() const override { return false; }
    QString autoUploadInsertedImageKey() const override { return QString(); }
};

struct FakeExternalSource : KPLExternalSourceItemInterface {
    FakeExternalSettings settings;
    QUrl realURL() const override { return settings.folder; }
    KPLExternalSettingDataInterface *settingData() override { return &settings; }
};

struct FakeExternalFolder : KPLBaseTreeItem, KPLExternalCategoryItemInterface {
    QString path;
    FakeExternalSource *source = nullptr;
    QString fullPath() const override { return path; }
    KPLExternalSourceItemInterface *rootSource() const override { return source; }
};

// A main library with one document, an external folder with one document, and a document that
// is neither.
class PublishBaseTest : public ::testing::Test
{
protected:
    static constexpr qint64 kDoc = 17000000000001;

    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        docs = lib + QStringLiteral("/docs");
        ext = home + QStringLiteral("/ext");
        ASSERT_TRUE(QDir().mkpath(docs));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        app.clearAndSetupLibrarySecurityScoped();

        source.settings.folder = QUrl::fromLocalFile(ext);
        auto top = std::make_shared<KPLBaseTreeItem>();
        auto folder = std::make_shared<FakeExternalFolder>();
        folder->path = ext;
        folder->source = &source;
        top->children() << folder;
        app.externalTreeData() << top;
    }

    std::unique_ptr<KPLDocument> open(const QString &path, const QByteArray &text)
    {
        EXPECT_TRUE(VornTest::writeFile(path, text));
        auto doc = std::make_unique<KPLDocument>();
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        return doc;
    }
    std::unique_ptr<KPLDocument> libraryDocument(const QByteArray &text)
    {
        return open(docs + QStringLiteral("/%1.md").arg(kDoc), text);
    }

    static std::shared_ptr<KPLPublishingServiceItem> account(const QString &url)
    {
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(10);
        item->setName(QStringLiteral("Blog"));
        item->setUrl(url);
        return item;
    }

    QString home, lib, docs, ext;
    FakeExternalSource source;
    AppDelegate app;
    KPLBasePublishingWindowController sheet;
};
