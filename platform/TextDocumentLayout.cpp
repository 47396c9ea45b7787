#include "platform/TextDocumentLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLine>
#include <QTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Edits touching more blocks than this leave their formats to the next safe moment.
constexpr int kImmediateFormatBlocks = 64;
// The longest stretch of setting waiting formats between two events.
constexpr qint64 kFlushSliceNanoseconds = 4'000'000;

Qt::Alignment qtAlignment(TextParagraphStyle::Alignment alignment)
{
    switch (alignment) {
    case TextParagraphStyle::Alignment::Left:
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextParagraphStyle::Alignment::Right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextParagraphStyle::Alignment::Center:
        return Qt::AlignHCenter;
    case TextParagraphStyle::Alignment::Justified:
        return Qt::AlignJustify;
    case TextParagraphStyle::Alignment::Natural:
        break;
    }
    return Qt::AlignLeading;
}

// The selection a text control makes of its cursor: painted in the palette's highlight colour.
bool isTextCursorSelection(const QTextCharFormat &format, const QPalette &palette)
{
    if (!format.hasProperty(QTextFormat::BackgroundBrush)) {
        return false;
    }
    const QColor colour = format.background().color();
    return colour == palette.color(QPalette::Active, QPalette::Highlight)
        || colour == palette.color(QPalette::Inactive, QPalette::Highlight);
}

} // namespace

// ---- HeightIndex -------------------------------------------------------------------------------------

void TextDocumentLayout::HeightIndex::rebuild(const std::vector<BlockGeometry> &blocks)
{
    const size_t n = blocks.size();
    m_values.resize(n);
    for (size_t i = 0; i < n; ++i) {
        m_values[i] = blocks[i].height;
    }
    m_tree = m_values;
    for (size_t i = 1; i <= n; ++i) {
        const size_t j = i + (i & (~i + 1));
        if (j <= n) {
            m_tree[j - 1] += m_tree[i - 1];
        }
    }
}

void TextDocumentLayout::HeightIndex::set(int index, double height)
{
    if (index < 0 || index >= int(m_values.size())) {
        return;
    }
    const double diff = height - m_values[size_t(index)];
    if (diff == 0) {
        return;
    }
    m_values[size_t(index)] = height;
    const size_t n = m_values.size();
    for (size_t j = size_t(index) + 1; j <= n; j += j & (~j + 1)) {
        m_tree[j - 1] += diff;
    }
}

double TextDocumentLayout::HeightIndex::prefix(int count) const
{
    double sum = 0;
    for (size_t j = size_t(std::clamp(count, 0, int(m_values.size()))); j > 0; j -= j & (~j + 1)) {
        sum += m_tree[j - 1];
    }
    return sum;
}

int TextDocumentLayout::HeightIndex::find(double y) const
{
    const size_t n = m_values.size();
    if (n == 0 || y <= 0) {
        return 0;
    }
    size_t step = 1;
    while (step * 2 <= n) {
        step *= 2;
    }
    size_t pos = 0;
    double rest = y;
    for (; step; step /= 2) {
        if (pos + step <= n && m_tree[pos + step - 1] <= rest) {
            pos += step;
            rest -= m_tree[pos - 1];
        }
    }
    return int(std::min(pos, n - 1));
}

// ---- Set-up ------------------------------------------------------------------------------------------

TextDocumentLayout::TextDocumentLayout(QTextDocument *document)
    : QAbstractTextDocumentLayout(document)
    , m_store(TextAttributeStore::forDocument(document))
{
    // The store is connected first, so its runs have moved before we hear of an edit.
    connect(document, &QTextDocument::contentsChange, this, &TextDocumentLayout::contentsChange);
    connect(m_store.data(), &TextAttributeStore::attributesChanged, this, &TextDocumentLayout::attributesChanged);
}

TextDocumentLayout::~TextDocumentLayout() = default;

void TextDocumentLayout::setTextContainerInset(const QSizeF &inset)
{
    if (inset == m_inset) {
        return;
    }
    const bool widthChanged = inset.width() != m_inset.width();
    m_inset = inset;
    if (widthChanged) {
        resetBlocks();
    }
    emitSizeIfChanged();
    emit update();
}

void TextDocumentLayout::setTextContainerBottomHeight(qreal height)
{
    if (height == m_bottomHeight) {
        return;
    }
    m_bottomHeight = height;
    emit update();
}

QPointF TextDocumentLayout::textContainerOrigin() const
{
    return QPointF(m_inset.width(), m_inset.height() - m_bottomHeight);
}

qreal TextDocumentLayout::containerWidth() const
{
    const qreal page = document()->pageSize().width();
    if (page <= 0) {
        return 0; // no wrapping
    }
    return std::max<qreal>(1, page - 2 * m_inset.width());
}

void TextDocumentLayout::setDefaultParagraphStyle(const TextParagraphStyle &style)
{
    if (style == m_defaultStyle) {
        return;
    }
    m_defaultStyle = style;
    resetBlocks();
    emitSizeIfChanged();
    emit update();
}

void TextDocumentLayout::setCaretColor(const QColor &color)
{
    if (color == m_caretColor) {
        return;
    }
    m_caretColor = color;
    emit update();
}

void TextDocumentLayout::setSelectionAttributes(const TextAttributes &attributes)
{
    TextAttributes own = attributes;
    own.remove(TextAttributes::AllKeys & ~(TextAttributes::Foreground | TextAttributes::Background | TextAttributes::Underline));
    if (own == m_selectionAttributes) {
        return;
    }
    m_selectionAttributes = own;
    emit update();
}

void TextDocumentLayout::setLinkTextAttributes(const TextAttributes &attributes)
{
    TextAttributes own = attributes;
    own.remove(TextAttributes::AllKeys
               & ~(TextAttributes::Foreground | TextAttributes::Background | TextAttributes::Underline
                   | TextAttributes::Strikethrough));
    if (own == m_linkAttributes) {
        return;
    }
    m_linkAttributes = own;
    markAllFormatsDirty();
    emit update();
}

