#include "editor/HGMarkdownHighlighter.h"

#include "editor/HGMarkdownElementCache.h"
#include "editor/HGMarkdownPaintBuffer.h"
#include "editor/KPLMDTextView.h"
#include "highlight/HGMarkdownTheme.h"
#include "highlight/KPLFencedCodeBlockHighlighterRegexp.h"
#include "highlight/KPLFencedCodeBlockMatcher.h"
#include "platform/Dispatch.h"
#include "platform/TextAttributeStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QGlobalStatic>
#include <QPalette>
#include <QTextBlock>
#include <QTextDocument>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// How far a pass paints beyond the range it was given.
constexpr int kLookAhead = 280;
// A text that changes by this many characters or more (or shrinks) is painted whole again.
constexpr unsigned kHighlightAllJump = 401;
constexpr int kHighlightAllMilliseconds = 5000;
// The left margin headers hang their "#" marks into.
constexpr double kHeaderIndent = 60.0;
// How far back a list item's line start is looked for.
constexpr int kLineStartLookBack = 40;

Q_GLOBAL_STATIC(QThreadPool, s_highlightingPool)

TextAttributes attributesFromFormat(const QTextCharFormat &format)
{
    TextAttributes a;
    if (format.hasProperty(QTextFormat::ForegroundBrush)) {
        a.setForeground(format.foreground().color());
    }
    if (format.hasProperty(QTextFormat::BackgroundBrush)) {
        a.setBackground(format.background().color());
    }
    if (format.hasProperty(QTextFormat::TextUnderlineStyle) || format.hasProperty(QTextFormat::FontUnderline)) {
        a.setUnderline(format.fontUnderline());
    }
    if (format.hasProperty(QTextFormat::FontStrikeOut)) {
        a.setStrikethrough(format.fontStrikeOut());
    }
    return a;
}

TextAttributes::Keys keysOfProperties(const QList<int> &properties)
{
    TextAttributes::Keys keys = 0;
    for (int property : properties) {
        switch (property) {
        case QTextFormat::ForegroundBrush:
            keys |= TextAttributes::Foreground;
            break;
        case QTextFormat::BackgroundBrush:
            keys |= TextAttributes::Background;
            break;
        case QTextFormat::TextUnderlineStyle:
        case QTextFormat::FontUnderline:
            keys |= TextAttributes::Underline;
            break;
        case QTextFormat::FontStrikeOut:
            keys |= TextAttributes::Strikethrough;
            break;
        case QTextFormat::FontWeight:
            keys |= TextAttributes::Bold;
            break;
        case QTextFormat::FontItalic:
            keys |= TextAttributes::Italic;
            break;
        case QTextFormat::FontPixelSize:
        case QTextFormat::FontPointSize:
            keys |= TextAttributes::FontSize;
            break;
        case QTextFormat::FontFamilies:
            keys |= TextAttributes::FontFamily;
            break;
        case QTextFormat::AnchorHref:
            keys |= TextAttributes::Link;
            break;
        default:
            break;
        }
    }
    return keys;
}

TextAttributes traitAttributes(quint64 traits)
{
    TextAttributes a;
    if (traits & HGBoldFontMask) {
        a.setBold(true);
    }
    if (traits & HGUnboldFontMask) {
        a.setBold(false);
    }
    if (traits & HGItalicFontMask) {
        a.setItalic(true);
    }
    if (traits & HGUnitalicFontMask) {
        a.setItalic(false);
    }
    return a;
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator
        || c == QChar::LineSeparator;
}

// The text of [from, to) of a document, lines ending in "\n".
QString documentText(QTextDocument *document, int from, int to)
{
    QString out;
    if (!document || to <= from) {
        return out;
    }
    out.reserve(to - from);
    for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int position = block.position();
        const QString text = block.text();
        const int a = std::max(from, position) - position;
        const int e = std::min(to, position + int(text.size())) - position;
        if (e > a) {
            out += QStringView(text).mid(a, e - a);
        }
        const int separator = position + int(text.size());
        if (separator >= from && separator < to) {
            out += QLatin1Char('\n');
        }
    }
    out.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return out;
}

const QHash<QString, QColor> &codeTheme(int number)
{
    static const QHash<QString, QColor> light = KPLFencedCodeBlockHighlighterRegexp::highlightTheme(1);
    static const QHash<QString, QColor> dark = KPLFencedCodeBlockHighlighterRegexp::highlightTheme(2);
    return number == 1 ? light : dark;
}

} // namespace

