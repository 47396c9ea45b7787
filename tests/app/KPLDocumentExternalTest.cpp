/*
 * Opens one file inside a registered external folder and one in a sibling folder, and compares how
 * the two documents behave. The fixture puts the folder's source into the external tree before a
 * document is opened, and keeps that source so a test can change its settings while documents are
 * open. The tests then follow those settings into newline handling, the place where images are
 * saved, the upload account and the folders a preview page resolves against. The sibling is the
 * control: it follows the global settings and its own folder.
 */
#include "tests/kit/AppDelegateHolder.h"
#include "external/core/ExternalFolders.h"
#include "app/StorageLocations.h"
#include "app/SharedServices.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "external/core/KPLExternalCategoryItem.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "core/MyPreferences.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// An image-hosting account of the Custom kind named `name`.
KPLImagesUploadServiceItemPtr imageAccount(const QString &name)
{
    auto account = std::make_shared<KPLImagesUploadServiceItem>();
    account->setServiceType(KPLImagesUploadServiceTypeCustom);
    account->setName(name);
    return account;
}

// An external folder "ext" (without a trailing slash, as the tree may hold it) and a sibling
// "ext-other" whose name starts the same.
class KPLDocumentExternal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = VornTest::homePath() + QStringLiteral("/ext");
        ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("/notes/a.md"), "a"));
        // Gives ".../ext-other/b.md". A plain string prefix test against ".../ext" would match
        // this path too, so the sibling catches a folder check that forgets the separator.
        ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("-other/b.md"), "b"));
        source = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(root));
        auto top = std::make_shared<KPLBaseTreeItem>();
        // The tree and the fixture share this one source object, which is why a later change
        // through settings() shows in a document that is already open.
        top->children() << KPLExternalCategoryItem::initWithRootSource(source);
        app.owners().externalFolders->externalTreeData() << top;
        recent = app.owners().services->externalRecentDocumentManager();
        ASSERT_NE(recent, nullptr);
        recent->items().clear();
        accounts = app.owners().services->imagesUploadServiceManager();
        // The order matters: "first" is the account expected when no key matches.
        accounts->setServices({first, second});
    }

    // Uses EXPECT_TRUE because the ASSERT macros return without a value and so can't be used in a
    // function that returns one. A failed read still hands back the document.
    std::unique_ptr<KPLDocument> open(const QString &path)
    {
        auto doc = std::make_unique<KPLDocument>();
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        return doc;
    }

    KPLExternalSettingData *settings() { return source->settingData(); }

    QString root;
    KPLExternalSourceItemPtr source;
    AppDelegateHolder app = AppDelegateHolder::made();
    // This pointer and `accounts` come from the services reached through `app`; they are null
    // until SetUp fills them and must not be used after `app` is gone.
    KPLExternalRecentDocumentManager *recent = nullptr;
    KPLImagesUploadServiceManager *accounts = nullptr;
    KPLImagesUploadServiceItemPtr first = imageAccount(QStringLiteral("first"));
    KPLImagesUploadServiceItemPtr second = imageAccount(QStringLiteral("second"));
};

} // namespace

TEST_F(KPLDocumentExternal, AFileInsideAnExternalFolderIsAnExternalDocumentWithItsFolderSettings)
{
    auto doc = open(root + QStringLiteral("/notes/a.md"));
    EXPECT_TRUE(doc->isExternalInnerDocument());
    EXPECT_EQ(recent->recentItemPaths(), QStringList{root + QStringLiteral("/notes/a.md")});
    EXPECT_EQ(doc->documentTitleRemoveMark(), QStringLiteral("a"));

    auto sibling = open(root + QStringLiteral("-other/b.md"));
    EXPECT_FALSE(sibling->isExternalInnerDocument());
    // Still 1: opening the sibling added nothing to the external recent list.
    EXPECT_EQ(recent->recentItemPaths().size(), 1);

    // The folder's newline rule overrides the global one; 0 leaves it to the setting.
    MyPreferences::sharedInstance()->setIsTranslateNewlineToBRtags(false);
    settings()->setNewlinesToBR(1);
    EXPECT_TRUE(doc->isMarkdownNewlineToBR());
    settings()->setNewlinesToBR(0);
    EXPECT_FALSE(doc->isMarkdownNewlineToBR());
    MyPreferences::sharedInstance()->setIsTranslateNewlineToBRtags(true);
    // The global setting is true by now, so the false below can only come from the folder's 2. The
    // sibling has no folder rule and reports the global true.
    settings()->setNewlinesToBR(2);
    EXPECT_FALSE(doc->isMarkdownNewlineToBR());
    EXPECT_TRUE(sibling->isMarkdownNewlineToBR());

    // What the document's pages read of the same document.
    EXPECT_EQ(doc->externalFolderURL(), QUrl::fromLocalFile(root));
    // Still the 2 set above; the raw setting is returned here, not the resolved yes or no.
    EXPECT_EQ(doc->externalFolderNewlinesToBR(), 2u);
    EXPECT_EQ(doc->fileURL(), QUrl::fromLocalFile(root + QStringLiteral("/notes/a.md")));
    EXPECT_EQ(doc->textStorageString(), QStringLiteral("a"));
    EXPECT_TRUE(sibling->externalFolderURL().isEmpty());

    // Images: type 11 against the folder, 10 against the document's folder, others nowhere.
    QString name = QStringLiteral("unset");
    // Starts at a value no case below uses, so the check for 11 proves that the call wrote it.
    int type = -1;
    settings()->setFolderType(11);
    settings()->setMediaFloder(QStringLiteral("img"));
    // The folder and the media name come back separately: the URL is the external folder itself,
    // and "img" arrives through the pointer instead of being joined to the path.
    EXPECT_EQ(doc->mediaSaveURL(&name, &type), QUrl::fromLocalFile(root));
    EXPECT_EQ(name, QStringLiteral("img"));
    EXPECT_EQ(type, 11);
    settings()->setFolderType(10);
    EXPECT_EQ(doc->mediaSaveURL(&name, &type), QUrl::fromLocalFile(root + QStringLiteral("/notes")));
    settings()->setFolderType(3);
    EXPECT_TRUE(doc->mediaSaveURL(&name, &type).isEmpty());
    EXPECT_TRUE(sibling->mediaSaveURL(&name, &type).isEmpty());
}

