#include "core/URLSessionExt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// A tiny HTTP server on 127.0.0.1 (port chosen at run time). "/hello" answers 200 with a body,
// "/echo" answers with the request's method and body, anything else 404.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { answer(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_server.listen(QHostAddress::LocalHost, 0);
    }

    QUrl url(const QString &path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    int connections() const { return m_connections; }

private:
    static void answer(QTcpSocket *socket)
    {
        QByteArray request = socket->property("buffer").toByteArray() + socket->readAll();
        socket->setProperty("buffer", request);
        const qsizetype headerEnd = request.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            return;
        }
        const QByteArray head = request.left(headerEnd);
        qsizetype contentLength = 0;
        for (const QByteArray &line : head.split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                contentLength = line.mid(15).trimmed().toLongLong();
            }
        }
        const QByteArray body = request.mid(headerEnd + 4);
        if (body.size() < contentLength) {
            return;
        }
        const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
        QByteArray status = "200 OK";
        QByteArray payload;
        if (requestLine.value(1) == "/hello") {
            payload = "hello from loopback";
        } else if (requestLine.value(1) == "/echo") {
            payload = requestLine.value(0) + ":" + body;
        } else {
            status = "404 Not Found";
            payload = "missing";
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nX-Vorn: yes\r\nContent-Length: "
                      + QByteArray::number(payload.size()) + "\r\nConnection: close\r\n\r\n" + payload);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    int m_connections = 0;
};

struct Outcome {
    bool done = false;
    bool onMainThread = false;
    QByteArray data;
    URLSessionDataTask::Response response;
    QString error;
};

URLSessionDataTask::CompletionHandler recordInto(Outcome *outcome)
{
    return [outcome](const QByteArray &data, const URLSessionDataTask::Response &response, const QString &error) {
        outcome->done = true;
        outcome->onMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome->data = data;
        outcome->response = response;
        outcome->error = error;
    };
}

bool waitFor(const Outcome &outcome, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!outcome.done && timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return outcome.done;
}

} // namespace

TEST(URLSessionDataTask, CompletesOnTheMainThreadWithDataAndResponse)
{
    LoopbackServer server;
    QNetworkAccessManager session;
    Outcome outcome;
    auto task = URLSessionExt::kpl_dataTaskWithRequest(&session, QNetworkRequest(server.url("/hello")),
                                                       recordInto(&outcome));

    // Created suspended: nothing is sent before resume().
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(server.connections(), 0);
    EXPECT_FALSE(outcome.done);

    task->resume();
    task.reset(); // a running task keeps itself alive
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.data, QByteArray("hello from loopback"));
    EXPECT_EQ(outcome.response.statusCode, 200);
    EXPECT_EQ(outcome.response.header("x-vorn"), QByteArray("yes"));
    EXPECT_TRUE(outcome.error.isEmpty());
}

TEST(URLSessionDataTask, HttpErrorStatusIsAResponseNotAnError)
{
    LoopbackServer server;
    QNetworkAccessManager session;
    Outcome outcome;
    auto task = URLSessionExt::kpl_dataTaskWithRequest(&session, QNetworkRequest(server.url("/nothing")),
                                                       recordInto(&outcome));
    task->resume();
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_EQ(outcome.response.statusCode, 404);
    EXPECT_EQ(outcome.data, QByteArray("missing"));
    EXPECT_TRUE(outcome.error.isEmpty());
}

TEST(URLSessionDataTask, SendsMethodAndBodyAndCompletesOnMainWhenResumedElsewhere)
{
    LoopbackServer server;
    QNetworkAccessManager session;
    Outcome outcome;
    QNetworkRequest request(server.url("/echo"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    auto task = URLSessionExt::kpl_dataTaskWithRequest(&session, request, recordInto(&outcome), "POST", "payload");
    std::thread worker([task] { task->resume(); });
    worker.join();
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.data, QByteArray("POST:payload"));
}

TEST(URLSessionDataTask, SessionOnAnotherThreadStillCompletesOnMain)
{
    LoopbackServer server;
    QThread networkThread;
    auto *session = new QNetworkAccessManager;
    session->moveToThread(&networkThread);
    QObject::connect(&networkThread, &QThread::finished, session, &QObject::deleteLater);
    networkThread.start();

    Outcome outcome;
    auto task = URLSessionExt::kpl_dataTaskWithRequest(session, QNetworkRequest(server.url("/hello")),
                                                       recordInto(&outcome));
    task->resume();
    ASSERT_TRUE(waitFor(outcome));
    EXPECT_TRUE(outcome.onMainThread);
    EXPECT_EQ(outcome.data, QByteArray("hello from loopback"));
    networkThread.quit();
    networkThread.wait();
}

TEST(URLSessionDataTask, RefusedConnectionAndCancelGiveErrors)
{
    QNetworkAccessManager session;
    // A port that was free a moment ago: nothing listens there now.
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    Outcome refused;
    auto task = URLSessionExt::kpl_dataTaskWithRequest(
        &session, QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port))), recordInto(&refused));
    task->resume();
    ASSERT_TRUE(waitFor(refused));
    EXPECT_TRUE(refused.onMainThread);
    EXPECT_EQ(refused.response.statusCode, 0);
    EXPECT_FALSE(refused.error.isEmpty());

    LoopbackServer server;
    Outcome cancelled;
    auto suspended = URLSessionExt::kpl_dataTaskWithRequest(&session, QNetworkRequest(server.url("/hello")),
                                                            recordInto(&cancelled));
    suspended->cancel();
    suspended->resume(); // too late: it is finished
    ASSERT_TRUE(waitFor(cancelled));
    EXPECT_FALSE(cancelled.error.isEmpty());
    EXPECT_EQ(server.connections(), 0);
}
