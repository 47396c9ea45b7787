#include "KPLDocumentTestSupport.h"

#include "app/KPLImagesUploadServiceManagerInterface.h"
#include "core/MyPreferences.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>

namespace {

struct FakeSettings : KPLExternalSettingDataInterface {
    quint64 newlines = 0;
    QString media;
    qint64 type = 0;
    QUrl folder;
    bool upload = false;
    QString uploadKey;
    quint64 newlinesToBR() const override { return newlines; }
    QString mediaFloder() const override { return media; }
    qint64 folderType() const override { return type; }
    QUrl externalFolderURL() const override { return folder; }
    bool autoUploadInsertedImage() const override { return upload; }
    QString autoUploadInsertedImageKey() const override { return uploadKey; }
};

struct FakeSource : KPLExternalSourceItemInterface {
    FakeSettings settings;
    bool hasSettings = true;
    QUrl realURL() const override { return settings.folder; }
    KPLExternalSettingDataInterface *settingData() override { return hasSettings ? &settings : nullptr; }
};

struct FakeFolderItem : KPLBaseTreeItem, KPLExternalCategoryItemInterface {
    QString path;
    FakeSource *source = nullptr;
    QString fullPath() const override { return path; }
    KPLExternalSourceItemInterface *rootSource() const override { return source; }
};

struct FakeAccount : KPLImagesUploadServiceItemInterface {
    explicit FakeAccount(QString k) : key(std::move(k)) {}
    QString key;
    QString itemKey() const override { return key; }
};

struct FakeAccounts : KPLImagesUploadServiceManagerInterface {
    QList<std::shared_ptr<KPLImagesUploadServiceItemInterface>> list;
    QList<std::shared_ptr<KPLImagesUploadServiceItemInterface>> services() const override { return list; }
};

// An external folder "ext" (without a trailing slash, as the tree may hold it) and a sibling
// "ext-other" whose name starts the same.
class KPLDocumentExternal : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = VornTest::homePath() + QStringLiteral("/ext");
        ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("/notes/a.md"), "a"));
        ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("-other/b.md"), "b"));
        source.settings.folder = QUrl::fromLocalFile(root);
        auto top = std::make_shared<KPLBaseTreeItem>();
        auto folder = std::make_shared<FakeFolderItem>();
        folder->path = root;
        folder->source = &source;
        top->children() << folder;
        app.externalTreeData() << top;
        app.setExternalRecentDocumentManager(recent);
        accounts->list = {std::make_shared<FakeAccount>(QStringLiteral("first")),
                          std::make_shared<FakeAccount>(QStringLiteral("second"))};
        app.setImagesUploadServiceManagerMaker([this](const QString &) { return accounts; });
    }

    std::unique_ptr<KPLDocument> open(const QString &path)
    {
        auto doc = std::make_unique<KPLDocument>();
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        return doc;
    }

    QString root;
    FakeSource source;
    AppDelegate app;
    std::shared_ptr<RecordingExternalRecent> recent = std::make_shared<RecordingExternalRecent>();
    std::shared_ptr<FakeAccounts> accounts = std::make_shared<FakeAccounts>();
};

} // namespace

TEST_F(KPLDocumentExternal, AFileInsideAnExternalFolderIsAnExternalDocumentWithItsFolderSettings)
{
    auto doc = open(root + QStringLiteral("/notes/a.md"));
    EXPECT_TRUE(doc->isExternalInnerDocument());
    EXPECT_EQ(recent->paths, QStringList{root + QStringLiteral("/notes/a.md")});
    EXPECT_EQ(doc->documentTitleRemoveMark(), QStringLiteral("a"));

    auto sibling = open(root + QStringLiteral("-other/b.md"));
    EXPECT_FALSE(sibling->isExternalInnerDocument());
    EXPECT_EQ(recent->paths.size(), 1);

    // The folder's newline rule overrides the global one; 0 leaves it to the setting.
    MyPreferences::sharedInstance()->setIsTranslateNewlineToBRtags(false);
    source.settings.newlines = 1;
    EXPECT_TRUE(doc->isMarkdownNewlineToBR());
    source.settings.newlines = 0;
    EXPECT_FALSE(doc->isMarkdownNewlineToBR());
    MyPreferences::sharedInstance()->setIsTranslateNewlineToBRtags(true);
    source.settings.newlines = 2;
    EXPECT_FALSE(doc->isMarkdownNewlineToBR());
    EXPECT_TRUE(sibling->isMarkdownNewlineToBR());

    // The page builder's view of the same document.
    KPLDocumentPageSourceInterface *page = doc.get();
    EXPECT_EQ(page->externalFolderURL(), QUrl::fromLocalFile(root));
    EXPECT_EQ(page->externalFolderNewlinesToBR(), 2u);
    EXPECT_EQ(page->fileURL(), QUrl::fromLocalFile(root + QStringLiteral("/notes/a.md")));
    EXPECT_EQ(page->textStorageString(), QStringLiteral("a"));
    EXPECT_TRUE(static_cast<KPLDocumentPageSourceInterface *>(sibling.get())->externalFolderURL().isEmpty());

    // Images: type 11 against the folder, 10 against the document's folder, others nowhere.
    QString name = QStringLiteral("unset");
    int type = -1;
    source.settings.type = 11;
    source.settings.media = QStringLiteral("img");
    EXPECT_EQ(doc->mediaSaveURL(&name, &type), QUrl::fromLocalFile(root));
    EXPECT_EQ(name, QStringLiteral("img"));
    EXPECT_EQ(type, 11);
    source.settings.type = 10;
    EXPECT_EQ(doc->mediaSaveURL(&name, &type), QUrl::fromLocalFile(root + QStringLiteral("/notes")));
    source.settings.type = 3;
    EXPECT_TRUE(doc->mediaSaveURL(&name, &type).isEmpty());
    source.hasSettings = false;
    EXPECT_TRUE(doc->mediaSaveURL(&name, &type).isEmpty());
    EXPECT_TRUE(sibling->mediaSaveURL(&name, &type).isEmpty());
}

TEST_F(KPLDocumentExternal, PastedImagesGoToTheFolderAccountOrTheFirstOne)
{
    auto doc = open(root + QStringLiteral("/notes/a.md"));
    auto plain = open(root + QStringLiteral("-other/b.md"));
    std::shared_ptr<KPLImagesUploadServiceItemInterface> account;

    EXPECT_FALSE(doc->checkDocumentIsAutoUploadImages(&account));
    source.settings.upload = true;
    source.settings.uploadKey = QStringLiteral("second");
    EXPECT_TRUE(doc->checkDocumentIsAutoUploadImages(&account));
    EXPECT_EQ(account->itemKey(), QStringLiteral("second"));
    source.settings.uploadKey = QStringLiteral("gone");
    EXPECT_TRUE(doc->checkDocumentIsAutoUploadImages(&account));
    EXPECT_EQ(account->itemKey(), QStringLiteral("first"));

    account.reset();
    EXPECT_TRUE(plain->checkDocumentIsAutoUploadImages(&account));
    EXPECT_EQ(account->itemKey(), QStringLiteral("first"));
    // The manager is made once, on first use.
    EXPECT_EQ(app.imagesUploadServiceManager(), accounts.get());
}