void TextDocumentLayout::markAllFormatsDirty()
{
    if (m_blocks.empty() || !inSync() || !m_store || m_store->runCount() == 0) {
        return;
    }
    m_formatsDirty = 0;
    for (BlockGeometry &g : m_blocks) {
        g.flags |= FormatsDirty;
        ++m_formatsDirty;
    }
    scheduleFlush();
}

TextParagraphStyle TextDocumentLayout::paragraphStyle(const QTextBlock &block) const
{
    if (m_store) {
        const TextAttributes attributes = m_store->attributesAt(block.position());
        if (attributes.has(TextAttributes::Paragraph)) {
            return attributes.paragraphStyle();
        }
    }
    return m_defaultStyle;
}

// ---- Block bookkeeping ---------------------------------------------------------------------------------

void TextDocumentLayout::updateMetrics() const
{
    const QFontMetricsF metrics(document()->defaultFont());
    m_averageCharWidth = std::max<double>(1, metrics.averageCharWidth());
    const double natural = metrics.height() + std::max<double>(0, metrics.leading());
    double line = std::max<double>(natural, m_defaultStyle.minimumLineHeight);
    if (m_defaultStyle.maximumLineHeight > 0) {
        line = std::min<double>(line, m_defaultStyle.maximumLineHeight);
    }
    m_estimatedPitch = line + m_defaultStyle.lineSpacing;
    m_metricsWidth = containerWidth();
}

double TextDocumentLayout::estimateHeight(const QTextBlock &block, bool first) const
{
    const qreal width = containerWidth();
    const double usable = width > 0 ? std::max<double>(
                              m_averageCharWidth,
                              width - m_defaultStyle.headIndent
                                  - (m_defaultStyle.tailIndent <= 0 ? -m_defaultStyle.tailIndent : 0))
                                    : 0;
    double lines = 1;
    if (usable > 0) {
        lines = std::max(1.0, std::ceil(std::max(0, block.length() - 1) * m_averageCharWidth / usable));
    }
    return lines * m_estimatedPitch + m_defaultStyle.paragraphSpacing
        + (first ? 0 : m_defaultStyle.paragraphSpacingBefore);
}

void TextDocumentLayout::resetBlocks() const
{
    QTextDocument *doc = document();
    const double oldPitch = m_estimatedPitch;
    const double oldAverage = m_averageCharWidth;
    const double oldWidth = m_metricsWidth;
    updateMetrics();
    // Heights of blocks laid out before stay as estimates while the metrics hold.
    const bool metricsChanged = oldPitch != m_estimatedPitch || oldAverage != m_averageCharWidth
        || oldWidth != m_metricsWidth;
    const size_t count = size_t(doc->blockCount());
    const bool keepHeights = m_blocks.size() == count;
    const bool formats = m_store && m_store->runCount() > 0;
    // Lines of an earlier geometry must not outlive it: the document's cursors lay a block out
    // again through us when it has none. Blocks never laid out have no layout to clear (the
    // document drops all block layouts when a layout is installed); without a mapping of old
    // blocks to new ones every layout is cleared.
    bool clearAll = false;
    if (!keepHeights) {
        clearAll = std::any_of(m_blocks.begin(), m_blocks.end(), [](const BlockGeometry &g) { return g.flags & HasLines; });
        m_blocks.assign(count, BlockGeometry{});
    }
    m_formatsDirty = 0;
    size_t i = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && i < count; block = block.next(), ++i) {
        BlockGeometry &g = m_blocks[i];
        if (!keepHeights || metricsChanged || (g.flags & NeedsLayout)) {
            g.height = estimateHeight(block, i == 0);
        }
        if (clearAll || (g.flags & HasLines)) {
            block.layout()->clearLayout();
        }
        g.flags = NeedsLayout;
        if (formats) {
            g.flags |= FormatsDirty;
            ++m_formatsDirty;
        }
    }
    m_laidOut = 0;
    m_heights.rebuild(m_blocks);
    if (m_formatsDirty) {
        const_cast<TextDocumentLayout *>(this)->scheduleFlush();
    }
}

bool TextDocumentLayout::inSync() const
{
    return int(m_blocks.size()) == document()->blockCount();
}

void TextDocumentLayout::contentsChange(int from, int removed, int added)
{
    moveMisspelledRanges(from, removed, added);
    m_pendingFrom = from;
    m_pendingRemoved = removed;
    m_pendingAdded = added;
}

