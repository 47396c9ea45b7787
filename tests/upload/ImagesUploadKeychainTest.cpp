#include "tests/support/TestSupport.h"

#include "platform/keychain/Keychain.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

// A Qiniu secret saved with the desktop keyring: the list file holds none, `secret-tool` finds it
// under the account's own name, and a new run reads it back.
TEST(ImagesUploadKeychain, QiniuSecretsRoundTripThroughTheDesktopKeyring)
{
    const QString dir = VornTest::homePath() + QStringLiteral("/support");
    const QString secret = QStringLiteral("qiniu-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto keychain = std::make_shared<Keychain>();
    QString account;
    {
        KPLImagesUploadServiceManager manager(dir, keychain);
        auto item = std::make_shared<KPLImagesUploadServiceItem>();
        item->setServiceType(203);
        item->setName(QStringLiteral("Bucket"));
        item->setServiceValue(secret);
        const auto saved = manager.addServiceItem(item);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString() << saved.secretError.toStdString();
        account = item->keychainAccount();
    }
    EXPECT_FALSE(VornTest::readFile(dir + QStringLiteral("/imagesUploadService.data")).contains(secret.toUtf8()));

    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               QStringLiteral("VornImagesUploadService"), QStringLiteral("user"), account});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(tool.readAllStandardOutput()), secret);

    KPLImagesUploadServiceManager again(dir, keychain);
    const auto items = again.serviceItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->serviceValue(), secret);
    ASSERT_TRUE(again.removeServiceItem(items[0]));
    EXPECT_FALSE(keychain->read(QStringLiteral("VornImagesUploadService"), account).found);
}

// A custom host's header and form values saved with the desktop keyring: the list file keeps the
// field names only, the keyring holds the values under the account's own name, a new run reads them
// back.
TEST(ImagesUploadKeychain, ACustomHostsFieldValuesRoundTripThroughTheDesktopKeyring)
{
    const QString dir = VornTest::homePath() + QStringLiteral("/support-custom");
    const QString token = QStringLiteral("token-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto keychain = std::make_shared<Keychain>();
    const KPLImagesUploadServiceItem::Pairs header{{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}};
    QString account;
    {
        KPLImagesUploadServiceManager manager(dir, keychain);
        auto item = std::make_shared<KPLImagesUploadServiceItem>();
        item->setServiceType(202);
        item->setName(QStringLiteral("Host"));
        item->setHeaderData(header);
        const auto saved = manager.addServiceItem(item);
        ASSERT_TRUE(saved.ok()) << saved.error.toStdString() << saved.secretError.toStdString();
        account = item->keychainAccount();
    }
    const QByteArray list = VornTest::readFile(dir + QStringLiteral("/imagesUploadService.data"));
    EXPECT_FALSE(list.contains(token.toUtf8()));
    EXPECT_TRUE(list.contains("Authorization"));

    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               QStringLiteral("VornImagesUploadService"), QStringLiteral("user"), account});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_TRUE(QString::fromUtf8(tool.readAllStandardOutput()).contains(token));

    KPLImagesUploadServiceManager again(dir, keychain);
    const auto items = again.serviceItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->headerData(), header);
    ASSERT_TRUE(again.removeServiceItem(items[0]));
    EXPECT_FALSE(keychain->read(QStringLiteral("VornImagesUploadService"), account).found);
}
