#include "tests/support/TestSupport.h"

#include "core/DataExt.h"
#include "platform/Archive.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/core/KPLPublishingAccountsFile.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kPub = QStringLiteral("VornPublishingService");
const QString kImg = QStringLiteral("VornImagesUploadService");
const QString kKey = QStringLiteral(".AbcdefghijklmnopQr");

// One installation: its data folder, keyring and two account lists.
struct Installation {
    QString dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::unique_ptr<KPLPublishingServiceManager> publishing;
    std::unique_ptr<KPLImagesUploadServiceManager> images;

    explicit Installation(const QString &folder) : dir(folder)
    {
        QDir().mkpath(dir);
        reopen();
    }
    // A new start: the lists read back from their files.
    void reopen()
    {
        publishing = std::make_unique<KPLPublishingServiceManager>(dir, secrets);
        images = std::make_unique<KPLImagesUploadServiceManager>(dir, secrets);
    }
    QByteArray listFiles() const
    {
        return VornTest::readFile(publishing->filePath()) + VornTest::readFile(images->filePath());
    }
    QStringList publishingNames() const
    {
        QStringList names;
        for (const auto &item : publishing->serviceItems()) {
            names << item->name();
        }
        return names;
    }
    QStringList imageNames() const
    {
        QStringList names;
        for (const auto &item : images->serviceItems()) {
            names << item->name();
        }
        return names;
    }
};

KPLPublishingServiceItemPtr account(quint64 type, const QString &name, const QString &secret, Installation &in)
{
    auto item = std::make_shared<KPLPublishingServiceItem>();
    item->setServiceType(type);
    item->setName(name);
    if (!secret.isEmpty()) {
        EXPECT_TRUE(in.publishing->storeSecret(*item, secret));
    }
    EXPECT_TRUE(in.publishing->addServiceItem(item));
    return item;
}

KPLImagesUploadServiceItemPtr imageAccount(quint64 type, const QString &name, const QString &serviceValue)
{
    auto item = std::make_shared<KPLImagesUploadServiceItem>();
    item->setServiceType(type);
    item->setName(name);
    item->setServiceValue(serviceValue);
    return item;
}

class AccountsFileTest : public ::testing::Test
{
protected:
    QString root = VornTest::homePath() + QLatin1Char('/')
                   + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
    QString file = root + QStringLiteral("/accounts.vornPublishData");

    // Every kind of secret keeping: keyring by serviceValue, none, Evernote's session, a secret in
    // serviceValue, a custom host without any.
    void fill(Installation &in)
    {
        account(10, QStringLiteral("wp"), QStringLiteral("wp-password"), in);
        account(15, QStringLiteral("evernote"), QStringLiteral("en-token"), in);
        auto wiz = account(19, QStringLiteral("wiz"), QString(), in);
        wiz->setServiceKey(QStringLiteral("me@mail.wiz.cn"));
        account(20, QStringLiteral("tumblr"), QStringLiteral("tok&secret"), in);
        ASSERT_TRUE(in.publishing->saveServices());

        auto imgur = imageAccount(201, QStringLiteral("imgur"), QStringLiteral("IMGUR-UUID"));
        ASSERT_TRUE(in.secrets->write(kImg, imgur->serviceValue(), QStringLiteral("imgur-refresh")));
        ASSERT_TRUE(in.images->addServiceItem(imgur).ok());
        ASSERT_TRUE(in.images->addServiceItem(imageAccount(203, QStringLiteral("qiniu"), QStringLiteral("qiniu-secret"))).ok());
        auto custom = imageAccount(202, QStringLiteral("custom"), QString());
        custom->setApiURL(QStringLiteral("http://127.0.0.1:1/upload"));
        custom->setFileDataName(QStringLiteral("file"));
        custom->setResponseURLPath(QStringLiteral("data.url"));
        ASSERT_TRUE(in.images->addServiceItem(custom).ok());
    }
};

} // namespace