void TextDocumentLayout::documentChanged(int from, int charsRemoved, int charsAdded)
{
    if (m_flushing) {
        return; // our own formats, already accounted for
    }
    const bool edit = from == m_pendingFrom && charsRemoved == m_pendingRemoved && charsAdded == m_pendingAdded;
    m_pendingFrom = -1;

    QTextDocument *doc = document();
    const int newCount = doc->blockCount();
    const int oldCount = int(m_blocks.size());
    QTextBlock first = doc->findBlock(from);
    if (!first.isValid()) {
        first = doc->lastBlock();
    }
    QTextBlock last = doc->findBlock(from + charsAdded);
    if (!last.isValid()) {
        last = doc->lastBlock();
    }
    const int f = first.blockNumber();
    const int l = std::max(f, last.blockNumber());
    const int oldLast = l - (newCount - oldCount);
    const bool geometryChanged = containerWidth() != m_metricsWidth;

    if (!edit || oldCount == 0 || oldLast < f || oldLast >= oldCount || geometryChanged) {
        // A relayout of everything (width, default font or options changed) or an edit we can't
        // place: keep what we can, lay out again on demand.
        resetBlocks();
    } else {
        const int oldSpan = oldLast - f + 1;
        const int newSpan = l - f + 1;
        std::vector<quint8> oldFlags;
        oldFlags.reserve(size_t(oldSpan));
        for (int i = f; i <= oldLast; ++i) {
            oldFlags.push_back(m_blocks[size_t(i)].flags);
            if (!(m_blocks[size_t(i)].flags & NeedsLayout)) {
                --m_laidOut;
            }
            if (m_blocks[size_t(i)].flags & FormatsDirty) {
                --m_formatsDirty;
            }
        }
        if (newSpan > oldSpan) {
            m_blocks.insert(m_blocks.begin() + f + oldSpan, size_t(newSpan - oldSpan), BlockGeometry{});
        } else if (newSpan < oldSpan) {
            m_blocks.erase(m_blocks.begin() + f + newSpan, m_blocks.begin() + f + oldSpan);
        }
        int i = f;
        for (QTextBlock block = first; block.isValid() && i <= l; block = block.next(), ++i) {
            BlockGeometry &g = m_blocks[size_t(i)];
            if (i - f >= oldSpan || g.height <= 0) {
                g.height = estimateHeight(block, i == 0);
            }
            // A split keeps the first part in the old block (with its lines); the new blocks
            // start without a layout.
            if (i - f < oldSpan && (oldFlags[size_t(i - f)] & HasLines)) {
                block.layout()->clearLayout();
            }
            g.flags = NeedsLayout;
        }
        if (newSpan != oldSpan) {
            m_heights.rebuild(m_blocks);
        } else {
            for (int j = f; j <= l; ++j) {
                m_heights.set(j, m_blocks[size_t(j)].height);
            }
        }
        // Formats of edited blocks are set now: the document forgets the changes this makes
        // once we return from its edit notification.
        const bool anyFormats = (m_store && m_store->runCount() > 0) || m_anyFormats;
        if (anyFormats) {
            i = f;
            for (QTextBlock block = first; block.isValid() && i <= l; block = block.next(), ++i) {
                if (newSpan <= kImmediateFormatBlocks) {
                    applyFormats(block);
                } else {
                    m_blocks[size_t(i)].flags |= FormatsDirty;
                    ++m_formatsDirty;
                }
            }
            if (m_formatsDirty) {
                scheduleFlush();
            }
        }
    }
    emitSizeIfChanged();
    emit update(QRectF(0, blockTop(std::min(f, int(m_blocks.size()))) - 1, 1e9, 1e9));
}

void TextDocumentLayout::attributesChanged(int from, int to, TextAttributes::Keys keys)
{
    if (!(keys & ~TextAttributes::Link) || !inSync()) {
        return; // a link value changes nothing that is drawn
    }
    const bool formats = keys & ~(TextAttributes::Link | TextAttributes::Paragraph);
    QTextDocument *doc = document();
    QTextBlock block = doc->findBlock(std::max(0, from));
    if (!block.isValid()) {
        return;
    }
    int i = block.blockNumber();
    const int firstNumber = i;
    for (; block.isValid() && i < int(m_blocks.size()); block = block.next(), ++i) {
        if (block.position() >= to && i > firstNumber) {
            break;
        }
        BlockGeometry &g = m_blocks[size_t(i)];
        if (!(g.flags & NeedsLayout)) {
            g.flags |= NeedsLayout;
            --m_laidOut;
        }
        if (formats && !(g.flags & FormatsDirty)) {
            g.flags |= FormatsDirty;
            ++m_formatsDirty;
        }
    }
    if (formats) {
        scheduleFlush();
    }
    emit update(QRectF(0, blockTop(firstNumber) - 1, 1e9, 1e9));
}

void TextDocumentLayout::scheduleFlush()
{
    if (m_flushScheduled) {
        return;
    }
    m_flushScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_flushScheduled = false;
        // A few milliseconds at a time, so that new formats of a whole long text never hold up
        // typing; what is drawn meanwhile gets its formats first (see draw).
        flushFormats(kFlushSliceNanoseconds);
        if (m_formatsDirty > 0) {
            scheduleFlush();
        }
        emitSizeIfChanged();
    });
}

void TextDocumentLayout::applyPendingAttributes()
{
    flushFormats(-1);
}

bool TextDocumentLayout::applyBlockFormats(const QTextBlock &block, int number, FormatSpan *span) const
{
    BlockGeometry &g = m_blocks[size_t(number)];
    if (!(g.flags & FormatsDirty)) {
        return false;
    }
    g.flags &= ~FormatsDirty;
    --m_formatsDirty;
    if (!applyFormats(block)) {
        return false;
    }
    span->from = std::min(span->from, block.position());
    span->to = std::max(span->to, block.position() + block.length());
    if (!(g.flags & NeedsLayout)) {
        // Laid out with the old formats meanwhile.
        g.flags |= NeedsLayout;
        --m_laidOut;
        span->laidOut = true;
    }
    return true;
}

void TextDocumentLayout::settleFormats(const FormatSpan &span) const
{
    if (span.to < 0) {
        return;
    }
    // Setting a block's formats marks the document changed there; settle that mark at once
    // (without contentsChange, contentsChanged or an undo step), so the next edit reports only
    // itself.
    auto *self = const_cast<TextDocumentLayout *>(this);
    self->m_flushing = true;
    document()->markContentsDirty(span.from, span.to - span.from);
    self->m_flushing = false;
}

void TextDocumentLayout::flushFormats(qint64 budgetNanoseconds)
{
    if (m_formatsDirty <= 0 || !inSync()) {
        m_formatsDirty = std::max(0, m_formatsDirty);
        return;
    }
    const auto firstDirty = std::find_if(m_blocks.begin(), m_blocks.end(),
                                         [](const BlockGeometry &g) { return g.flags & FormatsDirty; });
    if (firstDirty == m_blocks.end()) {
        m_formatsDirty = 0;
        return;
    }
    QElapsedTimer timer;
    timer.start();
    int i = int(firstDirty - m_blocks.begin());
    FormatSpan span;
    int visited = 0;
    for (QTextBlock block = document()->findBlockByNumber(i); block.isValid() && i < int(m_blocks.size());
         block = block.next(), ++i) {
        if (!(m_blocks[size_t(i)].flags & FormatsDirty)) {
            continue;
        }
        applyBlockFormats(block, i, &span);
        if (m_formatsDirty <= 0) {
            break;
        }
        if (budgetNanoseconds >= 0 && ++visited % 32 == 0 && timer.nsecsElapsed() > budgetNanoseconds) {
            break;
        }
    }
    if (i >= int(m_blocks.size()) || m_formatsDirty < 0) {
        m_formatsDirty = 0;
    }
    settleFormats(span);
    if (span.laidOut) {
        emit update(QRectF(0, blockTop(document()->findBlock(span.from).blockNumber()) - 1, 1e9, 1e9));
    }
}

