#pragma once

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QString>
#include <QTcpServer>
#include <QUrl>
#include <QVariant>
#include <functional>

class QWebEnginePage;
class QWebEngineView;
class WebPage;
class WebPageSource;

namespace WebTest {

// Runs the event loop until `done` answers true or `timeoutMs` passes; returns `done()`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 20000);

// Loads the page and waits for it; true when it loaded.
bool loadAndWait(WebPage &page, const WebPageSource &source, int timeoutMs = 30000);

// Runs a script in the page's main world and waits for its result.
QVariant evaluate(QWebEnginePage &page, const QString &script);

// Polls `script` in the page until it gives a value other than undefined/null; returns it.
QVariant evaluateWhenSet(QWebEnginePage &page, const QString &script, int timeoutMs = 20000);

// Shows `view` with `page` off-screen (800 x 600).
void showOffscreen(QWebEngineView &view, QWebEnginePage &page);

// Clicks the middle of the element with id `id` the way a user does, through the view's widget.
void clickElement(QWebEngineView &view, const QString &id);

// Presses and releases a key in the view the way a user does, through the view's widget.
void pressKey(QWebEngineView &view, int key, const QString &text = QString());

// A small PNG picture of the given size.
QByteArray pngBytes(int width, int height);

// A stand-in web server on 127.0.0.1: answers every request with a PNG and counts them.
class LoopbackServer : public QObject
{
public:
    LoopbackServer();
    QUrl url(const QString &path) const;
    int requestCount() const { return m_requests; }

private:
    QTcpServer m_server;
    int m_requests = 0;
};

} // namespace WebTest

#include <ostream>
inline void PrintTo(const QUrl &u, std::ostream *os)
{
    *os << '<' << u.toString().toStdString() << '>';
}