// One style, in the terms of the attribute store.
struct HGMarkdownHighlighter::StylePlan {
    int type = pmh_NO_TYPE;
    TextAttributes colours;        // colours, underline, strike-through
    TextAttributes add;            // the colours with the rule's font size and face
    TextAttributes::Keys remove = 0;
    TextAttributes traits;         // bold and italic keys of the font traits
    std::optional<double> size;    // the rule's font size
    bool hasAttributesToAdd = false;
};

// Characters of the text a pass reads: one stretch fetched at the start, the rest on demand.
class HGMarkdownHighlighter::PassText
{
public:
    PassText(QTextDocument *document, int from, int to)
        : m_document(document)
        , m_from(from)
        , m_text(documentText(document, from, to))
    {
    }
    PassText(QTextDocument *document, QString whole) : m_document(document), m_from(0), m_text(std::move(whole)) {}

    QChar at(int position) const
    {
        const int i = position - m_from;
        const QChar c = i >= 0 && i < m_text.size() ? m_text.at(i) : m_document->characterAt(position);
        return c == QChar::ParagraphSeparator || c == QChar::LineSeparator ? QChar(QLatin1Char('\n')) : c;
    }
    QString mid(int from, int to) const
    {
        if (from >= m_from && to <= m_from + m_text.size()) {
            QString part = m_text.mid(from - m_from, to - from);
            part.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
            part.replace(QChar::LineSeparator, QLatin1Char('\n'));
            return part;
        }
        return documentText(m_document, from, to);
    }
    bool startsWith(int position, QLatin1StringView prefix) const
    {
        for (qsizetype i = 0; i < prefix.size(); ++i) {
            if (at(position + int(i)) != QLatin1Char(prefix.at(i))) {
                return false;
            }
        }
        return true;
    }

private:
    QTextDocument *m_document;
    int m_from;
    QString m_text;
};

// ---- Creation ---------------------------------------------------------------------------------------

HGMarkdownHighlighter::HGMarkdownHighlighter(QObject *parent) : QObject(parent)
{
    init();
}

HGMarkdownHighlighter::HGMarkdownHighlighter(KPLMDTextView *textView, QObject *parent) : QObject(parent)
{
    init();
    setTargetTextView(textView);
}

HGMarkdownHighlighter::HGMarkdownHighlighter(KPLMDTextView *textView, double waitInterval, QObject *parent)
    : HGMarkdownHighlighter(textView, parent)
{
    setWaitInterval(waitInterval);
    setWaitInterval(0.15);
}

HGMarkdownHighlighter::HGMarkdownHighlighter(KPLMDTextView *textView, double waitInterval,
                                             const QList<HGMarkdownHighlightingStyle> &styles, QObject *parent)
    : HGMarkdownHighlighter(textView, waitInterval, parent)
{
    setStyles(styles);
}

void HGMarkdownHighlighter::init()
{
    qRegisterMetaType<HGMarkdownHighlighter::PassInfo>();
    m_updateTimer = new QTimer(this);
    m_updateTimer->setSingleShot(true);
    connect(m_updateTimer, &QTimer::timeout, this, &HGMarkdownHighlighter::textViewUpdateTimerFire);
    m_highlightAllTimer = new QTimer(this);
    m_highlightAllTimer->setSingleShot(true);
    connect(m_highlightAllTimer, &QTimer::timeout, this, &HGMarkdownHighlighter::textViewHighlightAllTimerFire);
}

HGMarkdownHighlighter::~HGMarkdownHighlighter()
{
    // A parse still running finds no highlighter when it is done and its result is released.
}

QThreadPool *HGMarkdownHighlighter::highlightingPool()
{
    QThreadPool *pool = s_highlightingPool();
    static const bool configured = [pool] {
        pool->setExpiryTimeout(-1);
        pool->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        return true;
    }();
    Q_UNUSED(configured);
    return pool;
}

void HGMarkdownHighlighter::setTargetTextView(KPLMDTextView *textView)
{
    if (textView == m_textView) {
        return;
    }
    const bool observing = m_isActive && m_parseAndHighlightAutomatically;
    if (observing) {
        stopObservingTextView();
    }
    m_textView = textView;
    if (textView) {
        readClearTextStylesFromTextView();
        if (observing) {
            observeTextView();
        }
    }
}

QFont HGMarkdownHighlighter::editorDefaultFont()
{
    if (!m_editorDefaultFont && m_textView) {
        m_editorDefaultFont = m_textView->font();
    }
    return m_editorDefaultFont.value_or(QApplication::font());
}

