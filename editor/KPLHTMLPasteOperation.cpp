#include "editor/KPLHTMLPasteOperation.h"

#include "editor/KPLHTMLToMarkdownConverter.h"
#include "editor/KPLLimitedDownload.h"
#include "editor/KPLMDTextView.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDocument.h"
#include "app/KPLMediaFilePlacement.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"

#include <QDateTime>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace {

const QRegularExpression &imageTagPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(<img\\s[\\s\\S]*?src\\s*?=\\s*?['\"](.*?)['\"][\\s\\S]*?>)+?"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &linkTagPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("(<a\\s[\\s\\S]*?href\\s*?=\\s*?['\"](.*?)['\"][\\s\\S]*?>)+?"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The few entities an attribute value of an address carries.
QString decodeAttributeEntities(QString value)
{
    value.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    value.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    value.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    value.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    value.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return value;
}

bool isWebURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

qint64 fallbackId()
{
    return qint64(std::ceil(double(QDateTime::currentMSecsSinceEpoch()) * 10.0));
}

constexpr int kMaxLinkTags = 100001;

} // namespace

KPLHTMLPasteOperation::KPLHTMLPasteOperation(KPLMDTextView *view, const QString &html, const QUrl &baseURL)
    : QObject(view), m_view(view), m_html(html), m_baseURL(baseURL)
{
    m_cursor = QTextCursor(view->document());
    const TextRange selection = view->selectedRange();
    m_cursor.setPosition(selection.location);
    m_cursor.setPosition(selection.end(), QTextCursor::KeepAnchor);
}

KPLHTMLPasteOperation::~KPLHTMLPasteOperation() = default;

QStringList KPLHTMLPasteOperation::imageSources(const QString &html)
{
    QStringList sources;
    QRegularExpressionMatchIterator it = imageTagPattern().globalMatch(html);
    while (it.hasNext()) {
        sources << it.next().captured(2);
    }
    return sources;
}

QUrl KPLHTMLPasteOperation::pageFolderURL(const QUrl &pageURL)
{
    if (!pageURL.isValid() || pageURL.isEmpty()) {
        return {};
    }
    QUrl folder = pageURL.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    QString path = folder.path();
    if (!path.endsWith(QLatin1Char('/'))) {
        path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
        if (path.isEmpty()) {
            path = QStringLiteral("/");
        }
        folder.setPath(path);
    }
    return folder;
}

QString KPLHTMLPasteOperation::makeLinksAbsolute(const QString &html, const QUrl &baseURL)
{
    if (!baseURL.isValid() || baseURL.isEmpty()) {
        return html;
    }
    QString out = html;
    qsizetype position = 0;
    for (int examined = 0; examined < kMaxLinkTags && position < out.size(); ++examined) {
        const QRegularExpressionMatch match = linkTagPattern().match(out, position);
        if (!match.hasMatch()) {
            break;
        }
        position = match.capturedEnd(0);
        const QString target = match.captured(2);
        const QUrl targetURL(decodeAttributeEntities(target));
        if (target.isEmpty() || (targetURL.isValid() && !targetURL.scheme().isEmpty())) {
            continue;
        }
        const QString absolute = baseURL.resolved(targetURL).toString(QUrl::FullyEncoded).toHtmlEscaped();
        out.replace(match.capturedStart(2), match.capturedLength(2), absolute);
        position += absolute.size() - target.size();
    }
    return out;
}

QString KPLHTMLPasteOperation::rewriteSource(const QString &html, const QString &source, const QString &target)
{
    QString out = html;
    for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')}) {
        out.replace(QLatin1Char('=') + quote + source + quote, QLatin1Char('=') + quote + target + quote,
                    Qt::CaseInsensitive);
    }
    return out;
}

QString KPLHTMLPasteOperation::finishMarkdown(const QString &converted)
{
    QString out = StringExt::stringByRemoveAllHTMLTags(converted);
    out.replace(QStringLiteral("{vornhtmltomarkdownltmark}"), QStringLiteral("<"));
    out.replace(QStringLiteral("{vornhtmltomarkdowngtmark}"), QStringLiteral(">"));
    return out;
}

QString KPLHTMLPasteOperation::replaceConvertedSpaces(const QString &html)
{
    QString out = html;
    out.replace(QStringLiteral("<span class=\"Apple-converted-space\">\u00a0</span>"), QStringLiteral(" "));
    return out;
}

QUrl KPLHTMLPasteOperation::downloadURL(const QString &source, const QUrl &baseURL)
{
    const QString decoded = decodeAttributeEntities(source).trimmed();
    if (decoded.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        decoded.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        const QUrl url(decoded);
        return isWebURL(url) ? url : QUrl();
    }
    if (!baseURL.isValid() || baseURL.isEmpty() || decoded.isEmpty()) {
        return {};
    }
    const QUrl url = baseURL.resolved(QUrl(decoded));
    return isWebURL(url) ? url : QUrl();
}

void KPLHTMLPasteOperation::start()
{
    if (!m_view) {
        finish(false, QString());
        return;
    }
    m_media = KPLMediaFilePlacement::locationForDocument(m_view->theDoc());
    const QStringList sources = m_media.canStore() ? imageSources(m_html) : QStringList();
    m_html = makeLinksAbsolute(m_html, m_baseURL);
    if (!sources.isEmpty()) {
        m_view->showMsgInfoWithMsg(KPLLocalizedString(QStringLiteral("Downloading Images ...")));
        m_showedMessage = true;
    }
    QSet<QString> seen;
    for (const QString &source : sources) {
        if (seen.contains(source)) {
            continue; // one source given twice is fetched once
        }
        seen.insert(source);
        const QUrl url = downloadURL(source, m_baseURL);
        if (url.isValid()) {
            download(source, url);
        }
    }
    if (m_pending == 0) {
        // Like the downloads, the rest runs from the event loop.
        QMetaObject::invokeMethod(this, &KPLHTMLPasteOperation::convertAndInsert, Qt::QueuedConnection);
    }
}

void KPLHTMLPasteOperation::download(const QString &source, const QUrl &url)
{
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
    }
    QNetworkReply *reply = KPLLimitedDownload::get(m_network, url, kMaxImageBytes, kDownloadTimeoutMs);
    ++m_pending;
    connect(reply, &QNetworkReply::finished, this, [this, reply, source] { downloadDone(reply, source); });
}

