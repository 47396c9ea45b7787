#include "tests/support/TestSupport.h"

#include "platform/Archive.h"
#include "platform/NotificationCenter.h"
#include "platform/keychain/MemorySecretStore.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/core/KPLServiceListFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

const QString kService = QStringLiteral("VornImagesUploadService");

// Builds a record that belongs to no manager yet. It is a shared pointer because the manager keeps
// the same object, which lets tests compare list entries by identity and see changes made to a
// record after it was added.
KPLImagesUploadServiceItemPtr account(quint64 type, const QString &name, const QString &apiURL = QString())
{
    auto item = std::make_shared<KPLImagesUploadServiceItem>();
    item->setServiceType(type);
    item->setName(name);
    item->setApiURL(apiURL);
    return item;
}

class ImagesUploadAccountsTest : public ::testing::Test
{
protected:
    QString dir = VornTest::homePath() + QStringLiteral("/support");
    // Built from dir, so it must stay declared after it: members are initialised in the order of
    // their declaration.
    QString file = dir + QStringLiteral("/imagesUploadService.data");
    // Shared by each manager of a test, as a real keyring would outlive the program. With a store
    // per manager, a reread could not find the secrets saved before it.
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();

    // Returns a new manager on each call, with nothing in memory from earlier ones. Calling
    // manager() again therefore stands for restarting the program, while tests that need the same
    // list in memory hold on to one manager.
    std::unique_ptr<KPLImagesUploadServiceManager> manager()
    {
        return std::make_unique<KPLImagesUploadServiceManager>(dir, secrets);
    }
};

} // namespace

TEST_F(ImagesUploadAccountsTest, ARecordKeepsEveryPropertyThroughTheListFile)
{
    auto custom = account(202, QStringLiteral("My host"), QStringLiteral("https://up.example/api"));
    custom->setServiceKey(QStringLiteral("key"));
    custom->setFileDataName(QStringLiteral("file"));
    custom->setResponseURLPath(QStringLiteral("data/link"));
    custom->setHeaderData({{QStringLiteral("Authorization"), QStringLiteral("Client-ID x")}});
    // The second field has an empty value on purpose: its name has to survive the round trip even
    // though there is nothing to store for it.
    custom->setFormData({{QStringLiteral("album"), QStringLiteral("a")}, {QStringLiteral("b"), QString()}});
    custom->setResponsePrefix(QStringLiteral("https://cdn/"));
    custom->setExtData({{QStringLiteral("imgSuffix"), QStringLiteral("!w")}, {QStringLiteral("noDatePrefix"), true}});
    custom->setServiceValue(QStringLiteral("not a secret for 202"));
    ASSERT_TRUE(manager()->addServiceItem(custom).ok());

    const auto items = manager()->serviceItems();
    ASSERT_EQ(items.size(), 1);
    // Compares through the key list rather than through the getters, so the same loop covers each
    // property that the class declares as stored.
    for (const QString &key : KPLImagesUploadServiceItem::mutableKeys()) {
        EXPECT_EQ(items[0]->valueForKey(key), custom->valueForKey(key)) << key.toStdString();
    }
    const auto copy = custom->copy();
    for (const QString &key : KPLImagesUploadServiceItem::mutableKeys()) {
        EXPECT_EQ(copy->valueForKey(key), custom->valueForKey(key)) << key.toStdString();
    }
    // The eleven keys match the eleven properties set above, counting type, name and address from
    // account(). A property added to the class breaks this count, a reminder to give it a value
    // here; otherwise the loops would only compare two defaults.
    EXPECT_EQ(KPLImagesUploadServiceItem::mutableKeys().size(), 11);
}

