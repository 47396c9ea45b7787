// "Paste Markdown from HTML" of the text view.
#include "editor/KPLMDTextView.h"

#include "editor/KPLHTMLPasteOperation.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QStringDecoder>

namespace {

// Firefox names the page a selection was copied from in "text/x-moz-url-priv" (UTF-16, or UTF-8
// from some versions): the first line is the address.
QUrl mozillaSourcePage(const QMimeData *data)
{
    const QByteArray bytes = data->data(QStringLiteral("text/x-moz-url-priv"));
    if (bytes.isEmpty()) {
        return {};
    }
    QString text;
    if (bytes.contains('\0')) {
        QStringDecoder decoder(QStringDecoder::Utf16LE);
        text = decoder(bytes);
    } else {
        text = QString::fromUtf8(bytes);
    }
    text = text.section(QLatin1Char('\n'), 0, 0).remove(QChar(0)).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) ? url : QUrl();
}

} // namespace

void KPLMDTextView::pasteFromHTML(QObject *sender)
{
    Q_UNUSED(sender);
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data) {
        return;
    }
    QString html;
    QUrl baseURL;
    if (data->hasHtml()) {
        html = data->html();
        baseURL = KPLHTMLPasteOperation::pageFolderURL(mozillaSourcePage(data));
    }
    if (html.isEmpty()) {
        html = data->text();
        baseURL = QUrl();
    }
    if (html.isEmpty()) {
        return;
    }
    fetchAllImagesToLocalWithHTML(KPLHTMLPasteOperation::replaceConvertedSpaces(html), baseURL);
}

KPLHTMLPasteOperation *KPLMDTextView::fetchAllImagesToLocalWithHTML(const QString &html, const QUrl &baseURL)
{
    auto *operation = new KPLHTMLPasteOperation(this, html, baseURL);
    QMetaObject::invokeMethod(operation, &KPLHTMLPasteOperation::start, Qt::QueuedConnection);
    return operation;
}

void KPLMDTextView::showMsgInfoWithMsg(const QString &message)
{
    m_msgInfo = message;
    if (!m_lbMsgInfo) {
        m_lbMsgInfo = new QLabel(viewport());
        m_lbMsgInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_lbMsgInfo->setStyleSheet(QStringLiteral("QLabel { color: red; background: transparent; }"));
        m_lbMsgInfo->setGeometry(20, 0, 200, 25);
    }
    m_lbMsgInfo->setText(message);
    m_lbMsgInfo->move(20, 0); // the top left of the visible text
    m_lbMsgInfo->show();
    m_lbMsgInfo->raise();
}

void KPLMDTextView::hideMsgInfoWithMsg()
{
    m_msgInfo.clear();
    if (m_lbMsgInfo) {
        m_lbMsgInfo->clear();
        m_lbMsgInfo->hide();
    }
}