QList<QTextLayout::FormatRange> TextDocumentLayout::formatsFor(const QTextBlock &block) const
{
    QList<QTextLayout::FormatRange> formats;
    const int position = block.position();
    const int length = block.length() - 1;
    if (m_store && length > 0) {
        const QList<TextAttributeStore::Run> runs = m_store->runs(position, position + length);
        for (const TextAttributeStore::Run &run : runs) {
            QTextCharFormat format = !m_linkAttributes.isEmpty() && run.attributes.has(TextAttributes::Link)
                ? TextAttributes(run.attributes).merge(m_linkAttributes).charFormat()
                : run.attributes.charFormat();
            if (format.properties().isEmpty()) {
                continue;
            }
            formats.append(QTextLayout::FormatRange{run.start - position, run.end - run.start, format});
        }
    }
    const QTextLayout *layout = block.layout();
    const QString preedit = layout->preeditAreaText();
    if (!preedit.isEmpty()) {
        // Our ranges skip over the input method's text; its own formats go on top.
        const int at = layout->preeditAreaPosition();
        const int n = int(preedit.size());
        QList<QTextLayout::FormatRange> shifted;
        for (const QTextLayout::FormatRange &range : std::as_const(formats)) {
            const int end = range.start + range.length;
            if (range.start >= at) {
                shifted.append({range.start + n, range.length, range.format});
            } else if (end > at) {
                shifted.append({range.start, at - range.start, range.format});
                shifted.append({at + n, end - at, range.format});
            } else {
                shifted.append(range);
            }
        }
        formats = shifted + m_preeditOverrides;
    }
    return formats;
}

bool TextDocumentLayout::applyFormats(const QTextBlock &block) const
{
    QTextLayout *layout = block.layout();
    const QList<QTextLayout::FormatRange> current = layout->formats();
    const bool preedit = !layout->preeditAreaText().isEmpty();
    if (preedit && current != m_preeditLastSet) {
        m_preeditOverrides = current; // the input method has just set these
    }
    const QList<QTextLayout::FormatRange> wanted = formatsFor(block);
    if (preedit) {
        m_preeditLastSet = wanted;
    }
    if (wanted == current) {
        return false;
    }
    layout->setFormats(wanted);
    if (!wanted.isEmpty()) {
        m_anyFormats = true;
    }
    return true;
}

// ---- Laying out ----------------------------------------------------------------------------------------

qreal TextDocumentLayout::fragmentHeight(const QTextLine &line, const TextParagraphStyle &style) const
{
    qreal height = std::max<qreal>(line.height(), style.minimumLineHeight);
    if (style.maximumLineHeight > 0) {
        height = std::min<qreal>(height, style.maximumLineHeight);
    }
    return height;
}

void TextDocumentLayout::doLayoutBlock(const QTextBlock &block, double *height) const
{
    const TextParagraphStyle style = paragraphStyle(block);
    QTextLayout *layout = block.layout();
    const qreal width = containerWidth();
    QTextOption option = document()->defaultTextOption();
    option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(qtAlignment(style.alignment));
    option.setTextDirection(block.textDirection());
    layout->setTextOption(option);
    layout->setCacheEnabled(true);

    // The text the lines are made of: the block's, with the input method's text where it shows.
    QString text = block.text();
    if (!layout->preeditAreaText().isEmpty()) {
        text.insert(std::clamp(layout->preeditAreaPosition(), 0, int(text.size())), layout->preeditAreaText());
    }
    const bool hasObjects = text.contains(QChar::ObjectReplacementCharacter);
    const qreal right = style.tailIndent <= 0 ? (width > 0 ? width + style.tailIndent : 1e7) : style.tailIndent;
    double y = block.previous().isValid() ? style.paragraphSpacingBefore : 0;
    bool firstLine = true;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        // No line starts left of the view's edge, also where the inset is negative and a
        // paragraph's indent reaches into the view's margin (hanging heading marks).
        const qreal indent = std::max(firstLine ? style.firstLineHeadIndent : style.headIndent, -m_inset.width());
        // A line is measured with the objects flat first: the text layout counts an object that
        // does not fit on a line for that line's height too (and keeps the height when the line
        // is laid out again), which would give the text before a picture the picture's height.
        // A line that holds an object is laid out again with the objects' heights.
        m_objectsFlat = hasObjects;
        line.setLineWidth(std::max<qreal>(1, right - indent));
        m_objectsFlat = false;
        if (hasObjects && holdsAnObject(text, line)) {
            // A line that fits is kept as it was laid out when given the same width again: a
            // width of none first makes it measure its items anew.
            line.setLineWidth(0);
            line.setLineWidth(std::max<qreal>(1, right - indent));
        }
        const qreal fragment = fragmentHeight(line, style);
        // Extra height of a tall line goes above its glyphs.
        line.setPosition(QPointF(indent, y + fragment - line.height()));
        y += fragment + style.lineSpacing;
        firstLine = false;
    }
    layout->endLayout();
    m_flatObjects.clear();
    *height = y + style.paragraphSpacing;
}

bool TextDocumentLayout::holdsAnObject(const QString &text, const QTextLine &line)
{
    return QStringView(text).mid(line.textStart(), line.textLength()).contains(QChar::ObjectReplacementCharacter);
}

void TextDocumentLayout::positionInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format)
{
    if (m_objectsFlat) {
        if (!m_flatObjects.contains(posInDocument)) {
            m_flatObjects.insert(posInDocument, {item.ascent(), item.descent()});
        }
        item.setAscent(0);
        item.setDescent(0);
    } else if (const auto flat = m_flatObjects.constFind(posInDocument); flat != m_flatObjects.constEnd()) {
        item.setAscent(flat->first);
        item.setDescent(flat->second);
        m_flatObjects.erase(flat);
    }
    QAbstractTextDocumentLayout::positionInlineObject(item, posInDocument, format);
}