TEST_F(ImagesUploadAccountsTest, IconsItemKeysAndHashesNameAccountsAsSettingsExpect)
{
    // Type 205 shares its icon with 202, while the other types have one of their own. The second
    // check in the loop also loads the image, so a right name without a picture behind it fails
    // too.
    const struct {
        quint64 type;
        const char *icon;
    } icons[] = {{200, "google-photos-64"}, {201, "imgur-64"}, {202, "img-upload-custom-64"},
                 {203, "qiniu-64"},         {204, "upyun-64"}, {205, "img-upload-custom-64"}};
    for (const auto &c : icons) {
        EXPECT_EQ(KPLImagesUploadServiceItem::displayImageName(c.type), QLatin1String(c.icon)) << c.type;
        EXPECT_FALSE(account(c.type, QStringLiteral("x"))->displayImage().isNull()) << c.type;
    }

    // The key is the name and the address joined by a hyphen, with nothing escaped: hyphens inside
    // either part stay as they are. With both parts empty, only the joining hyphen is left.
    EXPECT_EQ(account(202, QStringLiteral("a-b"), QStringLiteral("http://h/x-y"))->itemKey(), QStringLiteral("a-b-http://h/x-y"));
    EXPECT_EQ(account(202, QString(), QString())->itemKey(), QStringLiteral("-"));

    using M = KPLImagesUploadServiceManager;
    // Same type and same name, so only the address can tell these two apart. For Imgur the address
    // has to be part of the hash.
    const auto imgurA = account(201, QStringLiteral("me"), QStringLiteral("https://imgur.com/user/a"));
    const auto imgurB = account(201, QStringLiteral("me"), QStringLiteral("https://imgur.com/user/b"));
    EXPECT_NE(M::imagesUploadServiceHashWithServiceItem(*imgurA), M::imagesUploadServiceHashWithServiceItem(*imgurB));
    // The opposite case: for type 202 the address is left out of the hash, so a custom host keeps
    // its hash when its address is edited but not when it is renamed.
    const auto customA = account(202, QStringLiteral("Same"), QStringLiteral("https://one"));
    const auto customB = account(202, QStringLiteral("Same"), QStringLiteral("https://two"));
    EXPECT_EQ(M::imagesUploadServiceHashWithServiceItem(*customA), M::imagesUploadServiceHashWithServiceItem(*customB));
    // MD5 of "202-Same" in upper-case hex.
    EXPECT_EQ(M::imagesUploadServiceHashWithServiceItem(*customA), QStringLiteral("497E25450BC9D6FA70B225DEBB39546D"));
}

TEST_F(ImagesUploadAccountsTest, TheListKeepsItsOrderAndRemovesOnlyTheRecordGiven)
{
    // This also shows that a missing file reads as an empty list, and that the test starts without
    // a list left by another.
    EXPECT_TRUE(manager()->serviceItems().isEmpty()); // no file yet
    auto m = manager();
    int posted = 0;
    QObject observer;
    // Registered for m alone, so that the other managers made in this test can't add to the count.
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLImagesUploadServiceManagerServicesDidChanged, m.get(),
                                                    [&](const Notification &) { ++posted; });
    const auto first = account(202, QStringLiteral("Twin"));
    // Equal to the first in type, name and address. Removing by content or by itemKey() could take
    // the wrong twin, so removal has to go by the object itself.
    const auto second = account(202, QStringLiteral("Twin"));
    const auto third = account(201, QStringLiteral("Imgur"));
    m->addServiceItem(first);
    m->addServiceItem(second);
    m->addServiceItem(third);
    EXPECT_TRUE(m->removeServiceItem(second));
    // Three additions and one removal, with one notification for each.
    EXPECT_EQ(posted, 4);
    const auto items = m->serviceItems();
    ASSERT_EQ(items.size(), 2);
    // Compares pointers: the manager hands out the very objects it was given, in the order they
    // were added.
    EXPECT_EQ(items[0], first);
    EXPECT_EQ(items[1], third);

    const auto reread = manager()->serviceItems();
    ASSERT_EQ(reread.size(), 2);
    EXPECT_EQ(reread[0]->name(), QStringLiteral("Twin"));
    EXPECT_EQ(reread[1]->serviceType(), 201u);

    // Replacing the list saves nothing by itself.
    m->setServices({});
    EXPECT_TRUE(m->serviceItems().isEmpty());
    // A new manager still finds both records, because setServices() changed only the list in m's
    // memory.
    EXPECT_EQ(manager()->serviceItems().size(), 2);
}

