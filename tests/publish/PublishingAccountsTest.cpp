#include "tests/support/TestSupport.h"

#include "platform/NotificationCenter.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "upload/core/KPLServiceListFile.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <limits>

#include <gtest/gtest.h>

namespace {

KPLPublishingServiceItemPtr account(quint64 type, const QString &name)
{
    auto item = std::make_shared<KPLPublishingServiceItem>();
    item->setServiceType(type);
    item->setName(name);
    item->setUrl(QStringLiteral("https://blog.example/") + name);
    return item;
}

class PublishingAccountsTest : public ::testing::Test
{
protected:
    QString dir = VornTest::homePath() + QStringLiteral("/support");
    QString file = dir + QStringLiteral("/publishingService.data");
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    std::unique_ptr<KPLPublishingServiceManager> manager()
    {
        return std::make_unique<KPLPublishingServiceManager>(dir, secrets);
    }
};

} // namespace

TEST_F(PublishingAccountsTest, OldKindsLoadKeepTheirPlaceAndIconsAndSaveBackUnchanged)
{
    auto legacyTumblr = account(13, QStringLiteral("old-tumblr"));
    legacyTumblr->setServiceKey(QStringLiteral("user"));
    auto scriptogram = account(14, QStringLiteral("scripto"));
    auto wordpress = account(10, QStringLiteral("wp"));
    wordpress->setBlogId(std::numeric_limits<qint64>::max());
    wordpress->setXmlrpc(QStringLiteral("https://blog.example/xmlrpc.php"));
    wordpress->setExFloat1(2.5);
    wordpress->setExNum1(-3);
    const QList<QVariantMap> maps{legacyTumblr->archiveMap(), wordpress->archiveMap(), scriptogram->archiveMap()};
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(KPLServiceListFile::write(file, maps));

    auto m = manager();
    const auto items = m->serviceItems();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->serviceType(), 13u);
    EXPECT_EQ(items[1]->blogId(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(items[2]->serviceType(), 14u);
    EXPECT_EQ(KPLPublishingServiceItem::displayImageName(13), QStringLiteral("tumblr-64"));
    EXPECT_EQ(KPLPublishingServiceItem::displayImageName(14), QStringLiteral("scriptogr-64"));
    EXPECT_FALSE(items[0]->displayImage().isNull());
    EXPECT_FALSE(items[2]->displayImage().isNull());
    ASSERT_TRUE(m->saveServices());
    const KPLServiceListFile::ReadResult reread =
        KPLServiceListFile::read(file, QStringLiteral("KPLPublishingServiceItem"));
    EXPECT_EQ(reread.records, maps);
}

TEST_F(PublishingAccountsTest, IconsByCodeAndNoneOutsideTheKnownCodes)
{
    const struct {
        quint64 type;
        const char *icon;
    } cases[] = {{10, "wordpress-org-64"}, {11, "wordpress-64"}, {12, "metaweblogAPI-64"}, {15, "evernote-64"},
                 {16, "evernote-64"},      {17, "blogger-64"},   {18, "medium-64"},        {19, "wiznote-64"},
                 {20, "tumblr-64"},        {9, ""},              {21, ""},                 {200, ""}};
    for (const auto &c : cases) {
        EXPECT_EQ(KPLPublishingServiceItem::displayImageName(c.type), QLatin1String(c.icon)) << c.type;
        EXPECT_EQ(account(c.type, QStringLiteral("x"))->displayImage().isNull(), *c.icon == 0) << c.type;
    }
}

TEST_F(PublishingAccountsTest, AddingAppendsReorderingSticksAndRemovalGoesByIdentity)
{
    auto m = manager();
    int posted = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLPublishingServiceManagerServicesDidChanged, m.get(),
                                                    [&](const Notification &) { ++posted; });
    const auto a = account(10, QStringLiteral("same"));
    const auto b = account(10, QStringLiteral("same"));
    const auto c = account(18, QStringLiteral("medium"));
    m->addServiceItem(a);
    m->addServiceItem(b);
    m->addServiceItem(c);
    EXPECT_EQ(m->serviceItems().last(), c);

    m->setServices({c, a, b});
    ASSERT_TRUE(m->saveServices());
    auto names = [](const QList<KPLPublishingServiceItemPtr> &items) {
        QStringList list;
        for (const auto &item : items) {
            list << QString::number(item->serviceType());
        }
        return list;
    };
    EXPECT_EQ(names(manager()->serviceItems()), (QStringList{QStringLiteral("18"), QStringLiteral("10"), QStringLiteral("10")}));

    ASSERT_TRUE(m->removeServiceItem(a));
    const auto items = m->serviceItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1], b);
    EXPECT_EQ(posted, 5);
    EXPECT_EQ(m->serviceItems().size(), 2);
}

