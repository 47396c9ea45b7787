#include "app/SharedServices.h"
#include "tests/publish/base/PublishBaseTestSupport.h"

#include "app/DocumentOpener.h"
#include "app/KPLDialogButtonTag.h"
#include "app/StorageLocations.h"
#include "platform/NotificationCenter.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "launch/VornComposition.h"
#include "publish/KPLPublishingSheets.h"
#include "publish/core/KPLTumblrClient.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QWidget>

namespace {

// A sheet that records the order of what it is given.
struct RecordingSheet : KPLBasePublishingWindowController {
    static inline int made = 0;
    QStringList calls;
    RecordingSheet() { ++made; }
    void setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item) override
    {
        calls << QStringLiteral("account %1").arg(item ? item->serviceType() : 0);
        KPLBasePublishingWindowController::setServiceItem(std::move(item));
    }
    void setDoc(KPLDocument *document) override
    {
        calls << (document ? QStringLiteral("document") : QStringLiteral("no document"));
        KPLBasePublishingWindowController::setDoc(document);
    }
    void finish(int tag) { emit buttonClicked(tag); }
};

class PublishingSheetsTest : public PublishBaseTest
{
protected:
    void SetUp() override
    {
        PublishBaseTest::SetUp();
        RecordingSheet::made = 0;
        KPLPublishingSheets::registerSheetKind({QStringLiteral("wordpress"), {10, 12},
                                                [] { return new RecordingSheet; }});
        KPLPublishingSheets::setWizNotePublisher([this](const std::shared_ptr<KPLPublishingServiceItem> &item,
                                                        KPLDocument *document, QWidget *window) {
            wizNote << QStringLiteral("%1 %2 %3").arg(item->serviceType()).arg(document != nullptr).arg(window == &mainWindow);
        });
        document = libraryDocument("# T\n");
    }
    void TearDown() override
    {
        KPLPublishingSheets::unregisterSheetKind(QStringLiteral("wordpress"));
        KPLPublishingSheets::setWizNotePublisher({});
    }

    QWidget mainWindow;
    std::unique_ptr<KPLDocument> document;
    QStringList wizNote;
};

} // namespace

TEST_F(PublishingSheetsTest, ASheetIsMadeOnceGivenAccountThenDocumentAndEndedByItsNotification)
{
    KPLPublishingSheets sheets(&mainWindow, [this] { return document.get(); });
    QList<int> ended;
    QObject::connect(&sheets, &KPLPublishingSheets::sheetEnded, [&](KPLBasePublishingWindowController *, int tag) { ended << tag; });

    sheets.publishDocumentToService(account(QStringLiteral("https://a")));
    auto *sheet = static_cast<RecordingSheet *>(sheets.sheetOfKind(QStringLiteral("wordpress")));
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->calls, (QStringList{QStringLiteral("document"), QStringLiteral("account 10"), QStringLiteral("document")}));
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->window()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->window()->parentWidget(), &mainWindow);

    sheet->finish(KPLDialogButtonTagConfirm);
    EXPECT_FALSE(sheet->window()->isVisible());
    EXPECT_EQ(sheet->window()->result(), QDialog::Accepted);

    auto metaWeblog = account(QStringLiteral("https://b"));
    metaWeblog->setServiceType(12);
    sheets.publishDocumentToService(metaWeblog);
    EXPECT_EQ(RecordingSheet::made, 1);
    sheet->finish(KPLDialogButtonTagCancel);
    EXPECT_EQ(sheet->window()->result(), QDialog::Rejected);
    EXPECT_EQ(ended, (QList<int>{12, 11}));
}

TEST_F(PublishingSheetsTest, KindsWithoutAPublishPathDoNothingAndWizNoteGoesByMail)
{
    KPLPublishingSheets sheets(&mainWindow, [this] { return document.get(); });
    for (const quint64 code : {13, 14, 21, 99}) {
        auto item = account(QStringLiteral("https://x"));
        item->setServiceType(code);
        sheets.publishDocumentToService(item);
    }
    sheets.publishDocumentToService(nullptr);
    EXPECT_EQ(RecordingSheet::made, 0);
    auto wiz = account(QStringLiteral("https://wiz"));
    wiz->setServiceType(19);
    sheets.publishDocumentToService(wiz);
    EXPECT_EQ(wizNote, (QStringList{QStringLiteral("19 1 1")}));
}

TEST_F(PublishingSheetsTest, StartUpWiresTheAccountListsAndTheTumblrClientIntoTheDelegate)
{
    auto secrets = std::make_shared<MemorySecretStore>();
    SecretStore::setShared(secrets);
    VornComposition::composePublishing(app.get());
    auto *publishing = dynamic_cast<KPLPublishingServiceManager *>(owners().services->publishingServiceManager());
    ASSERT_NE(publishing, nullptr);
    EXPECT_EQ(publishing->dataDir(), owners().storage->applicationSupportURL().toLocalFile());
    EXPECT_EQ(owners().services->publishingServiceManager(), publishing) << "one for the run";
    auto *images = dynamic_cast<KPLImagesUploadServiceManager *>(owners().services->imagesUploadServiceManager());
    ASSERT_NE(images, nullptr);
    EXPECT_EQ(images->saveDir(), owners().storage->applicationSupportURL().toLocalFile());

    auto *tumblr = dynamic_cast<KPLTumblrClient *>(owners().services->tumblrClient());
    ASSERT_NE(tumblr, nullptr);
    QString verifier;
    tumblr->beginSignIn(QStringLiteral("req"), [&](bool ok, const QString &, const QString &v) { verifier = ok ? v : QString(); });
    owners().opener->handleURLEvent(QStringLiteral("vornapp://tumblr-authorize?oauth_token=req&oauth_verifier=ver"));
    EXPECT_EQ(verifier, QStringLiteral("ver"));

    // The editor's paste upload gets an uploader bound to the account it names.
    auto odd = std::make_shared<KPLImagesUploadServiceItem>();
    odd->setServiceType(199);
    const auto uploader = owners().services->makeImagesUploadManager(odd);
    ASSERT_NE(std::dynamic_pointer_cast<KPLImagesUploadManager>(uploader), nullptr);
    EXPECT_EQ(std::dynamic_pointer_cast<KPLImagesUploadManager>(uploader)->serviceItem(), odd);
    QString uploadError;
    uploader->uploadImageWithData("x", QStringLiteral("a.png"), [&](const QString &, const QString &error) { uploadError = error; });
    EXPECT_TRUE(uploadError.contains(QStringLiteral("199"))) << "an unknown kind fails at once";
    EXPECT_EQ(owners().services->makeImagesUploadManager(nullptr), nullptr);

    // A sheet reads its account's secret from the keyring.
    auto blog = account(QStringLiteral("https://blog"));
    ASSERT_TRUE(publishing->storeSecret(*blog, QStringLiteral("pw")));
    sheet.setServiceItem(blog);
    EXPECT_EQ(sheet.serviceItemSecret().secret, QStringLiteral("pw"));
    SecretStore::setShared(nullptr);
}