TEST_F(ImagesUploadAccountsTest, QiniuAndUpYunSecretsGoToTheKeyringNeverToTheFile)
{
    auto qiniu = account(203, QStringLiteral("Bucket"));
    qiniu->setServiceKey(QStringLiteral("access"));
    qiniu->setServiceValue(QStringLiteral("QINIU-SECRET-KEY"));
    auto upyun = account(204, QStringLiteral("Up"));
    upyun->setServiceValue(QStringLiteral("UPYUN-PASSWORD"));
    auto m = manager();
    m->addServiceItem(qiniu);
    const KPLImagesUploadServiceManager::SaveResult saved = m->addServiceItem(upyun);
    ASSERT_TRUE(saved.ok()) << saved.error.toStdString();

    const QByteArray bytes = VornTest::readFile(file);
    // The file opens with the four letters VNKA and a byte of value 1, which shows it was written
    // as an archive before its contents are searched for secrets.
    EXPECT_TRUE(bytes.startsWith(QByteArray("VNKA\x01", 5)));
    EXPECT_FALSE(bytes.contains("QINIU-SECRET-KEY"));
    EXPECT_FALSE(bytes.contains("UPYUN-PASSWORD"));
    // Qt keeps group permissions in the hex digit 0x0070 and those of others in 0x0007, so the
    // mask gives zero only when the owner alone has access.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(qiniu->serviceValue(), QStringLiteral("QINIU-SECRET-KEY")); // memory keeps it

    // Read after the save and kept in a local, as the later checks need the name even when the
    // account has been removed.
    const QString qiniuAccount = qiniu->keychainAccount();
    EXPECT_TRUE(qiniuAccount.startsWith(QStringLiteral("img-")));
    EXPECT_NE(qiniuAccount, upyun->keychainAccount());
    EXPECT_EQ(secrets->read(kService, qiniuAccount).secret, QStringLiteral("QINIU-SECRET-KEY"));

    const auto reread = manager()->serviceItems();
    ASSERT_EQ(reread.size(), 2);
    EXPECT_EQ(reread[0]->serviceValue(), QStringLiteral("QINIU-SECRET-KEY"));
    EXPECT_EQ(reread[1]->serviceValue(), QStringLiteral("UPYUN-PASSWORD"));
    // The keyring name has to come back unchanged with the record, since it is the only link from
    // the list to the stored secret.
    EXPECT_EQ(reread[0]->keychainAccount(), qiniuAccount);

    // A copy added as another account gets a keyring item of its own.
    auto copy = qiniu->copy();
    copy->setServiceValue(QStringLiteral("OTHER-SECRET"));
    m->addServiceItem(copy);
    EXPECT_NE(copy->keychainAccount(), qiniuAccount);
    // Had the copy kept the original's keyring name, saving it would have replaced this value with
    // OTHER-SECRET.
    EXPECT_EQ(secrets->read(kService, qiniuAccount).secret, QStringLiteral("QINIU-SECRET-KEY"));

    // Removing an account deletes its secret.
    EXPECT_TRUE(m->removeServiceItem(qiniu));
    EXPECT_FALSE(secrets->contains(kService, qiniuAccount));
}

