#include "render/KPLDocumentPageBuilder.h"

#include "render/KPLChartDrawingScript.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/KPLPageImageInliner.h"
#include "render/MarkdownWrap.h"
#include "render/PreviewAssetSnippets.h"
#include "render/PreviewPage.h"

#include "core/MyPreferences.h"
#include "platform/Dispatch.h"
#include "platform/ResourceFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

const QLatin1String kTemplateHead("<!DOCTYPE html><html>\n\n<head>\n<meta charset=\"utf-8\">\n<title>");
const QLatin1String kTemplateAfterTitle("</title>\n");
// What is wider than the page must not be cut on paper or in a picture of a fixed width: code
// wraps its long lines (breaking a word only where it alone is wider than the line), and a table
// is laid out as a table again (the preview sheets make it a scrolling block) whose cells wrap
// between words; a table whose words still don't fit is scaled down to the width (the paper
// layout script).
#define VORN_FIT_TO_WIDTH_RULES                                                                                  \
    "pre,pre[class*=\"language-\"],pre>code,pre code[class*=\"language-\"]{white-space: pre-wrap !important; "   \
    "overflow-wrap: anywhere !important; word-break: normal !important; overflow: visible !important;} "           \
    "table{display: table !important; width: auto !important; max-width: 100% !important; "                      \
    "overflow: visible !important;} th,td{overflow-wrap: break-word !important;}"
const QLatin1String kFitToWidthRules(VORN_FIT_TO_WIDTH_RULES);
const QLatin1String kHeadEnd("</head><body><div class=\"markdown-body\">\n");
// The keyboard focus belongs to the screen: an element that holds it (a formula, a link) goes to
// paper without the frame the screen draws around it.
#define VORN_NO_FOCUS_MARK_RULES "*:focus,*:focus-visible{outline: none !important;}"
const QLatin1String kTemplateAfterHead("\n<style> @media print{ " VORN_FIT_TO_WIDTH_RULES " " VORN_NO_FOCUS_MARK_RULES
                                       " }</style>");
#undef VORN_NO_FOCUS_MARK_RULES
#undef VORN_FIT_TO_WIDTH_RULES
const QLatin1String kPaperHeadMark("<style id=\"vorn-paper\">");
const QLatin1String kTemplateEnd("\n</div></body>\n\n</html>\n");

const QLatin1String kShowCodeStyle(
    "<style> code[class*=\"language-\"],pre[class*=\"language-\"]{overflow: visible; word-wrap: break-word "
    "!important;} body{ background:none !important; background-color:none !important;}html,body{ max-width: "
    "100% !important;margin: 0 auto !important; padding: 0 !important;}  </style>");

const QLatin1String kPreviewBodyTail("<br /><br /><br /><br /><br />");

// A text file in the encoding its bytes show: a byte-order mark, else UTF-8 when the bytes are
// valid UTF-8, else Latin-1. Absent when the file can't be read.
std::optional<QString> readTextFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    if (auto encoding = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*encoding);
        return QString(decoder(bytes));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromLatin1(bytes);
}

// A file-system path written into an attribute: percent-encoded, so no character of the path can
// end the attribute or start a query or fragment.
QString attributePath(const QString &path)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

} // namespace

KPLDocumentPageBuilder::KPLDocumentPageBuilder(QObject *parent)
    : QObject(parent)
{
}

KPLDocumentPageBuilder::~KPLDocumentPageBuilder() = default;

QString KPLDocumentPageBuilder::previewAssetFullPath() const
{
    return PreviewAssetSnippets::previewAssetFullPath();
}

QString KPLDocumentPageBuilder::previewStyleSheetName(const QString &chosen, bool darkPreview)
{
    static const QString dark = QStringLiteral("vorn-dark");
    if (!darkPreview || chosen == dark || !chosen.startsWith(QLatin1String("vorn-"))) {
        return chosen;
    }
    const QString builtIn = PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile() + QLatin1Char('/');
    if (!QFileInfo(builtIn + chosen + QLatin1String(".css")).isFile()
        || !QFileInfo(builtIn + dark + QLatin1String(".css")).isFile()) {
        return chosen;
    }
    return dark;
}

