#pragma once

#include "app/SharedServices.h"
#include "tests/publish/base/PublishBaseTestSupport.h"

#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/support/StandIn.h"
#include "core/StringExt.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/core/KPLPublishingServiceManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>

#include <functional>

// A library, a stand-in blog (tests/standins/xmlrpc_blog.py, user "writer", password "secret")
// whose settings file the test rewrites, the keyring in memory and the alerts recorded.
class XMLRPCBlogTest : public PublishBaseTest
{
protected:
    void SetUp() override
    {
        PublishBaseTest::SetUp();
        SecretStore::setShared(secrets);
        owners().services->setAlertPresenter(alerts);
        configPath = home + QStringLiteral("/blog.json");
        writeConfig({});
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral("xmlrpc_blog.py"), {QStringLiteral("--config"), configPath}, &error))
            << error.toStdString();
    }
    void TearDown() override { SecretStore::setShared(nullptr); }

    void writeConfig(const QJsonObject &config)
    {
        ASSERT_TRUE(VornTest::writeFile(configPath, QJsonDocument(config).toJson()));
    }

    // The XML-RPC calls the blog received, oldest first: {"method", "params"}.
    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &request : server.requests()) {
            if (request.contains(QStringLiteral("xmlrpc"))) {
                list << request.value(QStringLiteral("xmlrpc")).toObject();
            }
        }
        return list;
    }
    QStringList methods() const
    {
        QStringList names;
        for (const QJsonObject &call : calls()) {
            names << call.value(QStringLiteral("method")).toString();
        }
        return names;
    }
    QList<QJsonObject> callsOf(const QString &method) const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &call : calls()) {
            if (call.value(QStringLiteral("method")).toString() == method) {
                list << call;
            }
        }
        return list;
    }

    // A WordPress account of the stand-in, its password in the keyring.
    KPLPublishingServiceItemPtr blogAccount(const QString &password = QStringLiteral("secret"))
    {
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(KPLPublishingServiceTypeWordPress);
        item->setName(QStringLiteral("Stand-in Blog"));
        item->setUrl(server.url(QStringLiteral("/")).toString());
        item->setXmlrpc(server.url(QStringLiteral("/xmlrpc.php")).toString());
        item->setServiceKey(QStringLiteral("writer"));
        item->setBlogId(7);
        item->setServiceValue(StringExt::makeUUIDString());
        secrets->write(QLatin1String(KPLPublishingServiceManager::kKeychainService), item->serviceValue(), password);
        return item;
    }

    static bool writeImage(const QString &path, QRgb color)
    {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(color);
        return QDir().mkpath(QFileInfo(path).absolutePath()) && image.save(path, "PNG");
    }

    static bool waitUntil(const std::function<bool()> &done, int ms = 15000)
    {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return done();
    }
    // Runs the event loop for `ms`.
    static void spin(int ms)
    {
        waitUntil([] { return false; }, ms);
    }

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    StandIn server;
    QString configPath;
};