TEST_F(ImagesUploadAccountsTest, AListWithSecretsInsideIsReadAsItIsAndCleanedAtTheNextSave)
{
    auto legacy = account(203, QStringLiteral("Old"));
    legacy->setServiceValue(QStringLiteral("LEGACY-SECRET"));
    // With true the map includes the secrets, which an ordinary save leaves out. Writing it
    // directly with KPLServiceListFile goes round the manager and gives a list with LEGACY-SECRET
    // in the clear.
    QVariantMap map = legacy->archiveMap(true);
    QVariantMap ext{{QStringLiteral("savedSecrectKeyVal"), QStringLiteral("EXPORTED")}};
    map.insert(QStringLiteral("extData"), ext);
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(KPLServiceListFile::write(file, {map}));

    auto m = manager();
    const auto items = m->serviceItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->serviceValue(), QStringLiteral("LEGACY-SECRET"));
    // The exported secret is dropped from extData on reading, whereas the service value above is
    // kept, as the account needs it to work.
    EXPECT_FALSE(items[0]->extData().contains(QStringLiteral("savedSecrectKeyVal")));
    ASSERT_TRUE(m->saveServices().ok());
    const QByteArray bytes = VornTest::readFile(file);
    EXPECT_FALSE(bytes.contains("LEGACY-SECRET"));
    EXPECT_FALSE(bytes.contains("savedSecrectKeyVal"));
    // The save moved the secret: it is gone from the file and can be found under the record's
    // keyring name.
    EXPECT_EQ(secrets->read(kService, items[0]->keychainAccount()).secret, QStringLiteral("LEGACY-SECRET"));

    // Nor does a record carrying an export's secret in memory write it.
    auto exported = account(202, QStringLiteral("Custom"));
    exported->setExtData({{QStringLiteral("savedSecrectKeyVal"), QStringLiteral("EXPORTED")}});
    m->addServiceItem(exported);
    EXPECT_FALSE(VornTest::readFile(file).contains("EXPORTED"));
}

TEST_F(ImagesUploadAccountsTest, ACustomHostsHeaderAndFormValuesGoToTheKeyringAndTheListKeepsTheirNames)
{
    auto custom = account(202, QStringLiteral("My host"), QStringLiteral("https://up.example/api"));
    custom->setHeaderData({{QStringLiteral("Authorization"), QStringLiteral("Bearer HEADER-SECRET")}});
    custom->setFormData({{QStringLiteral("token"), QStringLiteral("FORM-SECRET")}, {QStringLiteral("album"), QString()}});
    auto m = manager();
    ASSERT_TRUE(m->addServiceItem(custom).ok());

    const QByteArray bytes = VornTest::readFile(file);
    EXPECT_FALSE(bytes.contains("HEADER-SECRET"));
    EXPECT_FALSE(bytes.contains("FORM-SECRET"));
    // The names stay in the file, including album, which has no value, so the fields can be listed
    // in order without the keyring.
    EXPECT_TRUE(bytes.contains("Authorization") && bytes.contains("token") && bytes.contains("album"));
    const QString keyringAccount = custom->keychainAccount();
    EXPECT_TRUE(keyringAccount.startsWith(QStringLiteral("img-")));
    // Looks for a part of the text rather than the whole, because one keyring item holds the
    // header and the form values together.
    EXPECT_TRUE(secrets->read(kService, keyringAccount).secret.contains(QStringLiteral("FORM-SECRET")));
    EXPECT_EQ(custom->formData().value(0).second, QStringLiteral("FORM-SECRET")); // memory keeps them

    const auto reread = manager()->serviceItems();
    ASSERT_EQ(reread.size(), 1);
    EXPECT_EQ(reread[0]->headerData(), custom->headerData());
    EXPECT_EQ(reread[0]->formData(), custom->formData());

    // A value emptied on purpose stays empty; a field renamed gets no old value.
    custom->setHeaderData({{QStringLiteral("Authorization"), QString()}});
    // The field token becomes key in the same position. If stored values were matched by position,
    // key would come back holding FORM-SECRET.
    custom->setFormData({{QStringLiteral("key"), QString()}, {QStringLiteral("album"), QString()}});
    ASSERT_TRUE(m->saveServices().ok());
    const auto emptied = manager()->serviceItems();
    ASSERT_EQ(emptied.size(), 1);
    EXPECT_EQ(emptied[0]->headerData(), custom->headerData());
    EXPECT_EQ(emptied[0]->formData(), custom->formData());

    // The keyring name noted after the first save is still the one in use, so removing the account
    // clears what the later save stored as well.
    EXPECT_TRUE(m->removeServiceItem(custom));
    EXPECT_FALSE(secrets->contains(kService, keyringAccount));
}