QTextDocument *HGMarkdownHighlighter::textStorage() const
{
    return m_textView ? m_textView->textStorage() : nullptr;
}

int HGMarkdownHighlighter::textLength() const
{
    const QTextDocument *document = textStorage();
    return document ? std::max(0, document->characterCount() - 1) : 0;
}

// ---- Control ---------------------------------------------------------------------------------------------

void HGMarkdownHighlighter::activate()
{
    if (!m_hasStyles) {
        setStyles(std::nullopt);
    }
    if (m_styleDependenciesPending) {
        applyStyleDependenciesToTargetTextView();
    }
    m_isHighlightAll = false;
    requestParsing();
    if (m_parseAndHighlightAutomatically) {
        observeTextView();
    }
    m_currentTextViewStringLength = textLength();
    m_isActive = true;
}

void HGMarkdownHighlighter::deactivate()
{
    m_updateTimer->stop();
    m_highlightAllTimer->stop();
    if (!m_isActive) {
        return;
    }
    m_currentTextViewStringLength = 0;
    stopObservingTextView();
    clearElementsCache();
    m_isActive = false;
}

void HGMarkdownHighlighter::highlightNow()
{
    applyVisibleRangeHighlighting();
}

void HGMarkdownHighlighter::highlightAllNow()
{
    m_isHighlightAll = false;
    requestParsing();
}

void HGMarkdownHighlighter::parseAndHighlightNow()
{
    requestParsing();
}

bool HGMarkdownHighlighter::hasPendingParse() const
{
    return m_updateTimer->isActive() || m_workerRunning;
}

void HGMarkdownHighlighter::observeTextView()
{
    if (!m_textView) {
        return;
    }
    m_textChangeConnection =
        connect(m_textView, &KPLMDTextView::textDidChange, this, &HGMarkdownHighlighter::textViewTextDidChange);
    m_selectionConnection = connect(m_textView, &KPLMDTextView::selectionDidChange, this,
                                    &HGMarkdownHighlighter::textViewDidChangeSelection);
}

void HGMarkdownHighlighter::stopObservingTextView()
{
    disconnect(m_textChangeConnection);
    disconnect(m_selectionConnection);
}

// ---- Timers ---------------------------------------------------------------------------------------------

void HGMarkdownHighlighter::textViewTextDidChange()
{
    m_updateTimer->start(int(std::lround(m_waitInterval * 1000)));
    const int length = textLength();
    // Taken unsigned: a text that shrank counts as a jump too.
    if (unsigned(length - m_currentTextViewStringLength) >= kHighlightAllJump) {
        m_isHighlightAll = false;
    }
    m_currentTextViewStringLength = length;
    m_highlightAllTimer->start(kHighlightAllMilliseconds);
}

void HGMarkdownHighlighter::textViewDidChangeSelection()
{
    fixCurrentTypingAttribute();
}

void HGMarkdownHighlighter::textViewUpdateTimerFire()
{
    requestParsing();
}

void HGMarkdownHighlighter::textViewHighlightAllTimerFire()
{
    m_isHighlightAll = false;
    requestParsing();
}

// ---- Requests and results ------------------------------------------------------------------------------

void HGMarkdownHighlighter::addImageAttributesData(QString &text)
{
    placeInlineImages(text);
}

void HGMarkdownHighlighter::requestParsing()
{
    // One copy of the text serves the images and the parser.
    QString text = m_textView ? m_textView->string() : QString();
    addImageAttributesData(text);
    if (m_workerRunning) {
        // The running parse is stale; the text is parsed again when it is done.
        m_workerThreadResultsInvalid = true;
        return;
    }
    if (!m_textView) {
        return;
    }
    m_workerRunning = true;
    m_workerThreadResultsInvalid = false;
    m_highlightSeedRandomNumber = text.size();
    const QPointer<HGMarkdownHighlighter> self(this);
    const int extensions = m_extensions;
    highlightingPool()->start([self, text = std::move(text), extensions]() {
        QElapsedTimer timer;
        timer.start();
        auto result = std::make_shared<const HGMarkdownElementCache>(HGMarkdownElementCache::parse(text, extensions));
        const double milliseconds = double(timer.nsecsElapsed()) / 1e6;
        // Handed over, never waited for: the main thread may itself be waiting for this pool.
        Dispatch::mainAsync([self, result, milliseconds]() {
            if (self) {
                self->deliver(result, milliseconds);
            }
        });
    });
}

