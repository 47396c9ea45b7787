#pragma once

#include "tests/support/StandIn.h"
#include "tests/support/TestSupport.h"

#include "tests/kit/RecordingAlertPresenter.h"
#include "publish/KPLOAuthDelegate.h"
#include "publish/KPLAccountSignInFlows.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QThread>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace SignInTest {

// Runs the event loop until `done` answers true or `timeoutMs` passes; returns `done()`.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// Records every alert as (message, informative text) and closes it at once.
using RecordingAlerts = RecordingAlertPresenter;

// The Publishing pane as the sign-ins see it: the window their sheets open on, and how often they
// told it to show its lists again.
struct PaneDouble {
    QWidget widget;
    int servicesRefreshes = 0;
    int imagesRefreshes = 0;
    std::function<QWidget *()> window()
    {
        return [this] { return &widget; };
    }
    void watch(KPLAccountSignInFlows &flows)
    {
        QObject::connect(&flows, &KPLAccountSignInFlows::servicesListChanged, [this] { ++servicesRefreshes; });
        QObject::connect(&flows, &KPLAccountSignInFlows::imagesUploadServicesListChanged,
                         [this] { ++imagesRefreshes; });
    }
};

// A sheet delegate that keeps what it is told.
struct RecordingDelegate : KPLOAuthDelegate {
    QList<QUrl> callbacks;
    QList<KPLOAuthError> failures;
    void oauthViewControllerDidCancel(KPLOAuthWindowController *) override {}
    void oauthViewController(KPLOAuthWindowController *, const KPLOAuthError &error) override { failures << error; }
    void oauthViewController(KPLOAuthWindowController *, const QUrl &url) override { callbacks << url; }
};

// A browser whose user agrees at once: it GETs the address and follows redirects (to loopback
// addresses only: the tests' traffic stays on this machine).
struct AgreeingBrowser {
    QNetworkAccessManager network;
    QList<QUrl> opened;
    int finished = 0;
    bool open(const QUrl &url)
    {
        opened << url;
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network.get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [this, reply] {
            ++finished;
            reply->deleteLater();
        });
        return true;
    }
};

// The requests a stand-in received, a GET the same as an earlier one left out: a browser on a busy
// machine may send its GET a second time, where the program's own requests are each sent once.
inline QList<QJsonObject> requestsWithoutRepeatedGets(const StandIn &standIn)
{
    QList<QJsonObject> result;
    QSet<QString> gets;
    for (const QJsonObject &request : standIn.requests()) {
        if (request.value("method").toString() == QLatin1String("GET")) {
            const QString key = request.value("path").toString() + QLatin1Char('?') + request.value("rawQuery").toString();
            if (gets.contains(key)) {
                continue;
            }
            gets.insert(key);
        }
        result << request;
    }
    return result;
}

// GETs the address without following redirects; the reply's status, Location and body.
struct Fetched {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray location;
    QByteArray body;
};
inline Fetched fetch(const QUrl &url)
{
    QNetworkAccessManager network;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = network.get(request);
    waitUntil([reply] { return reply->isFinished(); });
    Fetched result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->error(),
                   reply->rawHeader("Location"), reply->readAll()};
    delete reply;
    return result;
}

} // namespace SignInTest