TEST_F(PublishingAccountsTest, SecretsGoToTheKeyringUnderANewUUIDAndNeverIntoTheList)
{
    auto m = manager();
    auto medium = account(18, QStringLiteral("medium"));
    QString error;
    ASSERT_TRUE(m->storeSecret(*medium, QStringLiteral("integration-token"), &error));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(medium->serviceValue())
                    .hasMatch())
        << medium->serviceValue().toStdString();
    EXPECT_TRUE(secrets->contains(QStringLiteral("VornPublishingService"), medium->serviceValue()));
    medium->setExString2(QStringLiteral("integration-token")); // as an account export leaves it
    m->addServiceItem(medium);
    const QByteArray bytes = VornTest::readFile(file);
    EXPECT_TRUE(bytes.startsWith(QByteArray("VNKA\x01", 5)));
    EXPECT_FALSE(bytes.contains("integration-token"));
    EXPECT_FALSE(bytes.contains("exString2"));
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());

    const auto reread = manager()->serviceItems();
    ASSERT_EQ(reread.size(), 1);
    EXPECT_EQ(reread[0]->exString2(), QString());
    EXPECT_EQ(m->readSecret(*reread[0]).secret, QStringLiteral("integration-token"));
    ASSERT_TRUE(m->deleteSecret(*reread[0]));
    EXPECT_FALSE(m->readSecret(*reread[0]).found);

    // An account without a keyring name has nothing stored.
    EXPECT_FALSE(m->readSecret(*account(19, QStringLiteral("wiz"))).found);
    secrets->setFailing(true);
    auto blogger = account(17, QStringLiteral("blogger"));
    EXPECT_FALSE(m->storeSecret(*blogger, QStringLiteral("refresh"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(PublishingAccountsTest, WrongTypesReadAsMissingAndUnreadableListsAreSetAside)
{
    QVariantMap map = account(12, QStringLiteral("meta"))->archiveMap();
    map.insert(QStringLiteral("blogId"), QStringLiteral("12"));
    map.insert(QStringLiteral("exFloat1"), 3); // a whole number is a number
    map.insert(QStringLiteral("exNum2"), 1.5);
    map.insert(QStringLiteral("url"), QVariantList{});
    map.insert(QStringLiteral("exString2"), QStringLiteral("SECRET-FROM-ELSEWHERE"));
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(KPLServiceListFile::write(file, {map}));
    auto items = manager()->serviceItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->blogId(), 0);
    EXPECT_EQ(items[0]->exFloat1(), 3.0);
    EXPECT_EQ(items[0]->exNum2(), 0);
    EXPECT_EQ(items[0]->url(), QString());
    EXPECT_EQ(items[0]->exString2(), QString());
    EXPECT_EQ(items[0]->name(), QStringLiteral("meta"));

    ASSERT_TRUE(VornTest::writeFile(file, QByteArray("VNKA\x01garbage", 12)));
    auto m = manager();
    EXPECT_TRUE(m->serviceItems().isEmpty());
    ASSERT_TRUE(m->addServiceItem(account(10, QStringLiteral("fresh"))));
    EXPECT_EQ(VornTest::readFile(file + QStringLiteral(".unreadable")), QByteArray("VNKA\x01garbage", 12));
    EXPECT_EQ(manager()->serviceItems().size(), 1);
}

TEST_F(PublishingAccountsTest, AFullDiskKeepsEveryAccountOfTheListAndSaysTheSaveFailed)
{
    auto m = manager();
    m->addServiceItem(account(10, QStringLiteral("first")));
    m->addServiceItem(account(18, QStringLiteral("second")));
    const QByteArray before = VornTest::readFile(file);
    ASSERT_FALSE(before.isEmpty());

    QString error;
    bool saved = true;
    {
        VornTest::FullDisk full;
        saved = m->addServiceItem(account(17, QStringLiteral("third")), &error);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(VornTest::readFile(file), before);
    EXPECT_EQ(manager()->serviceItems().size(), 2);
}