void HGMarkdownHighlighter::deliver(std::shared_ptr<const HGMarkdownElementCache> result, double parseMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    const bool accepted = !m_workerThreadResultsInvalid;
    parserDidParse(std::move(result));
    const double mainMilliseconds = double(timer.nsecsElapsed()) / 1e6;
    threadDidExit();
    emit parseDelivered(accepted, parseMilliseconds, mainMilliseconds);
}

void HGMarkdownHighlighter::parserDidParse(std::shared_ptr<const HGMarkdownElementCache> result)
{
    if (m_workerThreadResultsInvalid) {
        return; // stale: released with the last reference
    }
    cacheElementList(result);
    updateDocOutlineData(*result);
    if (m_isHighlightAll) {
        applyVisibleRangeHighlighting();
        return;
    }
    m_isHighlightAll = true;
    applyVisibleRangeHighlighting();
    applyHighlighting(*result, TextRange{0, textLength()}, PassInfo::Whole);
    emit didParseAllAndHighlight();
}

void HGMarkdownHighlighter::threadDidExit()
{
    m_workerRunning = false;
    if (m_workerThreadResultsInvalid) {
        // A request came while the parse ran (or while its result was painted).
        requestParsing();
    }
}

void HGMarkdownHighlighter::cacheElementList(std::shared_ptr<const HGMarkdownElementCache> elements)
{
    m_cachedElements = std::move(elements);
}

void HGMarkdownHighlighter::updateDocOutlineData(const HGMarkdownElementCache &elements)
{
    const int length = textLength();
    if (length != m_highlightSeedRandomNumber) {
        return;
    }
    QTextDocument *document = textStorage();
    QList<DocOutlineItem> outline;
    for (const StylePlan &plan : m_plans) {
        if (plan.type < pmh_H1 || plan.type > pmh_H6) {
            continue;
        }
        const int level = plan.type - pmh_H1 + 1;
        for (const HGMarkdownElementCache::Element &e : elements.elements(plan.type)) {
            if (e.end == 0 || e.end <= e.pos) {
                continue;
            }
            if (e.pos >= length) {
                break;
            }
            const int end = std::min(e.end, length);
            const QString title = documentText(document, e.pos, end);
            if (title.startsWith(QLatin1String("--")) || title.startsWith(QLatin1String("=="))) {
                continue;
            }
            outline.append(DocOutlineItem{title, e.pos, TextRange{e.pos, end - e.pos}, level});
        }
    }
    m_docOutlineData = outline;
}

std::shared_ptr<const HGMarkdownElementCache> HGMarkdownHighlighter::currentElements() const
{
    if (!m_cachedElements || textLength() != m_highlightSeedRandomNumber || m_updateTimer->isActive()
        || m_workerThreadResultsInvalid) {
        return nullptr;
    }
    return m_cachedElements;
}

TextRange HGMarkdownHighlighter::getMathChartRangeByPosition(int position) const
{
    for (const TextRange &range : m_mathChartPreviewDataItems) {
        if (range.location < position && position < range.end()) {
            return range;
        }
    }
    return TextRange{TextRange::NotFound, 0};
}

// ---- Painting ---------------------------------------------------------------------------------------------

void HGMarkdownHighlighter::applyVisibleRangeHighlighting()
{
    if (!m_textView || !m_cachedElements) {
        return;
    }
    TextRange visible = m_textView->theVisibleCharRange();
    const int length = textLength();
    if (visible.length <= 0 || length != m_highlightSeedRandomNumber) {
        return;
    }
    const int rest = length - visible.end() - 1;
    if (rest > 0) {
        visible.length += std::min(rest, kLookAhead);
    }
    // The area of the previous pass is painted again with the new one, where the two meet (a
    // range far away, say before a jump through the text, is left to the next whole pass).
    TextRange range = visible;
    const TextRange last = m_lastHighlightRange;
    if (last.length > 0) {
        const int gap = std::max(last.location, visible.location) - std::min(last.end(), visible.end());
        if (gap <= visible.length) {
            const int start = std::min(last.location, visible.location);
            range = TextRange{start, std::max(last.end(), visible.end()) - start};
        }
    }
    m_lastHighlightRange = visible;
    if (range.end() > length) {
        range.length = length - range.location;
    }
    applyHighlighting(*m_cachedElements, range, PassInfo::Visible);
}