double TextDocumentLayout::layoutBlock(const QTextBlock &block) const
{
    const int number = block.blockNumber();
    if (number < 0) {
        return 0;
    }
    if (!inSync() || number >= int(m_blocks.size())) {
        // Inside an edit that has not been reported yet: lay the block out for the document's
        // cursors, the bookkeeping follows when the edit is reported.
        double height = 0;
        if (block.layout()->lineCount() == 0) {
            doLayoutBlock(block, &height);
        }
        return number < int(m_blocks.size()) ? m_blocks[size_t(number)].height : height;
    }
    BlockGeometry &g = m_blocks[size_t(number)];
    if (!(g.flags & NeedsLayout) && block.layout()->lineCount() > 0) {
        return g.height;
    }
    double height = 0;
    doLayoutBlock(block, &height);
    g.flags |= HasLines;
    if (g.flags & NeedsLayout) {
        g.flags &= ~NeedsLayout;
        ++m_laidOut;
    }
    if (height != g.height) {
        g.height = height;
        m_heights.set(number, height);
        scheduleSizeCheck();
        // Everything below moved: what is on screen there was drawn where it was (a block laid
        // out by a query, not by a paint, leaves the screen behind otherwise).
        emit const_cast<TextDocumentLayout *>(this)->update(QRectF(0, blockTop(number) - 1, 1e9, 1e9));
    }
    return height;
}

double TextDocumentLayout::blockTop(int number) const
{
    return textContainerOrigin().y() + m_heights.prefix(number);
}

int TextDocumentLayout::blockNumberAt(qreal y) const
{
    if (m_blocks.empty() || !inSync()) {
        return 0;
    }
    const double relative = y - textContainerOrigin().y();
    QTextDocument *doc = document();
    for (int guard = 0; guard < 256; ++guard) {
        const int n = m_heights.find(relative);
        if (!(m_blocks[size_t(n)].flags & NeedsLayout)) {
            return n;
        }
        // Its real height may move the boundary: look again once it is laid out.
        layoutBlock(doc->findBlockByNumber(n));
    }
    return m_heights.find(relative);
}

void TextDocumentLayout::ensureLaidOut(const QRectF &rect) const
{
    if (m_blocks.empty() || !inSync()) {
        return;
    }
    int n = blockNumberAt(rect.top());
    QTextBlock block = document()->findBlockByNumber(n);
    double top = blockTop(n);
    for (; block.isValid() && top <= rect.bottom(); block = block.next()) {
        top += layoutBlock(block);
    }
}

void TextDocumentLayout::scheduleSizeCheck() const
{
    if (m_sizeCheckScheduled) {
        return;
    }
    m_sizeCheckScheduled = true;
    auto *self = const_cast<TextDocumentLayout *>(this);
    QTimer::singleShot(0, self, [self] {
        self->m_sizeCheckScheduled = false;
        self->emitSizeIfChanged();
    });
}

void TextDocumentLayout::emitSizeIfChanged()
{
    const QSizeF size = documentSize();
    if (size != m_lastSize) {
        m_lastSize = size;
        emit documentSizeChanged(size);
    }
}

// ---- QAbstractTextDocumentLayout -------------------------------------------------------------------------

QSizeF TextDocumentLayout::documentSize() const
{
    if (m_blocks.empty() && document()->blockCount() > 0) {
        resetBlocks();
    }
    const qreal page = document()->pageSize().width();
    return QSizeF(page > 0 ? page : 2 * m_inset.width(), 2 * m_inset.height() + m_heights.total());
}

QRectF TextDocumentLayout::frameBoundingRect(QTextFrame *frame) const
{
    if (frame && frame == document()->rootFrame()) {
        return QRectF(QPointF(0, 0), documentSize());
    }
    return QRectF();
}

QRectF TextDocumentLayout::blockBoundingRect(const QTextBlock &block) const
{
    if (!block.isValid()) {
        return QRectF();
    }
    if (m_blocks.empty()) {
        resetBlocks();
    }
    const double height = layoutBlock(block);
    const int number = std::min(block.blockNumber(), int(m_blocks.size()));
    const qreal width = containerWidth();
    return QRectF(textContainerOrigin().x(), blockTop(number), width > 0 ? width : block.layout()->maximumWidth(),
                  height);
}

qreal TextDocumentLayout::lineTop(const QTextBlock &block, const TextParagraphStyle &style, int lineNumber) const
{
    // Summed the way the block was laid out, so tops are exact (line positions are rounded).
    qreal top = block.previous().isValid() ? style.paragraphSpacingBefore : 0;
    const QTextLayout *layout = block.layout();
    for (int i = 0; i < lineNumber && i < layout->lineCount(); ++i) {
        top += fragmentHeight(layout->lineAt(i), style) + style.lineSpacing;
    }
    return top;
}

QTextLine TextDocumentLayout::lineAt(const QTextBlock &block, const TextParagraphStyle &style, qreal y) const
{
    const QTextLayout *layout = block.layout();
    const int count = layout->lineCount();
    qreal top = block.previous().isValid() ? style.paragraphSpacingBefore : 0;
    for (int i = 0; i < count; ++i) {
        const QTextLine line = layout->lineAt(i);
        top += fragmentHeight(line, style) + style.lineSpacing;
        if (y < top) {
            return line;
        }
    }
    return count ? layout->lineAt(count - 1) : QTextLine();
}