TEST_F(ImagesUploadAccountsTest, AListWithACustomHostsValuesInTheClearIsCleanedWhenItIsRead)
{
    // The list as an earlier version wrote it: the values inside.
    auto custom = account(202, QStringLiteral("Old host"), QStringLiteral("https://up.example/api"));
    custom->setHeaderData({{QStringLiteral("Authorization"), QStringLiteral("Bearer LEGACY-HEADER")}});
    custom->setFormData({{QStringLiteral("token"), QStringLiteral("LEGACY-FORM")}});
    ASSERT_TRUE(QDir().mkpath(dir));
    ASSERT_TRUE(KPLServiceListFile::write(file, {custom->archiveMap(true)}));
    const QByteArray legacy = VornTest::readFile(file);
    // Makes sure the planted file really holds the value in the clear; without this, the checks
    // that it is gone would pass for nothing.
    ASSERT_TRUE(legacy.contains("LEGACY-FORM"));

    // While the keyring refuses, the file keeps them: nothing is lost.
    secrets->setFailing(true);
    auto refused = manager()->serviceItems();
    ASSERT_EQ(refused.size(), 1);
    EXPECT_EQ(refused[0]->formData(), custom->formData());
    // Byte for byte the same: with the keyring failing, the file is the only place where the
    // values exist, so it must not be rewritten.
    EXPECT_EQ(VornTest::readFile(file), legacy);

    secrets->setFailing(false);
    // Reading is enough to move the values here; no save is called. The order matters inside the
    // manager too: the keyring has to accept them before the file gives them up.
    const auto items = manager()->serviceItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->headerData(), custom->headerData());
    EXPECT_EQ(items[0]->formData(), custom->formData());
    const QByteArray cleaned = VornTest::readFile(file);
    EXPECT_FALSE(cleaned.contains("LEGACY-HEADER"));
    EXPECT_FALSE(cleaned.contains("LEGACY-FORM"));
    EXPECT_TRUE(cleaned.contains("Authorization"));
    // The file no longer holds the values, so this read can only have got them from the keyring.
    const auto again = manager()->serviceItems();
    ASSERT_EQ(again.size(), 1);
    EXPECT_EQ(again[0]->formData(), custom->formData());
}

TEST_F(ImagesUploadAccountsTest, ASecretTheKeyringRefusesIsReportedAndNeverWrittenInTheClear)
{
    secrets->setFailing(true);
    auto qiniu = account(203, QStringLiteral("Bucket"));
    qiniu->setServiceValue(QStringLiteral("QINIU-SECRET-KEY"));
    const KPLImagesUploadServiceManager::SaveResult saved = manager()->addServiceItem(qiniu);
    // The two results are separate: the list itself was written, but ok() also requires each
    // secret to be stored. A caller that looks at written alone would miss the lost secret.
    EXPECT_TRUE(saved.written);
    EXPECT_FALSE(saved.ok());
    ASSERT_EQ(saved.secretsNotStored.size(), 1);
    EXPECT_EQ(saved.secretsNotStored[0], qiniu);
    EXPECT_FALSE(saved.secretError.isEmpty());
    // The error may be shown or logged, so it must not carry the secret it failed to store.
    EXPECT_FALSE(saved.secretError.contains(QStringLiteral("QINIU-SECRET-KEY")));
    EXPECT_FALSE(VornTest::readFile(file).contains("QINIU-SECRET-KEY"));
    EXPECT_EQ(qiniu->serviceValue(), QStringLiteral("QINIU-SECRET-KEY"));

    // A keyring that can't delete keeps the account (and says why).
    auto m = manager();
    const auto items = m->serviceItems();
    ASSERT_EQ(items.size(), 1);
    QString error;
    // The store is still failing from the top of the test. Removal deletes the secret first and
    // gives up when that fails; dropping the record anyway would leave a secret in the keyring
    // with nothing pointing to it.
    EXPECT_FALSE(m->removeServiceItem(items[0], &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(m->serviceItems().size(), 1);
}

TEST_F(ImagesUploadAccountsTest, ReadingSkipsWhatIsNotAnAccountAndEmptiesWrongTypes)
{
    QVariantMap good = account(202, QStringLiteral("Good"))->archiveMap(true);
    // Starts from a valid record, so each change below tests one wrong type: text for a number, a
    // number for text, a pair with one half, text for a map.
    QVariantMap wrong = good;
    wrong.insert(QStringLiteral("serviceType"), QStringLiteral("202"));
    wrong.insert(QStringLiteral("name"), 42);
    wrong.insert(QStringLiteral("headerData"), QVariantList{QVariantList{QStringLiteral("only one")}});
    wrong.insert(QStringLiteral("extData"), QStringLiteral("not a map"));
    // A valid value among the broken ones, to show that the record is kept and only its bad fields
    // are emptied.
    wrong.insert(QStringLiteral("apiURL"), QStringLiteral("kept"));
    QVariantMap other = good;
    other.insert(QStringLiteral("$class"), QStringLiteral("KPLPublishingServiceItem"));
    ASSERT_TRUE(QDir().mkpath(dir));
    // Written through Archive because the list mixes in entries that are not maps. Of the six,
    // only good and wrong are accounts; other is a well-formed map but names a different class.
    ASSERT_TRUE(Archive::writeFile(file, Archive::keyedDataWithRootObject(
        QVariantList{QStringLiteral("text"), good, 7, wrong, other, QVariantList{}})));

    const auto items = manager()->serviceItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0]->name(), QStringLiteral("Good"));
    EXPECT_EQ(items[1]->serviceType(), 0u);
    EXPECT_EQ(items[1]->name(), QString());
    EXPECT_TRUE(items[1]->headerData().isEmpty());
    EXPECT_TRUE(items[1]->extData().isEmpty());
    EXPECT_EQ(items[1]->apiURL(), QStringLiteral("kept"));
}