TEST_F(AccountsFileTest, ExportThenImportIntoAnEmptyInstallationCarriesEveryAccountAndSecret)
{
    Installation from(root + QStringLiteral("/a"));
    fill(from);
    QString error;
    ASSERT_TRUE(KPLPublishingAccountsFile::writeExport(file, *from.publishing, *from.images, kKey, &error)) << error.toStdString();

    // The file: the user's only, and the encrypted keyed archive.
    EXPECT_EQ(QFileInfo(file).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const auto plain = DataExt::AES128DecryptedDataWithKey(VornTest::readFile(file), kKey);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->left(5), QByteArray("VNKA\x01", 5));
    // Exporting gives the lists no secrets.
    from.reopen();
    from.publishing->saveServices();
    from.images->saveServices();
    for (const char *secret : {"wp-password", "tok&secret", "imgur-refresh", "qiniu-secret"}) {
        EXPECT_FALSE(from.listFiles().contains(secret)) << secret;
    }

    Installation to(root + QStringLiteral("/b"));
    const auto result = KPLPublishingAccountsFile::importFile(file, kKey, *to.publishing, *to.images);
    EXPECT_TRUE(result.readable);
    EXPECT_TRUE(result.alerts.isEmpty()) << result.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(result.added, 6);
    EXPECT_EQ(result.skipped, 1);

    to.reopen();
    EXPECT_EQ(to.publishingNames(), (QStringList{"wp", "wiz", "tumblr"}));
    EXPECT_EQ(to.imageNames(), (QStringList{"imgur", "qiniu", "custom"}));
    const auto pub = to.publishing->serviceItems();
    EXPECT_EQ(pub[0]->serviceValue(), from.publishing->serviceItems()[0]->serviceValue());
    EXPECT_EQ(to.publishing->readSecret(*pub[0]).secret, QStringLiteral("wp-password"));
    EXPECT_EQ(to.publishing->readSecret(*pub[2]).secret, QStringLiteral("tok&secret"));
    EXPECT_EQ(pub[1]->serviceKey(), QStringLiteral("me@mail.wiz.cn"));
    EXPECT_TRUE(pub[1]->exString2().isEmpty());
    const auto img = to.images->serviceItems();
    EXPECT_EQ(to.secrets->read(kImg, QStringLiteral("IMGUR-UUID")).secret, QStringLiteral("imgur-refresh"));
    EXPECT_FALSE(img[0]->extData().contains(QStringLiteral("savedSecrectKeyVal")));
    // The Qiniu secret is back in memory from this installation's own keyring item.
    EXPECT_EQ(img[1]->serviceValue(), QStringLiteral("qiniu-secret"));
    EXPECT_TRUE(to.secrets->contains(kImg, img[1]->keychainAccount()));
    EXPECT_EQ(img[2]->fileDataName(), QStringLiteral("file"));
    for (const char *secret : {"wp-password", "tok&secret", "imgur-refresh", "qiniu-secret"}) {
        EXPECT_FALSE(to.listFiles().contains(secret)) << secret;
    }

    // A second import adds nothing.
    const auto again = KPLPublishingAccountsFile::importFile(file, kKey, *to.publishing, *to.images);
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.skipped, 7);
    EXPECT_EQ(to.publishing->serviceItems().size(), 3);
    EXPECT_EQ(to.images->serviceItems().size(), 3);
}