int TextDocumentLayout::hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const
{
    QTextDocument *doc = document();
    if (m_blocks.empty()) {
        resetBlocks();
    }
    if (m_blocks.empty() || !inSync()) {
        return accuracy == Qt::ExactHit ? -1 : 0;
    }
    const QPointF origin = textContainerOrigin();
    if (accuracy == Qt::ExactHit && (point.y() < origin.y() || point.y() >= textEndY())) {
        return -1;
    }
    if (point.y() < origin.y()) {
        return 0;
    }
    if (point.y() >= textEndY()) {
        return doc->characterCount() - 1;
    }
    const int n = blockNumberAt(point.y());
    const QTextBlock block = doc->findBlockByNumber(n);
    layoutBlock(block);
    const QTextLayout *layout = block.layout();
    const QTextLine line = lineAt(block, paragraphStyle(block), point.y() - blockTop(n));
    if (!line.isValid()) {
        return block.position();
    }
    const qreal x = point.x() - origin.x();
    if (accuracy == Qt::ExactHit && (x < line.x() || x > line.x() + line.naturalTextWidth())) {
        return -1;
    }
    int offset = line.xToCursor(x);
    const QString preedit = layout->preeditAreaText();
    if (!preedit.isEmpty() && offset > layout->preeditAreaPosition()) {
        offset = std::max(layout->preeditAreaPosition(), offset - int(preedit.size()));
    }
    return block.position() + std::clamp(offset, 0, block.length() - 1);
}

void TextDocumentLayout::draw(QPainter *painter, const PaintContext &context)
{
    QTextDocument *doc = document();
    if (m_blocks.empty()) {
        resetBlocks();
    }
    if (!inSync()) {
        return;
    }
    FormatSpan painted; // formats still waiting are set for what is drawn (a safe moment)
    const QRectF clip = context.clip.isValid() ? context.clip : QRectF(QPointF(0, 0), documentSize());
    const QPointF origin = textContainerOrigin();
    bool ok = false;
    int cursorWidth = property("cursorWidth").toInt(&ok);
    if (!ok || cursorWidth <= 0) {
        cursorWidth = 1;
    }

    painter->save();
    painter->setPen(context.palette.color(QPalette::Text));
    const int first = blockNumberAt(clip.top());
    double top = blockTop(first);
    int number = first;
    for (QTextBlock block = doc->findBlockByNumber(first); block.isValid() && top <= clip.bottom();
         block = block.next(), ++number) {
        if (m_formatsDirty > 0) {
            applyBlockFormats(block, number, &painted);
        }
        const double height = layoutBlock(block);
        QTextLayout *layout = block.layout();
        const int position = block.position();
        const int length = block.length();
        const QString preedit = layout->preeditAreaText();
        const int preeditAt = layout->preeditAreaPosition();
        auto toLayout = [&](int offset) {
            return (!preedit.isEmpty() && offset > preeditAt) ? offset + int(preedit.size()) : offset;
        };

        const QPointF at(origin.x(), top);
        QList<QTextLayout::FormatRange> selections;
        const TextParagraphStyle style = paragraphStyle(block);
        for (qsizetype s = 0; s < context.selections.size(); ++s) {
            const Selection &selection = context.selections.at(s);
            const int start = std::max(selection.cursor.selectionStart(), position) - position;
            const int end = std::min(selection.cursor.selectionEnd(), position + length) - position;
            if (end <= start) {
                continue;
            }
            QTextCharFormat format = selection.format;
            if (!m_selectionAttributes.isEmpty() && s == context.selections.size() - 1
                && isTextCursorSelection(format, context.palette)) {
                format.merge(m_selectionAttributes.charFormat());
            }
            if (format.hasProperty(QTextFormat::BackgroundBrush)) {
                // The selection fills whole line fragments (not only the glyphs' height), up to
                // the line's end where it goes on past it.
                qreal lineY = top + lineTop(block, style, 0);
                for (int i = 0; i < layout->lineCount(); ++i) {
                    const QTextLine line = layout->lineAt(i);
                    const qreal fragment = fragmentHeight(line, style) + style.lineSpacing;
                    const int lineStart = line.textStart();
                    const int lineEnd = lineStart + line.textLength();
                    const int a = std::max(toLayout(start), lineStart);
                    const int b = std::min(toLayout(end), lineEnd);
                    const bool pastEnd = toLayout(end) > lineEnd || (end == length && end > start);
                    if (a < b || (pastEnd && a <= lineEnd && toLayout(start) <= lineEnd)) {
                        const qreal x1 = line.cursorToX(a);
                        const qreal x2 = pastEnd ? line.x() + line.width() : line.cursorToX(b);
                        painter->fillRect(QRectF(origin.x() + x1, lineY, x2 - x1, fragment), format.background());
                    }
                    lineY += fragment;
                }
                format.clearBackground();
            }
            selections.append({toLayout(start), toLayout(end) - toLayout(start), format});
        }
        layout->draw(painter, at, selections, clip);
        if (!m_misspelled.empty()) {
            drawMisspelledRanges(painter, block, at, clip, toLayout);
        }

        const int cursor = context.cursorPosition;
        if (m_caretColor.isValid()) {
            painter->setPen(m_caretColor);
        }
        if (cursor >= position && cursor < position + length) {
            layout->drawCursor(painter, at, toLayout(cursor - position), cursorWidth);
        } else if (cursor < -1 && !preedit.isEmpty()) {
            // A caret inside the input method's text: -(offset in it) - 2.
            layout->drawCursor(painter, at, preeditAt - (cursor + 2), cursorWidth);
        }
        if (m_caretColor.isValid()) {
            painter->setPen(context.palette.color(QPalette::Text));
        }
        top += height;
    }
    painter->restore();
    settleFormats(painted);
}

// ---- Misspelt words ----------------------------------------------------------------------------------------

