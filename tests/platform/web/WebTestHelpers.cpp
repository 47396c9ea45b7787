#include "tests/platform/web/WebTestHelpers.h"

#include "platform/web/WebPage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWebEngineScript>
#include <QWebEngineView>

namespace WebTest {

bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool loadAndWait(WebPage &page, const WebPageSource &source, int timeoutMs)
{
    bool finished = false;
    bool ok = false;
    const auto connection = QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool result) {
        finished = true;
        ok = result;
    });
    page.loadPage(source);
    waitUntil([&] { return finished; }, timeoutMs);
    QObject::disconnect(connection);
    return ok;
}

QVariant evaluate(QWebEnginePage &page, const QString &script)
{
    bool finished = false;
    QVariant value;
    page.runJavaScript(script, QWebEngineScript::MainWorld, [&](const QVariant &v) {
        value = v;
        finished = true;
    });
    waitUntil([&] { return finished; });
    return value;
}

QVariant evaluateWhenSet(QWebEnginePage &page, const QString &script, int timeoutMs)
{
    QVariant value;
    waitUntil([&] {
        value = evaluate(page, script);
        return value.isValid() && !value.isNull();
    }, timeoutMs);
    return value;
}

void showOffscreen(QWebEngineView &view, QWebEnginePage &page)
{
    view.setPage(&page);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.resize(800, 600);
    view.show();
}

void clickElement(QWebEngineView &view, const QString &id)
{
    const QVariant rect = evaluate(*view.page(), QStringLiteral(
        "(function(){var e = document.getElementById('%1'); e.scrollIntoView(); var r = e.getBoundingClientRect();"
        " return [r.left + r.width / 2, r.top + r.height / 2];})()").arg(id));
    const QVariantList xy = rect.toList();
    if (xy.size() != 2) {
        return;
    }
    const QPointF at(xy[0].toDouble(), xy[1].toDouble());
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    waitUntil([] { return false; }, 50);
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    waitUntil([] { return false; }, 50);
}

void pressKey(QWebEngineView &view, int key, const QString &text)
{
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
    waitUntil([] { return false; }, 50);
}

QByteArray pngBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LoopbackServer::LoopbackServer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                const QByteArray request = socket->readAll();
                if (!request.contains("\r\n\r\n")) {
                    return;
                }
                ++m_requests;
                const QByteArray body = pngBytes(7, 5);
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nAccess-Control-Allow-Origin: *\r\n"
                              "Connection: close\r\nContent-Length: " + QByteArray::number(body.size())
                              + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QUrl LoopbackServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
}

} // namespace WebTest