TEST_F(AccountsFileTest, UnreadableDataImportsNothingAndSaysSo)
{
    Installation from(root + QStringLiteral("/a"));
    fill(from);
    ASSERT_TRUE(KPLPublishingAccountsFile::writeExport(file, *from.publishing, *from.images, kKey));
    const QByteArray notAList = *DataExt::AES128EncryptedDataWithKey(
        Archive::keyedDataWithRootObject(QVariantMap{{QStringLiteral("a"), 1}}), kKey);

    const struct {
        const char *what;
        QByteArray data;
        QString key;
    } cases[] = {
        {"wrong key", VornTest::readFile(file), QStringLiteral(".Zyxwvutsrqponmlkji")},
        {"not encrypted", QByteArray("plain text, not a block"), kKey},
        {"root not a list", notAList, kKey},
        {"empty", QByteArray(), kKey},
    };
    for (const auto &c : cases) {
        Installation to(root + QStringLiteral("/b-") + QString::fromLatin1(c.what).replace(QLatin1Char(' '), QLatin1Char('-')));
        const auto result = KPLPublishingAccountsFile::importData(c.data, c.key, *to.publishing, *to.images);
        EXPECT_FALSE(result.readable) << c.what;
        EXPECT_EQ(result.added, 0) << c.what;
        ASSERT_EQ(result.alerts.size(), 1) << c.what;
        EXPECT_TRUE(result.alerts[0].startsWith(QStringLiteral("Error:"))) << c.what;
        EXPECT_TRUE(to.publishing->serviceItems().isEmpty()) << c.what;
        EXPECT_EQ(to.secrets->size(), 0) << c.what;
    }
    const auto missing = KPLPublishingAccountsFile::importFile(root + QStringLiteral("/none.vornPublishData"), kKey,
                                                               *from.publishing, *from.images);
    EXPECT_EQ(missing.added, 0);
    EXPECT_EQ(missing.alerts.size(), 1);
}

TEST_F(AccountsFileTest, ACustomHostsFieldValuesTravelInTheFileAndLandInTheKeyring)
{
    Installation from(root + QStringLiteral("/a"));
    auto custom = imageAccount(202, QStringLiteral("custom"), QString());
    custom->setApiURL(QStringLiteral("http://127.0.0.1:1/upload"));
    custom->setHeaderData({{QStringLiteral("Authorization"), QStringLiteral("Bearer HEADER-SECRET")}});
    ASSERT_TRUE(from.images->addServiceItem(custom).ok());
    ASSERT_TRUE(KPLPublishingAccountsFile::writeExport(file, *from.publishing, *from.images, kKey));

    Installation to(root + QStringLiteral("/b"));
    const auto result = KPLPublishingAccountsFile::importFile(file, kKey, *to.publishing, *to.images);
    EXPECT_EQ(result.added, 1);
    EXPECT_TRUE(result.alerts.isEmpty()) << result.alerts.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(to.listFiles().contains("HEADER-SECRET"));
    to.reopen();
    ASSERT_EQ(to.images->serviceItems().size(), 1);
    EXPECT_EQ(to.images->serviceItems()[0]->headerData(), custom->headerData());

    // A keyring that refuses leaves the account out, with an error.
    Installation refusing(root + QStringLiteral("/c"));
    refusing.secrets->setFailing(true);
    const auto refused = KPLPublishingAccountsFile::importFile(file, kKey, *refusing.publishing, *refusing.images);
    EXPECT_EQ(refused.added, 0);
    EXPECT_FALSE(refused.alerts.isEmpty());
    EXPECT_FALSE(refusing.listFiles().contains("HEADER-SECRET"));
}

TEST_F(AccountsFileTest, AFifoOrADeviceChosenAsTheFileIsRefusedAtOnce)
{
    ASSERT_TRUE(QDir().mkpath(root));
    VornTest::KnockedFifo fifo(root + QStringLiteral("/pipe.vornPublishData"));
    ASSERT_TRUE(fifo.made());
    const QString zero = root + QStringLiteral("/zero.vornPublishData");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    VornTest::MemoryCap cap(1024LL * 1024 * 1024);
    for (const QString &path : {root + QStringLiteral("/pipe.vornPublishData"), zero}) {
        SCOPED_TRACE(path.toStdString());
        Installation to(root + QStringLiteral("/b"));
        const auto result = KPLPublishingAccountsFile::importFile(path, kKey, *to.publishing, *to.images);
        EXPECT_EQ(result.added, 0);
        EXPECT_EQ(result.alerts, QStringList{QStringLiteral("Error: The file could not be read: it is not a regular file")});
    }
}

