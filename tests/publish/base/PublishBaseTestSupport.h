#pragma once

#include "app/AppOwners.h"
#include "app/KPLDocument.h"
#include "app/LibraryRegistry.h"
#include "external/core/ExternalFolders.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalSettingData.h"
#include "external/core/KPLExternalSourceItem.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "publish/KPLBasePublishingWindowController.h"
#include "publish/core/KPLPublishingServiceItem.h"

#include "tests/kit/AppDelegateHolder.h"
#include "tests/support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

// A main library with one document, an external folder with one document, and a document that
// is neither.
class PublishBaseTest : public ::testing::Test
{
protected:
    static constexpr qint64 kDoc = 17000000000001;

    // The owners of the run's delegate.
    AppOwners owners() const { return app.owners(); }

    void SetUp() override
    {
        home = VornTest::homePath();
        lib = home + QStringLiteral("/lib");
        docs = lib + QStringLiteral("/docs");
        ext = home + QStringLiteral("/ext");
        ASSERT_TRUE(QDir().mkpath(docs));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        owners().libraries->clearAndSetupLibrarySecurityScoped();

        // The folder's settings: images in "media" beside the document (no settings file).
        source = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(ext));
        auto top = std::make_shared<KPLBaseTreeItem>();
        top->children() << KPLExternalCategoryItem::initWithRootSource(source);
        owners().externalFolders->externalTreeData() << top;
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
    KPLExternalSourceItemPtr source;
    AppDelegateHolder app = AppDelegateHolder::made();
    KPLBasePublishingWindowController sheet;
};