QFont HGMarkdownHighlighter::fontFor(const TextAttributes &attributes) const
{
    const QTextDocument *document = textStorage();
    QFont font = document ? document->defaultFont() : QApplication::font();
    if (attributes.has(TextAttributes::Bold)) {
        font.setBold(attributes.bold());
    }
    if (attributes.has(TextAttributes::Italic)) {
        font.setItalic(attributes.italic());
    }
    if (attributes.has(TextAttributes::FontSize) && attributes.fontSize() > 0) {
        font.setPixelSize(std::max(1, qRound(attributes.fontSize())));
    }
    if (attributes.has(TextAttributes::FontFamily) && !attributes.fontFamily().isEmpty()) {
        font.setFamilies({attributes.fontFamily()});
    }
    return font;
}

double HGMarkdownHighlighter::widthOf(const QString &text, const TextAttributes &attributes, double startX) const
{
    const QFontMetricsF metrics(fontFor(attributes));
    const QTextDocument *document = textStorage();
    double tab = document ? document->defaultTextOption().tabStopDistance() : 80;
    if (tab <= 0) {
        tab = 80;
    }
    double x = startX;
    qsizetype from = 0;
    while (from <= text.size()) {
        const qsizetype tabAt = text.indexOf(QLatin1Char('\t'), from);
        const qsizetype end = tabAt < 0 ? text.size() : tabAt;
        if (end > from) {
            x += metrics.horizontalAdvance(text.mid(from, end - from));
        }
        if (tabAt < 0) {
            break;
        }
        x = (std::floor(x / tab) + 1) * tab;
        from = tabAt + 1;
    }
    return x - startX;
}

