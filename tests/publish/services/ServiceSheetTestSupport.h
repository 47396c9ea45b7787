#pragma once

#include "app/SharedServices.h"
#include "tests/publish/base/PublishBaseTestSupport.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/support/StandIn.h"

#include "app/KPLAlertPresenter.h"
#include "core/net/ServiceConfiguration.h"
#include "platform/NotificationCenter.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/KPLNewPublishingMediumWindowController.h"
#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceManager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <functional>
#include <optional>

// A library document with local images, an account whose secret is in a keyring of memory, a
// stand-in of the service, and everything a sheet shows or opens recorded.
class ServiceSheetTest : public PublishBaseTest
{
protected:
    void SetUp() override
    {
        PublishBaseTest::SetUp();
        secrets = std::make_shared<MemorySecretStore>();
        SecretStore::setShared(secrets);
        owners().services->setAlertPresenter(recorded);
        // The function holds a pointer to this fixture, so TearDown must clear it before the
        // fixture is destroyed. Returning true reports the address as opened, though no browser
        // starts.
        KPLPublishSheetSupport::setURLOpener([this](const QUrl &url) {
            opened << url.toString();
            return true;
        });
        // Tests that expect the post's address in opened rely on this setting.
        MyPreferences::sharedInstance()->setIsOpenBlogWhenPublished(true);
    }
    void TearDown() override
    {
        NotificationCenter::defaultCenter().removeObserver(&observer);
        KPLPublishSheetSupport::setURLOpener({});
        SecretStore::setShared(nullptr);
        PublishBaseTest::TearDown();
    }

    // Starts the stand-in and points the configuration keys at it.
    void startService(const QString &script, const QStringList &keys, const QStringList &args = {})
    {
        QString error;
        // A failed ASSERT returns from this helper, not from the test that called it, and needs a
        // void function.
        ASSERT_TRUE(service.start(script, args, &error)) << error.toStdString();
        QJsonObject config;
        for (const QString &key : keys) {
            config.insert(key, QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
        }
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(config));
    }

    // An account of `code` whose secret is `secret`.
    KPLPublishingServiceItemPtr serviceAccount(quint64 code, const QString &secret, qint64 blogId = 0)
    {
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(code);
        item->setName(QStringLiteral("My Blog"));
        item->setUrl(QStringLiteral("https://blog.example/"));
        item->setBlogId(blogId);
        // The secret is filed under this value, so the item leads to it without holding it. Code
        // 18 gives ACCOUNT-18; two accounts of one code share the same entry.
        item->setServiceValue(QStringLiteral("ACCOUNT-%1").arg(code));
        EXPECT_TRUE(secrets->write(QLatin1String(KPLPublishingServiceManager::kKeychainService), item->serviceValue(), secret));
        return item;
    }

    // A library document whose body shows the named images of its media folder (real PNG files).
    std::unique_ptr<KPLDocument> documentWithImages(const QStringList &names, const QByteArray &title = "# Hello Blog")
    {
        // The heading line gives the post its title: "# Hello Blog" is expected as "Hello Blog".
        QByteArray text = title + "\n\nIntro.\n\n";
        for (const QString &name : names) {
            // The file lies under the documents folder at the same relative path the text uses, so
            // the address in the body leads to a real file.
            const QString path = docs + QStringLiteral("/media/%1/").arg(kDoc) + name;
            QImage image(2, 2, QImage::Format_RGB32);
            image.fill(Qt::red);
            // Saving an image does not create folders, so the media folder is made first.
            EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
            EXPECT_TRUE(image.save(path, "PNG"));
            // The first arg fills both places of %1 with the file name, the second fills %2 with
            // the document's folder.
            text += QStringLiteral("![%1](media/%2/%1)\n\n").arg(name).arg(kDoc).toUtf8();
        }
        return libraryDocument(text);
    }

    // Records the tag of every buttonClicked of `sheet`.
    template <typename Sheet>
    void observe(Sheet *sheet)
    {
        QObject::connect(sheet, &Sheet::buttonClicked, &observer, [this](int tag) {
            tags << tag;
            lastUserInfo = {{QStringLiteral("tag"), tag}};
        });
    }
    // The Medium account dialog also hands over the new account and its token.
    void observe(KPLNewPublishingMediumWindowController *dialog)
    {
        QObject::connect(dialog, &KPLNewPublishingMediumWindowController::buttonClicked, &observer,
                         [this](int tag, const KPLPublishingServiceItemPtr &item, const QString &token) {
                             tags << tag;
                             lastUserInfo = {{QStringLiteral("tag"), tag}};
                             if (item) {
                                 lastUserInfo.insert(QStringLiteral("serviceItem"), QVariant::fromValue(item));
                                 lastUserInfo.insert(QStringLiteral("password"), token);
                             }
                         });
    }

    static bool waitFor(const std::function<bool()> &done, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        // The condition is asked once more after the loop, so one that came true with the last
        // events counts even if the time ran out.
        return done();
    }
    // Lets events run for a while (to see that nothing more happens).
    static void settle(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
    }

    // The logged requests whose path matches.
    QList<QJsonObject> requestsTo(const QString &pathPattern) const
    {
        // The anchors make the pattern cover the whole path, so "/v1/images" does not match a
        // longer path. The argument is a regular expression, and ".*" can stand for the rest.
        const QRegularExpression pattern(QStringLiteral("^") + pathPattern + QStringLiteral("$"));
        QList<QJsonObject> found;
        for (const QJsonObject &request : service.requests()) {
            if (pattern.match(request.value(QStringLiteral("path")).toString()).hasMatch()) {
                found << request;
            }
        }
        return found;
    }

    QString alertText(int i) const
    {
        // An index past the end gives an empty string, so the text can be added to a failure
        // message when no alert was shown.
        return i < recorded->alerts.size() ? recorded->alerts[i].messageText + QLatin1Char('|') + recorded->alerts[i].informativeText
                                           : QString();
    }

    std::shared_ptr<MemorySecretStore> secrets;
    std::shared_ptr<RecordingAlertPresenter> recorded = std::make_shared<RecordingAlertPresenter>();
    StandIn service;
    QStringList opened;
    QList<int> tags;
    // Holds the last click alone, while tags keeps the whole sequence.
    QVariantMap lastUserInfo;
    // Declared last and so destroyed first: its connections are cut before the fields they write
    // to are gone.
    QObject observer;
};
