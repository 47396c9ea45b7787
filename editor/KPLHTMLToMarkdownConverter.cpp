#include "editor/KPLHTMLToMarkdownConverter.h"

#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"
#include "render/PreviewAssetSnippets.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

namespace {
KPLHTMLToMarkdownConverter *g_converter = nullptr;
} // namespace

KPLHTMLToMarkdownConverter *KPLHTMLToMarkdownConverter::sharedConverter()
{
    if (!g_converter) {
        g_converter = new KPLHTMLToMarkdownConverter(QCoreApplication::instance());
    }
    return g_converter;
}

KPLHTMLToMarkdownConverter::KPLHTMLToMarkdownConverter(QObject *parent) : QObject(parent) {}

QString KPLHTMLToMarkdownConverter::converterPageHTML()
{
    return QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Convert</title>\n") +
           PreviewAssetSnippets::tableBuilderScriptsString() +
           QStringLiteral("<script>\nvar isvornsafecodeblockreplace = false;\n"
                          "function toGFMMarkdown(html) {\n  isvornsafecodeblockreplace = true;\n"
                          "  return vornGFMMarkdown(html);\n}\n</script>\n</head>\n<body></body>\n</html>\n");
}

WebPage *KPLHTMLToMarkdownConverter::page()
{
    if (m_page) {
        return m_page;
    }
    m_page = new WebPage(WebPage::Kind::Tool, this);
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_loaded || m_failed) {
            return;
        }
        m_loaded = ok;
        m_failed = !ok;
        const QList<Pending> waiting = std::exchange(m_waiting, {});
        for (const Pending &pending : waiting) {
            run(pending);
        }
    });
    WebPageSource source;
    source.html = converterPageHTML();
    source.resourceRoots = {PreviewAssetSnippets::previewAssetFullPath()};
    // The page reads nothing of any document: it lives in the resources and serves only them.
    source.baseFolder = PreviewAssetSnippets::previewAssetFullPath();
    source.documentRoot = source.baseFolder;
    m_page->loadPage(source);
    return m_page;
}

void KPLHTMLToMarkdownConverter::convert(const QString &html, QObject *context, Completion completion)
{
    // The time limit counts from the request, so a page that never loads fails the paste too.
    auto done = std::make_shared<bool>(false);
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    Completion finish = [done, guard, hasContext, completion = std::move(completion)](bool ok, const QString &markdown) {
        if (*done) {
            return;
        }
        *done = true;
        if ((hasContext && !guard) || !completion) {
            return;
        }
        completion(ok, markdown);
    };
    QTimer::singleShot(m_timeoutMs, this, [finish] { finish(false, QString()); });
    page();
    Pending pending{html, finish};
    if (!m_loaded && !m_failed) {
        m_waiting << pending;
        return;
    }
    run(pending);
}

void KPLHTMLToMarkdownConverter::run(const Pending &pending)
{
    if (m_failed) {
        pending.finish(false, QString());
        return;
    }
    Completion finish = pending.finish;
    m_page->callFunction(QStringLiteral("toGFMMarkdown"), {pending.html}, [finish](const QVariant &result) {
        if (result.metaType().id() != QMetaType::QString) {
            finish(false, QString());
            return;
        }
        finish(true, result.toString());
    });
}