void TextDocumentLayout::setMisspelledRanges(int from, int to, const QList<QPair<int, int>> &ranges)
{
    // The ranges that meet [from, to): [first, last).
    auto first = std::lower_bound(m_misspelled.begin(), m_misspelled.end(), from,
                                  [](const std::pair<int, int> &r, int position) { return r.second <= position; });
    auto last = first;
    while (last != m_misspelled.end() && last->first < to) {
        ++last;
    }
    std::vector<std::pair<int, int>> fresh;
    fresh.reserve(size_t(ranges.size()));
    for (const QPair<int, int> &r : ranges) {
        if (r.second > r.first && (fresh.empty() || r.first >= fresh.back().second)) {
            fresh.emplace_back(r.first, r.second);
        }
    }
    if (std::equal(first, last, fresh.begin(), fresh.end())) {
        return;
    }
    int changedFrom = fresh.empty() ? INT_MAX : fresh.front().first;
    int changedTo = fresh.empty() ? -1 : fresh.back().second;
    if (first != last) {
        changedFrom = std::min(changedFrom, first->first);
        changedTo = std::max(changedTo, std::prev(last)->second);
    }
    const auto at = m_misspelled.erase(first, last);
    m_misspelled.insert(at, fresh.begin(), fresh.end());
    if (!inSync() || m_blocks.empty()) {
        emit update();
        return;
    }
    const QTextBlock a = document()->findBlock(changedFrom);
    QTextBlock b = document()->findBlock(changedTo);
    if (!b.isValid()) {
        b = document()->lastBlock();
    }
    const double top = a.isValid() ? blockTop(a.blockNumber()) : 0;
    const double bottom = blockTop(b.blockNumber()) + m_blocks[size_t(b.blockNumber())].height;
    emit update(QRectF(0, top - 1, 1e9, bottom - top + 4));
}

QList<QPair<int, int>> TextDocumentLayout::misspelledRanges(int from, int to) const
{
    QList<QPair<int, int>> out;
    auto it = std::lower_bound(m_misspelled.begin(), m_misspelled.end(), from,
                               [](const std::pair<int, int> &r, int position) { return r.second <= position; });
    for (; it != m_misspelled.end() && it->first < to; ++it) {
        out.append({it->first, it->second});
    }
    return out;
}

void TextDocumentLayout::moveMisspelledRanges(int from, int removed, int added)
{
    if (m_misspelled.empty()) {
        return;
    }
    const QTextDocument *doc = document();
    const auto isWordCharacter = [doc](int position) {
        const QChar c = doc->characterAt(position);
        return c.isLetterOrNumber() || c.isMark() || c == QLatin1Char('\'') || c == QChar(0x2019);
    };
    const int shift = added - removed;
    const int editEnd = from + removed;
    std::vector<std::pair<int, int>> moved;
    moved.reserve(m_misspelled.size());
    for (const auto &[start, end] : m_misspelled) {
        if (end < from) {
            moved.emplace_back(start, end);
        } else if (start > editEnd) {
            moved.emplace_back(start + shift, end + shift);
        } else if (end == from && !(added > 0 && isWordCharacter(from))) {
            moved.emplace_back(start, end); // text after the word that does not extend it
        } else if (start == editEnd && !(added > 0 && isWordCharacter(from + added - 1))) {
            moved.emplace_back(start + shift, end + shift);
        }
    }
    m_misspelled.swap(moved);
}

void TextDocumentLayout::drawMisspelledRanges(QPainter *painter, const QTextBlock &block, const QPointF &at,
                                              const QRectF &clip, const std::function<int(int)> &toLayout) const
{
    const int position = block.position();
    const int end = position + block.length();
    auto first = std::lower_bound(m_misspelled.begin(), m_misspelled.end(), position,
                                  [](const std::pair<int, int> &r, int p) { return r.second <= p; });
    if (first == m_misspelled.end() || first->first >= end) {
        return;
    }
    const QTextLayout *layout = block.layout();
    // Only the lines inside the clip: a paragraph of one long line (a log, a minified file) wraps
    // into thousands of lines and may hold as many misspelled words.
    int low = 0;
    for (int high = layout->lineCount(); low < high;) {
        const int middle = low + (high - low) / 2;
        const QTextLine line = layout->lineAt(middle);
        if (at.y() + line.y() + line.height() < clip.top()) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    int lineIndex = low;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(QColor(230, 0, 0));
    pen.setWidthF(1.0);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    for (; lineIndex < layout->lineCount(); ++lineIndex) {
        const QTextLine line = layout->lineAt(lineIndex);
        if (at.y() + line.y() > clip.bottom()) {
            break;
        }
        const int lineStart = line.textStart();
        const int lineEnd = lineStart + line.textLength();
        // The ranges are ordered and apart, and the layout's positions grow with the document's.
        auto it = std::lower_bound(first, m_misspelled.end(), lineStart,
                                   [&](const std::pair<int, int> &r, int p) {
                                       return toLayout(std::min(r.second, end) - position) <= p;
                                   });
        for (; it != m_misspelled.end() && it->first < end; ++it) {
            const int a = toLayout(std::max(it->first, position) - position);
            const int b = toLayout(std::min(it->second, end) - position);
            if (a >= lineEnd) {
                break;
            }
            const int from = std::max(a, lineStart);
            const int to = std::min(b, lineEnd);
            if (from >= to) {
                continue;
            }
            const qreal x1 = at.x() + line.cursorToX(from);
            const qreal x2 = at.x() + line.cursorToX(to);
            const qreal y = at.y() + line.y() + line.ascent() + std::max<qreal>(2, line.descent() / 2);
            // A wave of 4-pixel periods, 1.5 pixels up and down.
            QPainterPath wave(QPointF(std::min(x1, x2), y));
            const qreal right = std::max(x1, x2);
            bool up = true;
            for (qreal x = std::min(x1, x2) + 2; x < right + 2; x += 2, up = !up) {
                wave.lineTo(QPointF(std::min(x, right), y + (up ? -1.5 : 1.5)));
            }
            painter->drawPath(wave);
        }
    }
    painter->restore();
}

// ---- Queries ----------------------------------------------------------------------------------------------

QList<TextDocumentLayout::LineFragment> TextDocumentLayout::lineFragments(const QRectF &rect) const
{
    QList<LineFragment> fragments;
    if (m_blocks.empty()) {
        resetBlocks();
    }
    if (m_blocks.empty() || !inSync()) {
        return fragments;
    }
    const QPointF origin = textContainerOrigin();
    const int first = blockNumberAt(rect.top());
    double top = blockTop(first);
    int number = first;
    for (QTextBlock block = document()->findBlockByNumber(first); block.isValid() && top <= rect.bottom();
         block = block.next(), ++number) {
        const double height = layoutBlock(block);
        const TextParagraphStyle style = paragraphStyle(block);
        const QTextLayout *layout = block.layout();
        qreal lineY = top + lineTop(block, style, 0);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal fragment = fragmentHeight(line, style);
            const QRectF r(origin.x() + line.x(), lineY, line.width(), fragment);
            lineY += fragment + style.lineSpacing;
            if (r.bottom() + style.lineSpacing <= rect.top() || r.top() >= rect.bottom()) {
                continue;
            }
            fragments.append(LineFragment{number, i, block.position() + line.textStart(), line.textLength(), r,
                                          style.lineSpacing, r.left(), line.width()});
        }
        top += height;
    }
    return fragments;
}

