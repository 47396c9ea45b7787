#pragma once

#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestSupport.h"

#include "core/net/ServiceConfiguration.h"
#include "platform/keychain/MemorySecretStore.h"
#include "upload/core/KPLAccessTokenCache.h"
#include "upload/core/KPLImagesUploadServiceItem.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace UploadTest {

inline const QString kService = QStringLiteral("VornImagesUploadService");

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool waitUntil(const std::function<bool()> &done, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return done();
}

// A PNG of one pixel of the given colour (different colours, different bytes).
QByteArray png(int red = 255, int green = 0, int blue = 0);

inline KPLImagesUploadServiceItemPtr account(quint64 type, const QString &name, const QString &apiURL = QString())
{
    auto item = std::make_shared<KPLImagesUploadServiceItem>();
    item->setServiceType(type);
    item->setName(name);
    item->setApiURL(apiURL);
    return item;
}

// The requests a stand-in logged for a path.
QList<QJsonObject> requestsTo(const StandIn &standIn, const QString &path);

// Lets every bearer token a stand-in (imgur.py, google.py) gave out expire.
bool expireTokens(const StandIn &standIn);

// The image hosts behind the service configuration: image_hosts.py always; imgur.py and
// google.py when asked for. Accounts made by the helpers point at them. Secrets live in memory.
class HostsTest : public ::testing::Test
{
protected:
    void startHosts(const QStringList &extra = {});
    void startImgur(const QStringList &extra = {});
    void startGoogle(const QStringList &extra = {});

    KPLImagesUploadServiceItemPtr customAccount(const QString &path = QStringLiteral("/custom/upload"));
    KPLImagesUploadServiceItemPtr qiniuAccount();
    KPLImagesUploadServiceItemPtr upYunAccount();
    // An OAuth account (201 or 200) whose refresh token `refreshToken` is in the secret store
    // (none when empty).
    KPLImagesUploadServiceItemPtr oauthAccount(quint64 type, const QString &name, const QString &refreshToken);

    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    KPLAccessTokenCache tokens;
    StandIn hosts;
    StandIn imgur;
    StandIn google;

    void SetUp() override { tokens.setSecretStore(secrets); }
};

} // namespace UploadTest