QString KPLDocumentPageBuilder::makeHTML(const KPLDocumentPageSnapshot &document, const QString &string,
                                         const QString &title, KPLMarkdownToHTMLInfo *info, bool isShowCode,
                                         bool isEvernote, bool isPreview)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    QString text = string;

    // Front matter shows as a YAML code block in previews.
    if (isPreview && text.startsWith(QLatin1String("---"))) {
        static const QRegularExpression frontMatter(QStringLiteral("^---\\n(.*?\\n)---"),
                                                    QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch m = frontMatter.match(text);
        if (m.hasMatch()) {
            text.replace(m.capturedStart(), m.capturedLength(),
                         QStringLiteral("\n```yaml\n") + m.captured(0) + QStringLiteral("\n```"));
        }
    }

    const QString cssName = previewStyleSheetName(prefs->previewCSSName(), isPreview && document.darkPreview);
    KPLMarkdownToHTMLInfo ownInfo;
    const bool renderHere = info == nullptr;
    if (renderHere) {
        info = &ownInfo;
    }

    const int floderType = document.floderType;
    bool newlineToBR = prefs->isTranslateNewlineToBRtags();
    if (floderType == 10 || floderType == 11) {
        if (document.externalNewlinesToBR == 1) {
            newlineToBR = true;
        } else if (document.externalNewlinesToBR == 2) {
            newlineToBR = false;
        }
    }

    QString body;
    if (!renderHere) {
        body = text;
        if (floderType == 11) {
            body.replace(QLatin1String("src=\"/"), QLatin1String("src=\""));
        }
    } else {
        body = MarkdownWrap::markdownToHtml(text, newlineToBR, MarkdownRenderTypeDefault, info);
        if (isPreview || isEvernote) {
            if (floderType == 11) {
                body.replace(QLatin1String("src=\"/"), QLatin1String("src=\""));
            }
        } else {
            const QString imageBase = document.imageBaseFolder.isEmpty() ? document.baseFolder
                                                                         : document.imageBaseFolder;
            body = KPLPageImageInliner::inlineLocalImages(body, imageBase, document.documentRoot);
        }
    }

    const bool isNetwork = !isPreview;
    QString head;

    // 1. Style sheet.
    const QString builtInFolder = PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile();
    QString builtInSheet;
    if (cssName.startsWith(QLatin1String("vorn-"))) {
        const QString path = builtInFolder + QLatin1Char('/') + cssName + QLatin1String(".css");
        if (QFileInfo(path).isFile()) {
            builtInSheet = path;
        }
    }
    const QString userSheet = document.userStyleSheetFolder + QLatin1Char('/') + cssName + QLatin1String(".css");
    if (isEvernote) {
        if (auto css = readTextFile(ResourceFolder::filePath(QStringLiteral("evernote.css")))) {
            head += QLatin1String("<style>\n") + *css + QLatin1String("\n</style>\n");
        }
    } else if (isPreview && !prefs->isDebugCSSStyle()) {
        head += QLatin1String("<link rel=\"stylesheet\" type=\"text/css\" href=\"") +
                attributePath(builtInSheet.isEmpty() ? userSheet : builtInSheet) + QLatin1String("\">");
    } else {
        if (auto css = readTextFile(builtInSheet.isEmpty() ? userSheet : builtInSheet)) {
            head += QLatin1String("<style>\n") + *css + QLatin1String("\n</style>\n");
        }
    }

    // 2. Math.
    if (prefs->isEnableMath() && info->isHaveLaTeX()) {
        if (isEvernote) {
            head += PreviewAssetSnippets::mathJaxSupportScriptString(false).replace(
                QLatin1String("TeX-AMS_SVG-full"), QLatin1String("TeX-AMS-MML_HTMLorMML"));
        } else {
            head += PreviewAssetSnippets::mathJaxSupportScriptString(isNetwork);
        }
    }

    // 3. Evernote notes get no mermaid, Graphviz or sequence/flow charts.
    if (isEvernote) {
        info->setIsChartVIZ(false);
        info->setIsChartMermaid(false);
        info->setIsChartOldFlowSeq(false);
    }

    // 4-6. Chart libraries, the chart drawing script, mermaid and the code highlighter.
    if (info->isChartOldFlowSeq()) {
        head += PreviewAssetSnippets::seqAndFlowChartScriptString(isNetwork);
    }
    if (info->isChartVIZ()) {
        head += PreviewAssetSnippets::vizChartScriptString(isNetwork);
    }
    if (info->isChartECharts()) {
        head += PreviewAssetSnippets::echartsChartScriptString(isNetwork);
    }
    if (info->isChartOldFlowSeq() || info->isChartMermaid() || info->isChartPlantUML() || info->isChartECharts() ||
        info->isChartVIZ()) {
        head += KPLChartDrawingScript::scriptString();
    }
    if (info->isChartMermaid()) {
        head += PreviewAssetSnippets::mermaidChartScriptString(isNetwork);
    }
    if (info->isHaveCodeBlock()) {
        head += PreviewAssetSnippets::codeBlockHighlightChartScriptString(isNetwork);
    }

    // 7. Code that wraps, no page background, full width.
    if (isShowCode) {
        head += kShowCodeStyle;
        head += fixedWidthHead();
    }

    // 8. Paragraph indent.
    const int indent = prefs->editorTextIndentVal();
    if (indent > 0) {
        head += QStringLiteral("<style>p{text-indent: %1em !important;}</style>").arg(indent);
    }

    // 9. The scripts that turn the page into Evernote's note markup.
    if (isEvernote) {
        const QString assets = PreviewAssetSnippets::previewAssetFullPath();
        head += QLatin1String("<script src=\"") + attributePath(assets) +
                QLatin1String("/highlightjs/highlight.pack.js\"></script><script>hljs.initHighlightingOnLoad();</script>");
        head += QLatin1String("<script src=\"") + attributePath(assets) + QLatin1String("/vornjs/jquery.min.js\"></script>");
        head += QLatin1String("<script src=\"") + attributePath(assets) + QLatin1String("/other/html2enml.js\"></script>") +
                PreviewAssetSnippets::evernoteHTML2ENMLScriptString();
    }

    if (isPreview && renderHere) {
        body += kPreviewBodyTail;
    }

    QString page;
    page.reserve(body.size() + head.size() + 512);
    page += kTemplateHead;
    page += title.toHtmlEscaped();
    page += kTemplateAfterTitle;
    page += head;
    page += kTemplateAfterHead;
    page += kHeadEnd;
    page += body;
    page += kTemplateEnd;
    return page;
}

