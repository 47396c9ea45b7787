#include "platform/web/WebSchemeHandler.h"

#include "platform/web/WebEngineContext.h"
#include "platform/web/WebMediaSniffer.h"

#include <QBuffer>
#include <QFile>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QWebEngineUrlRequestJob>

WebSchemeHandler::WebSchemeHandler(QObject *parent) : QWebEngineUrlSchemeHandler(parent)
{
}

QString WebSchemeHandler::newHost()
{
    const quint64 salt = QRandomGenerator::system()->generate64();
    return QStringLiteral("p%1-%2").arg(++m_counter).arg(salt, 16, 16, QLatin1Char('0'));
}

void WebSchemeHandler::setSource(const QString &host, const WebPageSource &source)
{
    m_sources.insert(host.toLower(), std::make_shared<const WebPageSource>(source));
}

void WebSchemeHandler::removeSource(const QString &host)
{
    m_sources.remove(host.toLower());
}

static QByteArray contentTypeFor(const QString &path)
{
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path);
    QByteArray name = type.isValid() ? type.name().toLatin1() : QByteArray("application/octet-stream");
    if (name == "application/x-javascript" || name == "application/javascript") {
        name = "text/javascript";
    }
    return name;
}

void WebSchemeHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    const QUrl url = job->requestUrl();
    if (job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const QString host = url.host().toLower();
    const auto found = m_sources.constFind(host);
    if (found == m_sources.constEnd()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    // Only the page's own origin (or the program itself, which has no initiator) may load from it.
    const QUrl initiator = job->initiator();
    if (initiator.isValid() && !initiator.isEmpty()
        && (initiator.scheme() != WebEngineContext::schemeName() || initiator.host().toLower() != host)) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    const WebPageSource &source = **found;
    const QString path = url.path(QUrl::FullyDecoded);
    if (path == source.pagePath()) {
        auto *buffer = new QBuffer(job);
        buffer->setData(source.html.toUtf8());
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", buffer);
        return;
    }
    if (path == source.fragmentPath()) {
        auto *buffer = new QBuffer(job);
        buffer->setData(source.fragment);
        buffer->open(QIODevice::ReadOnly);
        job->reply("text/html;charset=utf-8", buffer);
        return;
    }
    const WebPageSource::Resolution resolution = source.resolve(path);
    if (resolution.grant == WebPageSource::Grant::Refused) {
        job->fail(QWebEngineUrlRequestJob::RequestDenied);
        return;
    }
    auto *file = new QFile(resolution.canonicalPath, job);
    if (!file->open(QIODevice::ReadOnly)) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    if (resolution.grant == WebPageSource::Grant::MediaOnly) {
        if (!WebMediaSniffer::isImageOrMedia(file->peek(WebMediaSniffer::kHeadSize))) {
            job->fail(QWebEngineUrlRequestJob::RequestDenied);
            return;
        }
    }
    job->reply(contentTypeFor(resolution.canonicalPath), file);
}