TEST_F(KPLDocumentExternal, PastedImagesGoToTheFolderAccountOrTheFirstOne)
{
    auto doc = open(root + QStringLiteral("/notes/a.md"));
    auto plain = open(root + QStringLiteral("-other/b.md"));
    KPLImagesUploadServiceItemPtr account;

    EXPECT_FALSE(doc->checkDocumentIsAutoUploadImages(&account));
    settings()->setAutoUploadInsertedImage(true);
    settings()->setAutoUploadInsertedImageKey(second->itemKey());
    EXPECT_TRUE(doc->checkDocumentIsAutoUploadImages(&account));
    EXPECT_EQ(account, second);
    // Matches neither account's key. Upload stays on and falls back to the first account in the
    // list.
    settings()->setAutoUploadInsertedImageKey(QStringLiteral("gone"));
    EXPECT_TRUE(doc->checkDocumentIsAutoUploadImages(&account));
    EXPECT_EQ(account, first);

    // The previous step left `first` in here; without the reset, a call that wrote nothing would
    // still pass.
    account.reset();
    EXPECT_TRUE(plain->checkDocumentIsAutoUploadImages(&account));
    EXPECT_EQ(account, first);
    // The manager is made once, on first use.
    EXPECT_EQ(app.owners().services->imagesUploadServiceManager(), accounts);
}

// A page of an external document resolves as the folder's settings say: images of type 11 against
// the folder, other documents against their file's folder; local images may come from anywhere
// in the folder. A document outside the folders keeps to its own folder.
TEST_F(KPLDocumentExternal, PagesResolveAgainstTheFolderAsItsSettingsSay)
{
    auto doc = open(root + QStringLiteral("/notes/a.md"));
    settings()->setNewlinesToBR(1);
    settings()->setFolderType(11);
    // The snapshot holds values taken at the time of the call. After settings change, a new one
    // has to be taken, as is done below for type 3.
    KPLDocumentPageSnapshot page = doc->pageSnapshot();
    EXPECT_EQ(page.imageBaseFolder, root);
    EXPECT_EQ(page.floderType, 11);
    EXPECT_EQ(page.externalNewlinesToBR, 1u);
    EXPECT_EQ(page.baseFolder, root);
    EXPECT_EQ(page.documentRoot, root);
    EXPECT_EQ(page.userStyleSheetFolder, QDir::cleanPath(app.owners().storage->applicationThemesDirectoryPreviewCSS().toLocalFile()));
    // The trailing slash is needed: a relative URL replaces whatever follows the last slash, so
    // "img/x.png" against ".../ext" would lose "ext".
    EXPECT_EQ(doc->previewMarkdownBaseURL(), QUrl::fromLocalFile(root + QStringLiteral("/")));
    EXPECT_FALSE(page.darkPreview);
    EXPECT_TRUE(doc->pageSnapshot(true).darkPreview);

    settings()->setFolderType(3);
    page = doc->pageSnapshot();
    EXPECT_TRUE(page.imageBaseFolder.isEmpty());
    // The folder's newline setting is still 1 from above, yet the snapshot carries 0 once the type
    // is 3. The base folder moves to "notes" at the same time, while the document root stays the
    // whole external folder.
    EXPECT_EQ(page.externalNewlinesToBR, 0u);
    EXPECT_EQ(page.baseFolder, root + QStringLiteral("/notes"));
    EXPECT_EQ(page.documentRoot, root);

    auto sibling = open(root + QStringLiteral("-other/b.md"));
    page = sibling->pageSnapshot();
    EXPECT_EQ(page.baseFolder, root + QStringLiteral("-other"));
    EXPECT_EQ(page.documentRoot, root + QStringLiteral("-other"));
}