void HGMarkdownHighlighter::applyHighlighting(const HGMarkdownElementCache &elements, const TextRange &range,
                                              PassInfo::Kind kind)
{
    QTextDocument *document = textStorage();
    const int length = textLength();
    if (!document || range.length <= 0 || length != m_highlightSeedRandomNumber) {
        return;
    }
    QElapsedTimer timer;
    timer.start();
    const int loc = std::clamp(range.location, 0, length);
    int len = range.length;
    const int rest = length - (loc + len) - 1;
    if (rest > 0) {
        len += std::min(rest, kLookAhead);
    }
    const int paintEnd = std::min(loc + len, length);

    // Light backgrounds take the light code colours.
    double brightness = 3.0;
    const QColor background = m_textView->backgroundColor();
    if (background.isValid()) {
        const QColor rgb = background.toRgb();
        brightness = rgb.redF() + rgb.greenF() + rgb.blueF();
    }

    // The stretch the pass changes: the range and every element span that reaches into it.
    int from = loc;
    int to = paintEnd;
    for (const StylePlan &plan : m_plans) {
        const std::vector<HGMarkdownElementCache::Element> &list = elements.elements(plan.type);
        for (size_t i = elements.firstEndingAfter(plan.type, loc); i < list.size(); ++i) {
            const HGMarkdownElementCache::Element &e = list[i];
            if (e.pos >= paintEnd) {
                break;
            }
            if (e.end <= loc || e.end <= e.pos) {
                continue;
            }
            from = std::min(from, std::min(e.pos, length));
            to = std::max(to, std::min(e.end, length));
        }
    }
    // The range starts as plain text: every attribute goes, the text colour comes back (sizes and
    // faces go too, so text that stopped being a header loses its size).
    TextAttributes plain;
    if (m_defaultTextColor.isValid()) {
        plain.setForeground(m_defaultTextColor);
    }
    TextAttributeStore *store = TextAttributeStore::forDocument(document);
    HGMarkdownPaintBuffer paint(m_paintStorage, store, from, to, loc, paintEnd, plain);
    // Line breaks may stay paragraph separators here: PassText reads them as "\n".
    const PassText text = (to - from) * 2 > length ? PassText(document, document->toRawText())
                                                   : PassText(document, std::max(0, from - kLineStartLookBack), to);
    m_mathChartPreviewDataItems.clear();

    const TextParagraphStyle defaultParagraph = m_textView->defaultParagraphStyle();
    const bool linksClickable = m_makeLinksClickable || m_isEnableLinkClickable;
    for (const StylePlan &plan : m_plans) {
        const int type = plan.type;
        const std::vector<HGMarkdownElementCache::Element> &list = elements.elements(type);
        for (size_t i = elements.firstEndingAfter(type, loc); i < list.size(); ++i) {
            const HGMarkdownElementCache::Element &e = list[i];
            if (e.end <= loc || e.end <= e.pos) {
                continue;
            }
            if (e.pos >= paintEnd) {
                break;
            }
            const int start = std::min(e.pos, length);
            const int end = std::min(e.end, length);
            if (end <= start) {
                continue;
            }
            paint.remove(plan.remove, start, end);
            paint.add(plan.add, start, end);

            if ((type == pmh_LINK || type == pmh_AUTO_LINK_URL || type == pmh_AUTO_LINK_EMAIL) && linksClickable
                && elements.hasAddress(e)) {
                QString url = elements.address(e);
                if (type == pmh_AUTO_LINK_EMAIL && !url.startsWith(QLatin1String("mailto:"))) {
                    url.prepend(QLatin1String("mailto:"));
                }
                // A footnote reference stays a reference.
                const bool footnote = end - start >= 3 && text.startsWith(start, QLatin1StringView("[^"))
                    && text.at(end - 1) == QLatin1Char(']');
                if (!footnote) {
                    paint.add(TextAttributes().setLink(url), start, end);
                }
            }

            if (type >= pmh_H1 && type <= pmh_H6 && text.at(start) == QLatin1Char('#')) {
                TextParagraphStyle style = defaultParagraph;
                if (!m_isDisableIndentMarkdownTitle) {
                    // The "#" marks and the space after them hang into the left margin.
                    const int level = type - pmh_H1 + 1;
                    const QFontMetricsF metrics(fontFor(paint.attributesAt(start)));
                    const double w = metrics.horizontalAdvance(text.at(start));
                    const int k = end - start >= level + 1 ? level + 1 : level;
                    style.firstLineHeadIndent = kHeaderIndent - k * w;
                }
                paint.add(TextAttributes().setParagraphStyle(style), start, end);
            }

            if (type == pmh_LIST_BULLET || type == pmh_LIST_ENUMERATOR) {
                int newline = -1;
                for (int j = start; j < paintEnd; ++j) {
                    if (isNewline(text.at(j))) {
                        newline = j;
                        break;
                    }
                }
                if (newline < 0) {
                    continue;
                }
                const int p = e.pos;
                const int n = end - start;
                // A task box after the mark becomes a link the view toggles.
                if (p + n + 4 < length) {
                    const QString box = text.mid(p + n + 1, p + n + 4);
                    if (box == QLatin1String("[x]") || box == QLatin1String("[ ]")) {
                        paint.add(TextAttributes().setLink(box), p + n + 1, p + n + 4);
                    }
                }
                // Wrapped lines of the item line up with its text.
                int lineStart = p - kLineStartLookBack;
                for (int j = p - 1, steps = 0; steps < kLineStartLookBack; --j, ++steps) {
                    if (j < 0) {
                        lineStart = 0;
                        break;
                    }
                    if (isLineBreak(text.at(j))) {
                        lineStart = j + 1;
                        break;
                    }
                }
                if (p + n + 1 < length && newline > lineStart) {
                    double w = 0;
                    for (const TextAttributeStore::Run &run : paint.runs(lineStart, p + n + 1)) {
                        w += widthOf(text.mid(run.start, run.end), run.attributes, w);
                    }
                    TextParagraphStyle style = defaultParagraph;
                    style.headIndent += w;
                    paint.add(TextAttributes().setParagraphStyle(style), lineStart, newline);
                }
            }

            paint.add(plan.traits, start, end);

            if (type == pmh_CODE) {
                const bool math = (end - start >= 3 && text.at(start) == QLatin1Char('$'))
                    || (end - start >= 7 && text.startsWith(start, QLatin1StringView("\\\\[")));
                if (math) {
                    if (m_isEnableLaTeX) {
                        addMathChartPreviewDataItem(TextRange{start, end - start});
                    } else if (m_defaultTextColor.isValid()) {
                        // Dollar signs of plain prose are no code.
                        paint.add(TextAttributes().setForeground(m_defaultTextColor), start, end);
                    }
                } else if (end - start > 3 && text.startsWith(start, QLatin1StringView("```"))) {
                    int newline = -1;
                    for (int j = start; j < end; ++j) {
                        if (isNewline(text.at(j))) {
                            newline = j;
                            break;
                        }
                    }
                    if (newline < 0) {
                        continue;
                    }
                    QString language = text.mid(start, newline);
                    language.remove(QLatin1Char('`'));
                    language = language.trimmed();
                    if (language.isEmpty()) {
                        continue;
                    }
                    if (!m_fencedCodeBlockHLRegex) {
                        m_fencedCodeBlockHLRegex = std::make_unique<KPLFencedCodeBlockHighlighterRegexp>();
                        m_fencedCodeBlockMatcher = std::make_unique<KPLFencedCodeBlockMatcher>();
                    }
                    const QHash<QString, QColor> &colours = codeTheme(brightness > 1.5 ? 1 : 2);
                    const KPLFencedCodeBlockHighlighterRegexp::PatternList pairs =
                        m_fencedCodeBlockHLRegex->highlightRegexpByLang(language);
                    const QString block = text.mid(start, end);
                    const QList<KPLFencedCodeBlockMatcher::Match> matches =
                        m_fencedCodeBlockMatcher->matches(pairs, block, newline + 1 - start, end - start);
                    for (const KPLFencedCodeBlockMatcher::Match &m : matches) {
                        const QColor colour = colours.value(m.category, m_defaultTextColor);
                        if (colour.isValid()) {
                            paint.add(TextAttributes().setForeground(colour), start + int(m.start), start + int(m.end));
                        }
                    }
                }
            }
        }
    }

    store->beginEditing();
    paint.commit();
    store->endEditing();

    const PassInfo pass{kind, TextRange{loc, paintEnd - loc}, double(timer.nsecsElapsed()) / 1e6};
    emit passPainted(pass);
    fixCurrentTypingAttribute();
}

