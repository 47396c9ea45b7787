#pragma once

#include "core/net/ServiceConfiguration.h"
#include "tests/support/StandIn.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

// A stand-in of a service with the configuration keys pointed at it, and real image files in a
// temporary home: a protocol client is driven with no window at all.
class ClientTest : public ::testing::Test
{
protected:
    void startService(const QString &script, const QStringList &keys, const QStringList &args = {})
    {
        QString error;
        ASSERT_TRUE(service.start(script, args, &error)) << error.toStdString();
        QJsonObject config;
        for (const QString &key : keys) {
            config.insert(key, QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
        }
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(config));
    }

    // A 2x2 PNG named `name` in the temporary home.
    QString image(const QString &name)
    {
        const QString path = VornTest::homePath() + QStringLiteral("/images/") + name;
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        EXPECT_TRUE(picture.save(path, "PNG"));
        return path;
    }

    // Runs the event loop until the completion has handed its result over.
    template<typename Result>
    static Result await(std::optional<Result> &slot, int timeoutMs = 15000)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!slot && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        EXPECT_TRUE(slot.has_value()) << "no answer in time";
        return slot.value_or(Result{});
    }
    // Lets events run for a while (to see that nothing more happens).
    static void settle(int ms)
    {
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
    }
    // A completion that keeps its result in `slot`.
    template<typename Result>
    static auto into(std::optional<Result> &slot)
    {
        return [&slot](const Result &result) { slot = result; };
    }

    // The logged requests whose path matches.
    QList<QJsonObject> requestsTo(const QString &pathPattern) const
    {
        const QRegularExpression pattern(QStringLiteral("^") + pathPattern + QStringLiteral("$"));
        QList<QJsonObject> found;
        for (const QJsonObject &request : service.requests()) {
            if (pattern.match(request.value(QStringLiteral("path")).toString()).hasMatch()) {
                found << request;
            }
        }
        return found;
    }
    static QString header(const QJsonObject &request, const char *name)
    {
        return request.value(QStringLiteral("headers")).toObject().value(QString::fromLatin1(name)).toString();
    }

    StandIn service;
};