TEST_F(AccountsFileTest, AnAccountWhoseSecretTheKeyringRefusesIsLeftOutWithAnError)
{
    Installation from(root + QStringLiteral("/a"));
    fill(from);
    ASSERT_TRUE(KPLPublishingAccountsFile::writeExport(file, *from.publishing, *from.images, kKey));

    Installation to(root + QStringLiteral("/b"));
    to.secrets->setFailing(true);
    const auto result = KPLPublishingAccountsFile::importFile(file, kKey, *to.publishing, *to.images);
    // Only the accounts without a secret arrive: WizNote and the custom host.
    EXPECT_EQ(to.publishingNames(), (QStringList{"wiz"}));
    EXPECT_EQ(to.imageNames(), (QStringList{"custom"}));
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.alerts.size(), 4);
    for (const QString &alert : result.alerts) {
        EXPECT_TRUE(alert.startsWith(QStringLiteral("Error:")));
        EXPECT_FALSE(alert.contains(QStringLiteral("secret\"")));
    }
    to.secrets->setFailing(false);
    to.reopen();
    EXPECT_EQ(to.imageNames(), (QStringList{"custom"}));
}

TEST_F(AccountsFileTest, ExportFailsWhenTheKeyringCannotBeAskedAndWritesNothing)
{
    Installation from(root + QStringLiteral("/a"));
    fill(from);
    from.secrets->setFailing(true);
    QString error;
    EXPECT_FALSE(KPLPublishingAccountsFile::writeExport(file, *from.publishing, *from.images, kKey, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(file));
    // An unwritable destination is reported too.
    from.secrets->setFailing(false);
    EXPECT_FALSE(KPLPublishingAccountsFile::writeExport(root + QStringLiteral("/no/such/dir/x.vornPublishData"),
                                                       *from.publishing, *from.images, kKey, &error));
}

TEST_F(AccountsFileTest, TwoEqualAccountsInOneFileAddOneAndMatchingFollowsTheListedKind)
{
    Installation from(root + QStringLiteral("/a"));
    auto wp = account(10, QStringLiteral("wp"), QStringLiteral("pw"), from);
    from.publishing->setServices({wp, wp->copy()});
    auto custom = imageAccount(202, QStringLiteral("custom"), QString());
    custom->setApiURL(QStringLiteral("http://127.0.0.1:1/u"));
    from.images->setServices({custom, custom->copy()});
    ASSERT_TRUE(KPLPublishingAccountsFile::writeExport(file, *from.publishing, *from.images, kKey));

    Installation to(root + QStringLiteral("/b"));
    const auto result = KPLPublishingAccountsFile::importFile(file, kKey, *to.publishing, *to.images);
    EXPECT_EQ(result.added, 2);
    EXPECT_EQ(result.skipped, 2);

    // WizNote by name and address; custom hosts by their four fields; others by serviceValue.
    auto wiz = std::make_shared<KPLPublishingServiceItem>();
    wiz->setServiceType(19);
    wiz->setName(QStringLiteral("wiz"));
    wiz->setServiceKey(QStringLiteral("a@wiz"));
    auto otherAddress = wiz->copy();
    otherAddress->setServiceKey(QStringLiteral("b@wiz"));
    EXPECT_TRUE(KPLPublishingAccountsFile::isHavePublishServiceItem(*wiz->copy(), {wiz}));
    EXPECT_FALSE(KPLPublishingAccountsFile::isHavePublishServiceItem(*otherAddress, {wiz}));
    auto noValue = std::make_shared<KPLPublishingServiceItem>();
    noValue->setServiceType(10);
    EXPECT_FALSE(KPLPublishingAccountsFile::isHavePublishServiceItem(*noValue, {noValue->copy()}));
    auto otherPath = custom->copy();
    otherPath->setResponseURLPath(QStringLiteral("url"));
    EXPECT_FALSE(KPLPublishingAccountsFile::isHaveImagesUploadItem({custom}, *otherPath));
}