// ---- Typing attributes ----------------------------------------------------------------------------------

void HGMarkdownHighlighter::fixCurrentTypingAttribute()
{
    if (!m_textView) {
        return;
    }
    const int location = m_textView->selectedRange().location;
    if (location == 0 || location == TextRange::NotFound) {
        return;
    }
    if (const std::optional<TextAttributes> attributes = typingAttribute(m_cachedElements.get(), location)) {
        m_textView->setTypingAttributes(*attributes);
    }
}

std::optional<TextAttributes> HGMarkdownHighlighter::typingAttribute(const HGMarkdownElementCache *elements,
                                                                     int location)
{
    const int length = textLength();
    if (!elements || length != m_highlightSeedRandomNumber) {
        return std::nullopt;
    }
    for (const StylePlan &plan : m_plans) {
        // The character after the caret decides (the one before it for references and at the
        // end of the text).
        const int probe = location < length && plan.type != pmh_REFERENCE ? location + 1 : location;
        const std::vector<HGMarkdownElementCache::Element> &list = elements->elements(plan.type);
        for (size_t i = elements->firstEndingAfter(plan.type, probe - 1); i < list.size(); ++i) {
            const HGMarkdownElementCache::Element &e = list[i];
            if (e.end == 0 || e.end <= e.pos) {
                continue;
            }
            if (e.pos >= length || e.pos >= probe) {
                break;
            }
            if (probe > std::min(e.end, length) || !plan.hasAttributesToAdd) {
                continue;
            }
            TextAttributes result = plan.colours;
            const QFont base = editorDefaultFont();
            result.merge(plan.traits);
            if (plan.size && *plan.size != HGMarkdownHighlightingStyle::fontSize(base)) {
                result.setFontSize(*plan.size);
            }
            return result;
        }
    }
    return m_defaultTypingAttributes;
}

// ---- Styles ---------------------------------------------------------------------------------------------

const QList<HGMarkdownHighlightingStyle> &HGMarkdownHighlighter::getDefaultStyles()
{
    return HGMarkdownHighlightingStyle::defaultStyles();
}

void HGMarkdownHighlighter::setStyles(const std::optional<QList<HGMarkdownHighlightingStyle>> &styles)
{
    m_styles = styles ? *styles : getDefaultStyles();
    m_hasStyles = true;
    rebuildStylePlans();
    if (m_textView) {
        applyStyleDependenciesToTargetTextView();
    } else {
        m_styleDependenciesPending = true;
    }
}

