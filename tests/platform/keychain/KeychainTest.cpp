#include "platform/keychain/Keychain.h"
#include "platform/keychain/MemorySecretStore.h"

#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

const QString kService = QStringLiteral("VornKeychainTest");

QString freshAccount()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What `secret-tool lookup server SERVICE user ACCOUNT` finds; nullopt when it finds nothing.
std::optional<QString> secretToolLookup(const QString &service, const QString &account)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"), service,
                                               QStringLiteral("user"), account});
    if (!tool.waitForFinished(10000) || tool.exitCode() != 0) {
        return std::nullopt;
    }
    return QString::fromUtf8(tool.readAllStandardOutput());
}

} // namespace

TEST(Keychain, StoresReplacesAndDeletesSecretsFoundByServiceAndAccount)
{
    Keychain keychain;
    const QString account = freshAccount();
    QString error;
    SecretStore::ReadResult read = keychain.read(kService, account);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_FALSE(read.found);

    ASSERT_TRUE(keychain.write(kService, account, QStringLiteral("first ☺ secret"), &error)) << error.toStdString();
    ASSERT_TRUE(keychain.write(kService, account, QStringLiteral("second-token"), &error)) << error.toStdString();
    read = keychain.read(kService, account);
    EXPECT_TRUE(read.ok && read.found);
    EXPECT_EQ(read.secret, QStringLiteral("second-token"));
    // The desktop's own tool finds it by the same attributes.
    EXPECT_EQ(secretToolLookup(kService, account), QStringLiteral("second-token"));
    // Another account or service is another item.
    EXPECT_FALSE(keychain.read(kService, freshAccount()).found);
    EXPECT_FALSE(keychain.read(QStringLiteral("VornOtherService"), account).found);

    ASSERT_TRUE(keychain.remove(kService, account, &error)) << error.toStdString();
    read = keychain.read(kService, account);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.found);
    EXPECT_EQ(secretToolLookup(kService, account), std::nullopt);
    EXPECT_TRUE(keychain.remove(kService, account, &error)); // already gone: fine
}

TEST(Keychain, WithoutASecretServiceEveryOperationFailsWithAReason)
{
    // This test runs in a process of its own: cut it off from the session bus before any use.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vorn-no-bus", 1);
    Keychain keychain;
    const QString account = freshAccount();
    QString error;
    EXPECT_FALSE(keychain.write(kService, account, QStringLiteral("secret"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains(QStringLiteral("secret")) && error.contains(account));
    const SecretStore::ReadResult read = keychain.read(kService, account);
    EXPECT_FALSE(read.ok);
    EXPECT_FALSE(read.error.isEmpty());
    error.clear();
    EXPECT_FALSE(keychain.remove(kService, account, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(MemorySecretStore, KeepsItemsApartAndFailsOnRequest)
{
    MemorySecretStore store;
    EXPECT_TRUE(store.write(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("1")));
    EXPECT_TRUE(store.write(QStringLiteral("b"), QStringLiteral("x"), QStringLiteral("2")));
    EXPECT_EQ(store.read(QStringLiteral("a"), QStringLiteral("x")).secret, QStringLiteral("1"));
    store.setFailing(true);
    QString error;
    EXPECT_FALSE(store.write(QStringLiteral("a"), QStringLiteral("x"), QStringLiteral("3"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(store.read(QStringLiteral("a"), QStringLiteral("x")).ok);
    EXPECT_FALSE(store.remove(QStringLiteral("a"), QStringLiteral("x")));
    store.setFailing(false);
    EXPECT_EQ(store.read(QStringLiteral("a"), QStringLiteral("x")).secret, QStringLiteral("1"));
    EXPECT_TRUE(store.remove(QStringLiteral("a"), QStringLiteral("x")));
    EXPECT_EQ(store.size(), 1);
}
