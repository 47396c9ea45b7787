// The run's shared services: made on first use once, in the support folder of that moment;
// installed ones win; the uploader of images made for an account only.
#include "app/SharedServices.h"

#include "app/FilePanelInterface.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "publish/core/KPLTumblrClient.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

class SharedServicesTest : public ::testing::Test
{
protected:
    QTemporaryDir temp;
    QUrl support; // empty: the folder can't be made
    // The folder is asked for through a callback and not copied, so a test can change `support`
    // between two calls. `support` is declared first and so exists before the services do.
    SharedServices services{[this] { return support; }};
};

TEST_F(SharedServicesTest, EachServiceIsMadeOnFirstUseAndKeptForTheRun)
{
    support = QUrl::fromLocalFile(temp.path());
    // The getters return different types, so each result is turned into a plain address that one
    // loop can compare.
    const struct {
        const char *name;
        std::function<const void *()> get;
    } getters[] = {
        {"library recent documents", [this] { return static_cast<const void *>(services.libraryRecentDocumentManager()); }},
        {"external recent documents", [this] { return static_cast<const void *>(services.externalRecentDocumentManager()); }},
        {"Tumblr client", [this] { return static_cast<const void *>(services.tumblrClient()); }},
        {"alert presenter", [this] { return static_cast<const void *>(services.alertPresenter()); }},
        {"file panel", [this] { return static_cast<const void *>(services.filePanel()); }},
        {"image-hosting accounts", [this] { return static_cast<const void *>(services.imagesUploadServiceManager()); }},
        {"publishing accounts", [this] { return static_cast<const void *>(services.publishingServiceManager()); }},
    };
    for (const auto &getter : getters) {
        const void *first = getter.get();
        ASSERT_NE(first, nullptr) << getter.name;
        // The folder is changed between the two calls: a service made anew for it would have
        // another address. It is set back afterwards, so that the next getter makes its service in
        // the first folder.
        support = QUrl::fromLocalFile(temp.path() + QStringLiteral("/elsewhere"));
        EXPECT_EQ(getter.get(), first) << getter.name << " is made once";
        support = QUrl::fromLocalFile(temp.path());
    }
}

TEST_F(SharedServicesTest, RecentListsWaitForASupportFolderAndAccountListsReadTheOneOfTheirFirstUse)
{
    // No folder, no list. The null result is not kept: the same calls succeed further down, once a
    // folder is given.
    EXPECT_EQ(services.libraryRecentDocumentManager(), nullptr);
    EXPECT_EQ(services.externalRecentDocumentManager(), nullptr);

    // An account list written by an earlier run is read from the folder given at first use.
    {
        // Lives in its own block, so it is gone before the services read the folder; the account
        // found later can only come from what was saved there.
        KPLPublishingServiceManager earlier(temp.path());
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(10);
        item->setName(QStringLiteral("Blog"));
        ASSERT_TRUE(earlier.addServiceItem(item));
    }
    support = QUrl::fromLocalFile(temp.path());
    ASSERT_NE(services.libraryRecentDocumentManager(), nullptr) << "retried once the folder exists";
    ASSERT_NE(services.externalRecentDocumentManager(), nullptr);
    // The first request for the accounts in this test. Asked before `support` was set, the list
    // would have been made, and kept, without this folder.
    const auto accounts = services.publishingServiceManager()->serviceItems();
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first()->name(), QStringLiteral("Blog"));
}

TEST_F(SharedServicesTest, InstalledServicesWinOverMadeOnes)
{
    support = QUrl::fromLocalFile(temp.path());
    auto alerts = std::make_shared<KPLAlertPresenter>();
    auto tumblr = std::make_shared<KPLTumblrClient>();
    auto publishing = std::make_shared<KPLPublishingServiceManager>(temp.path() + QStringLiteral("/other"));
    auto images = std::make_shared<KPLImagesUploadServiceManager>(temp.path() + QStringLiteral("/other"));
    // Making the default first shows that an installed service also replaces one already in use,
    // while the other three are installed before any is made.
    services.alertPresenter(); // made, then replaced
    services.setAlertPresenter(alerts);
    services.setTumblrClient(tumblr);
    services.setPublishingServiceManager(publishing);
    services.setImagesUploadServiceManager(images);
    // Compared by address: the getter must return the very object installed, not an equal one.
    EXPECT_EQ(services.alertPresenter(), alerts.get());
    EXPECT_EQ(services.tumblrClient(), tumblr.get());
    EXPECT_EQ(services.publishingServiceManager(), publishing.get());
    EXPECT_EQ(services.imagesUploadServiceManager(), images.get());
    EXPECT_EQ(services.documentController(), nullptr) << "the document controller is only ever installed";
}

TEST_F(SharedServicesTest, AnUploaderIsMadeForAnAccountOnlyAndByTheStandInWhenOneIsSet)
{
    // Without an account there is nothing to upload to, so the result is null and no default
    // uploader is made.
    EXPECT_EQ(services.makeImagesUploadManager(nullptr), nullptr);
    auto account = std::make_shared<KPLImagesUploadServiceItem>();
    account->setServiceType(202);
    EXPECT_NE(services.makeImagesUploadManager(account), nullptr);

    KPLImagesUploadServiceItemPtr asked;
    const auto standIn = std::make_shared<KPLImagesUploadManager>(account);
    services.setImagesUploaderStandIn([&](const KPLImagesUploadServiceItemPtr &item) {
        asked = item;
        return standIn;
    });
    EXPECT_EQ(services.makeImagesUploadManager(account), standIn);
    EXPECT_EQ(asked, account);
    EXPECT_EQ(services.makeImagesUploadManager(nullptr), nullptr) << "no account, no stand-in either";
}

} // namespace