QRectF TextDocumentLayout::lineFragmentRect(int position) const
{
    QTextDocument *doc = document();
    QTextBlock block = doc->findBlock(position);
    if (!block.isValid()) {
        block = doc->lastBlock();
    }
    const QRectF blockRect = blockBoundingRect(block);
    const TextParagraphStyle style = paragraphStyle(block);
    const QTextLayout *layout = block.layout();
    int offset = std::clamp(position - block.position(), 0, block.length() - 1);
    if (!layout->preeditAreaText().isEmpty() && offset > layout->preeditAreaPosition()) {
        offset += int(layout->preeditAreaText().size());
    }
    QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid() && layout->lineCount()) {
        line = layout->lineAt(layout->lineCount() - 1);
    }
    if (!line.isValid()) {
        return QRectF(blockRect.left(), blockRect.top(), blockRect.width(), blockRect.height());
    }
    const qreal fragment = fragmentHeight(line, style);
    return QRectF(blockRect.left() + line.x(), blockRect.top() + lineTop(block, style, line.lineNumber()),
                  line.width(), fragment + style.lineSpacing);
}

QRectF TextDocumentLayout::boundingRect(int from, int to) const
{
    QTextDocument *doc = document();
    const int last = doc->characterCount() - 1;
    from = std::clamp(from, 0, last);
    to = std::clamp(to, from, last);
    QRectF result;
    QTextBlock block = doc->findBlock(from);
    if (!block.isValid()) {
        block = doc->lastBlock();
    }
    for (; block.isValid(); block = block.next()) {
        const int position = block.position();
        if (position > to || (position == to && to > from)) {
            break;
        }
        const QRectF blockRect = blockBoundingRect(block);
        const TextParagraphStyle style = paragraphStyle(block);
        const QTextLayout *layout = block.layout();
        qreal top = blockRect.top() + lineTop(block, style, 0);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const qreal fragment = fragmentHeight(line, style);
            const int lineStart = position + line.textStart();
            const int lineEnd = lineStart + line.textLength();
            const bool empty = from == to;
            const bool hits = empty ? (from >= lineStart && (from < lineEnd || i == layout->lineCount() - 1))
                                    : (from < lineEnd && to > lineStart);
            if (hits) {
                const qreal x1 = line.cursorToX(std::max(from, lineStart) - position);
                const qreal x2 = line.cursorToX(std::min(to, lineEnd) - position);
                const QRectF r(blockRect.left() + std::min(x1, x2), top, std::abs(x2 - x1), fragment);
                result = result.isNull() ? r : result.united(r);
                if (empty) {
                    return result;
                }
            }
            top += fragment + style.lineSpacing;
        }
    }
    return result;
}

QRectF TextDocumentLayout::caretRect(int position) const
{
    QTextDocument *doc = document();
    QTextBlock block = doc->findBlock(position);
    if (!block.isValid()) {
        block = doc->lastBlock();
    }
    const QRectF blockRect = blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    int offset = std::clamp(position - block.position(), 0, block.length() - 1);
    if (!layout->preeditAreaText().isEmpty() && offset > layout->preeditAreaPosition()) {
        offset += int(layout->preeditAreaText().size());
    }
    const QTextLine line = layout->lineForTextPosition(offset);
    if (!line.isValid()) {
        return QRectF(blockRect.topLeft(), QSizeF(1, blockRect.height()));
    }
    return QRectF(blockRect.left() + line.cursorToX(offset), blockRect.top() + line.y(), 1, line.height());
}

int TextDocumentLayout::characterIndexAt(const QPointF &point) const
{
    if (hitTest(point, Qt::ExactHit) < 0) {
        return -1;
    }
    const int n = blockNumberAt(point.y());
    const QTextBlock block = document()->findBlockByNumber(n);
    const QTextLayout *layout = block.layout();
    const QTextLine line = lineAt(block, paragraphStyle(block), point.y() - blockTop(n));
    if (!line.isValid() || line.textLength() == 0) {
        return -1;
    }
    const qreal x = point.x() - textContainerOrigin().x();
    int offset = line.xToCursor(x, QTextLine::CursorOnCharacter);
    offset = std::clamp(offset, line.textStart(), line.textStart() + line.textLength() - 1);
    const QString preedit = layout->preeditAreaText();
    if (!preedit.isEmpty() && offset >= layout->preeditAreaPosition()) {
        if (offset < layout->preeditAreaPosition() + preedit.size()) {
            return -1;
        }
        offset -= int(preedit.size());
    }
    return block.position() + offset;
}

QPair<int, int> TextDocumentLayout::characterRange(const QRectF &rect) const
{
    if (rect.width() <= 0 || rect.height() <= 0) {
        return {0, 0};
    }
    const QList<LineFragment> fragments = lineFragments(rect);
    if (fragments.isEmpty()) {
        return {0, 0};
    }
    return {fragments.first().start, fragments.last().start + fragments.last().length};
}

qreal TextDocumentLayout::textEndY() const
{
    if (m_blocks.empty()) {
        resetBlocks();
    }
    if (!m_blocks.empty() && inSync()) {
        layoutBlock(document()->lastBlock());
    }
    return textContainerOrigin().y() + m_heights.total();
}

bool TextDocumentLayout::isBlockLaidOut(int blockNumber) const
{
    return blockNumber >= 0 && blockNumber < int(m_blocks.size())
        && !(m_blocks[size_t(blockNumber)].flags & NeedsLayout);
}

int TextDocumentLayout::laidOutBlockCount() const
{
    return m_laidOut;
}