TEST_F(ImagesUploadAccountsTest, AnUnreadableListIsSetAsideBeforeTheNextSave)
{
    ASSERT_TRUE(VornTest::writeFile(file, "not an archive at all"));
    auto m = manager();
    EXPECT_TRUE(m->serviceItems().isEmpty());
    EXPECT_FALSE(m->readError().isEmpty());
    EXPECT_EQ(VornTest::readFile(file), QByteArray("not an archive at all")); // reading changes nothing
    // The save has to move the unreadable file away before writing, or the new list would
    // overwrite data that might still be recovered.
    ASSERT_TRUE(m->addServiceItem(account(202, QStringLiteral("New"))).ok());
    EXPECT_EQ(VornTest::readFile(file + QStringLiteral(".unreadable")), QByteArray("not an archive at all"));
    EXPECT_EQ(manager()->serviceItems().size(), 1);

    // A second unreadable file does not replace the first one set aside.
    ASSERT_TRUE(VornTest::writeFile(file, "broken again"));
    // A new manager, since the earlier one has already read its list. It has to read the broken
    // file first, and saving its empty list then sets that file aside under the next free name.
    auto again = manager();
    again->serviceItems();
    again->saveServices();
    EXPECT_EQ(VornTest::readFile(file + QStringLiteral(".unreadable")), QByteArray("not an archive at all"));
    EXPECT_EQ(VornTest::readFile(file + QStringLiteral(".unreadable-2")), QByteArray("broken again"));
}

TEST_F(ImagesUploadAccountsTest, AFailedWriteIsReturnedAndStillAnnounced)
{
    // A plain file where a folder is needed: blocker/sub can't be created beneath it, so the write
    // fails whatever the user's permissions are.
    ASSERT_TRUE(VornTest::writeFile(VornTest::homePath() + QStringLiteral("/blocker"), "a file, not a folder"));
    KPLImagesUploadServiceManager m(VornTest::homePath() + QStringLiteral("/blocker/sub"), secrets);
    int posted = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLImagesUploadServiceManagerServicesDidChanged,
                                                    [&](const Notification &) { ++posted; });
    const KPLImagesUploadServiceManager::SaveResult saved = m.addServiceItem(account(202, QStringLiteral("x")));
    EXPECT_FALSE(saved.written);
    EXPECT_FALSE(saved.error.isEmpty());
    // The failure reaches the caller through the result, while observers get the same single
    // notification as for a save that worked.
    EXPECT_EQ(posted, 1);
}