QString KPLDocumentPageBuilder::paperLayoutScript()
{
    // The rules as a style element of their own (for a page that has them only for print), the
    // sections opened, then each table wider than its column scaled down to it: measured after the
    // rules apply, in the order of the page (an outer table before the tables it holds).
    static const QString script =
        QStringLiteral("(function(){if(!document.getElementById('vorn-paper-rules')){"
                       "var s=document.createElement('style');s.id='vorn-paper-rules';s.textContent=%1;"
                       "(document.head||document.documentElement).appendChild(s);}"
                       "document.querySelectorAll('details:not([open])').forEach(function(d){"
                       "d.setAttribute('data-vorn-paper-opened','');d.open=true;});"
                       "document.querySelectorAll('table').forEach(function(t){var p=t.parentElement;if(!p)return;"
                       "var c=getComputedStyle(p);"
                       "var room=p.clientWidth-parseFloat(c.paddingLeft||0)-parseFloat(c.paddingRight||0);"
                       "var w=t.offsetWidth;if(room>0&&w>room){t.setAttribute('data-vorn-paper-zoom','');"
                       "t.style.zoom=String(Math.floor(room/w*1000)/1000);}});})();")
            .arg(QLatin1Char('\'') + kFitToWidthRules + QLatin1Char('\'')); // the rules hold no "'"
    return script;
}

QString KPLDocumentPageBuilder::paperLayoutUndoScript()
{
    return QStringLiteral(
        "(function(){var s=document.getElementById('vorn-paper-rules');if(s)s.remove();"
        "document.querySelectorAll('[data-vorn-paper-opened]').forEach(function(d){"
        "d.removeAttribute('data-vorn-paper-opened');d.open=false;});"
        "document.querySelectorAll('[data-vorn-paper-zoom]').forEach(function(t){"
        "t.removeAttribute('data-vorn-paper-zoom');t.style.zoom='';});})();");
}

QString KPLDocumentPageBuilder::fixedWidthHead()
{
    // Sections open as soon as the page is there (their pictures load with the page); tables are
    // measured again once everything, fonts and pictures, has loaded.
    static const QString head = QString(kPaperHeadMark) + kFitToWidthRules +
                                QLatin1String("</style><script>(function(){function paper(){") + paperLayoutScript() +
                                QLatin1String("}document.addEventListener('DOMContentLoaded',paper);"
                                              "addEventListener('load',paper);})();</script>");
    return head;
}