void HGMarkdownHighlighter::rebuildStylePlans()
{
    m_plans.clear();
    m_plans.reserve(size_t(m_styles.size()));
    for (const HGMarkdownHighlightingStyle &style : std::as_const(m_styles)) {
        StylePlan plan;
        plan.type = style.elementType();
        if (plan.type < 0 || plan.type >= pmh_NUM_LANG_TYPES) {
            continue; // paints nothing
        }
        plan.colours = attributesFromFormat(style.attributesToAdd());
        plan.add = plan.colours;
        plan.size = style.fontInformationSize();
        if (plan.size && *plan.size != 0) {
            plan.add.setFontSize(*plan.size);
        }
        if (const std::optional<QString> family = style.fontInformationName(); family && !family->isEmpty()) {
            plan.add.setFontFamily(*family);
        }
        plan.remove = keysOfProperties(style.attributesToRemove());
        plan.traits = traitAttributes(style.fontTraitsToAdd());
        plan.hasAttributesToAdd = !style.attributesToAdd().properties().isEmpty() || style.fontTraitsToAdd() != 0
            || !style.attributesToRemove().isEmpty();
        m_plans.push_back(plan);
    }
}

void HGMarkdownHighlighter::applyStyleDependenciesToTargetTextView()
{
    if (!m_textView) {
        return;
    }
    for (const HGMarkdownHighlightingStyle &style : std::as_const(m_styles)) {
        if (style.elementType() == pmh_LINK) {
            m_textView->setLinkTextAttributes(attributesFromFormat(style.attributesToAdd()));
            break;
        }
    }
    m_styleDependenciesPending = false;
}

void HGMarkdownHighlighter::applyStylesFromStylesheet(const QString &styleSheet,
                                                      const std::function<void(const QStringList &)> &errorHandler)
{
    if (styleSheet.isNull()) {
        return;
    }
    const QFont baseFont = m_textView ? m_textView->font() : editorDefaultFont();
    const HGMarkdownTheme theme = HGMarkdownTheme::fromStyleSheet(styleSheet.toUtf8(), baseFont, bool(errorHandler));
    if (errorHandler) {
        m_styleParsingErrors = theme.errors();
        if (!m_styleParsingErrors.isEmpty()) {
            errorHandler(m_styleParsingErrors);
        }
    }
    setStyles(theme.styles());
    if (m_textView) {
        clearHighlighting();
        if (theme.editorTextColor()) {
            m_editorTextColor = *theme.editorTextColor();
            m_textView->setTextColor(*theme.editorTextColor());
        }
        if (theme.editorBackgroundColor()) {
            m_textView->setBackgroundColor(*theme.editorBackgroundColor());
        }
        if (theme.caretColor()) {
            m_textView->setInsertionPointColor(*theme.caretColor());
        }
        TextAttributes selection = getDefaultSelectedTextAttributes();
        if (theme.hasSelectionRule()) {
            selection.merge(attributesFromFormat(theme.selectionAttributes()));
        }
        m_textView->setSelectedTextAttributes(selection);
        m_currentLineStyle = theme.currentLineStyle();
        readClearTextStylesFromTextView();
    }
    highlightNow();
}

TextAttributes HGMarkdownHighlighter::getDefaultSelectedTextAttributes()
{
    return TextAttributes();
}

void HGMarkdownHighlighter::readClearTextStylesFromTextView()
{
    if (!m_textView) {
        return;
    }
    const QFont font = m_textView->font();
    m_clearFontTraitMask = getClearFontTraitMask(HGMarkdownHighlightingStyle::fontTraits(font));
    m_defaultTextSize = HGMarkdownHighlightingStyle::fontSize(font);
    m_defaultTextColor = m_textView->textColor();
    TextAttributes typing;
    if (m_defaultTextColor.isValid()) {
        typing.setForeground(m_defaultTextColor);
    }
    m_defaultTypingAttributes = typing;
}

void HGMarkdownHighlighter::clearHighlighting()
{
    clearHighlightingForRange(TextRange{0, textLength()});
}

void HGMarkdownHighlighter::clearHighlightingForRange(const TextRange &range)
{
    QTextDocument *document = textStorage();
    if (!document || range.length <= 0) {
        return;
    }
    TextAttributeStore *store = TextAttributeStore::forDocument(document);
    store->beginEditing();
    // Bold and italic back to the view font's, sizes back to its size.
    TextAttributes::Keys keys = TextAttributes::Bold | TextAttributes::Italic | TextAttributes::Background
        | TextAttributes::Link | TextAttributes::FontSize;
    if (m_resetTypingAttributes) {
        keys |= TextAttributes::Paragraph;
    }
    if (!m_defaultTextColor.isValid()) {
        keys |= TextAttributes::Foreground;
    }
    store->removeAttributes(keys, range.location, range.length);
    if (m_defaultTextColor.isValid()) {
        store->addAttributes(TextAttributes().setForeground(m_defaultTextColor), range.location, range.length);
    }
    store->endEditing();
}