void KPLHTMLPasteOperation::downloadDone(QNetworkReply *reply, const QString &source)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && !KPLLimitedDownload::isTooLarge(reply) &&
        (status == 0 || (status >= 200 && status < 300))) {
        const QByteArray data = reply->readAll();
        if (!data.isEmpty() && data.size() <= kMaxImageBytes) {
            storeImage(source, reply->request().url(), data);
        }
    }
    if (--m_pending == 0) {
        convertAndInsert();
    }
}

void KPLHTMLPasteOperation::storeImage(const QString &source, const QUrl &url, const QByteArray &data)
{
    const QString extension = KPLMediaFilePlacement::imageExtensionForData(data);
    if (extension.isEmpty() || !m_media.canStore()) {
        return; // not an image: nothing kept, the source stays remote
    }
    QString base = KPLMediaFilePlacement::safeFileBaseName(url);
    if (base.isEmpty()) {
        base = QString::number(m_view ? m_view->nowDateUUID() : fallbackId());
    }
    const KPLMediaFilePlacement::Result placed = KPLMediaFilePlacement::placeData(
        data, base + QLatin1Char('.') + extension, m_media.mediaFolderPath(), m_media.root);
    if (!placed.ok) {
        return;
    }
    m_downloaded.insert(source, m_media.relativePath(placed.fileName));
    m_downloadOrder << source;
}

void KPLHTMLPasteOperation::convertAndInsert()
{
    if (m_showedMessage && m_view) {
        m_view->hideMsgInfoWithMsg();
    }
    QString html = m_html;
    for (const QString &source : std::as_const(m_downloadOrder)) {
        html = rewriteSource(html, source, m_downloaded.value(source));
    }
    KPLHTMLToMarkdownConverter::sharedConverter()->convert(html, this, [this](bool ok, const QString &converted) {
        if (!ok) {
            if (m_view) {
                m_view->showMsgInfoWithMsg(KPLLocalizedString(QStringLiteral("Paste Markdown from HTML failed")));
            }
            finish(false, QString());
            return;
        }
        const QString markdown = finishMarkdown(converted);
        if (!m_view || markdown.isEmpty()) {
            finish(false, markdown);
            return;
        }
        const int start = m_cursor.selectionStart();
        m_view->insertTextWithDefaultFont(markdown, TextRange{start, m_cursor.selectionEnd() - start});
        finish(true, markdown);
    });
}

void KPLHTMLPasteOperation::finish(bool inserted, const QString &markdown)
{
    emit finished(inserted, markdown, int(m_downloaded.size()));
    deleteLater();
}