QString KPLDocumentPageBuilder::fixedWidthPage(const QString &page)
{
    const qsizetype at = page.indexOf(kHeadEnd);
    if (at < 0 || page.lastIndexOf(kPaperHeadMark, at) >= 0) {
        return page;
    }
    QString fixed = page;
    fixed.insert(at, fixedWidthHead());
    return fixed;
}

// --- The document's preview page ---

bool KPLDocumentPageBuilder::isReRenderMarkdownPreviewHtml() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_isReRenderMarkdownPreviewHtml;
}

void KPLDocumentPageBuilder::setIsReRenderMarkdownPreviewHtml(bool stale)
{
    QMutexLocker lock(&m_cacheLock);
    m_isReRenderMarkdownPreviewHtml = stale;
}

QString KPLDocumentPageBuilder::cachedMarkdownPreviewHtml() const
{
    QMutexLocker lock(&m_cacheLock);
    return m_markdownPreviewHtml;
}

quint64 KPLDocumentPageBuilder::nextPreviewSequence()
{
    QMutexLocker lock(&m_cacheLock);
    // The page about to be built shows the text as it is now; a later change sets the flag again.
    m_isReRenderMarkdownPreviewHtml = false;
    return ++m_lastRequested;
}

bool KPLDocumentPageBuilder::storePreviewHtml(const QString &html, quint64 sequence)
{
    return storePreviewPage(PreviewPage::make(html), sequence);
}

bool KPLDocumentPageBuilder::storePreviewPage(const std::shared_ptr<const PreviewPage> &page, quint64 sequence,
                                              bool darkPreview)
{
    QMutexLocker lock(&m_cacheLock);
    if (m_hasCache && sequence <= m_lastStored) {
        return false;
    }
    m_markdownPreviewHtml = page->html();
    m_markdownPreviewPage = page;
    m_lastStored = sequence;
    m_hasCache = true;
    m_cacheIsDark = darkPreview;
    return true;
}

QString KPLDocumentPageBuilder::markdownPreviewHtml(const QString &text, const KPLDocumentPageSnapshot &document)
{
    {
        QMutexLocker lock(&m_cacheLock);
        if (m_hasCache && !m_isReRenderMarkdownPreviewHtml && !m_cacheIsDark) {
            return m_markdownPreviewHtml;
        }
    }
    const quint64 sequence = nextPreviewSequence();
    const QString html = makeHTML(document, text, QString(), nullptr, false, false, true);
    storePreviewHtml(html, sequence);
    return cachedMarkdownPreviewHtml();
}

void KPLDocumentPageBuilder::markdownPreviewHtmlAsync(TextSnapshot text, const KPLDocumentPageSnapshot &document,
                                                      std::function<void(const QString &html)> done)
{
    markdownPreviewPageAsync(std::move(text), document,
                             [done = std::move(done)](const std::shared_ptr<const PreviewPage> &page) {
                                 if (done) {
                                     done(page->html());
                                 }
                             });
}

void KPLDocumentPageBuilder::markdownPreviewPageAsync(TextSnapshot text, const KPLDocumentPageSnapshot &document,
                                                      std::function<void(const std::shared_ptr<const PreviewPage> &page)> done)
{
    const bool darkPreview = document.darkPreview;
    {
        QMutexLocker lock(&m_cacheLock);
        if (m_hasCache && !m_isReRenderMarkdownPreviewHtml && m_lastStored == m_lastRequested
            && m_cacheIsDark == darkPreview) {
            const std::shared_ptr<const PreviewPage> page = m_markdownPreviewPage;
            lock.unlock();
            if (done) {
                done(page);
            }
            return;
        }
    }
    const quint64 sequence = nextPreviewSequence();
    const QPointer<KPLDocumentPageBuilder> self(this);
    Dispatch::globalAsync([self, snapshot = std::move(text), document, sequence, done = std::move(done)]() mutable {
        QString text = snapshot.toString();
        snapshot = TextSnapshot();
        text.replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
        std::shared_ptr<const PreviewPage> page =
            PreviewPage::make(makeHTML(document, text, QString(), nullptr, false, false, true));
        Dispatch::mainAsync([self, page = std::move(page), sequence, dark = document.darkPreview, done]() {
            if (!self || !self->storePreviewPage(page, sequence, dark)) {
                return;
            }
            if (done) {
                done(page);
            }
        });
    });
}
