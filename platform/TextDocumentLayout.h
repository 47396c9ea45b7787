#pragma once

#include "platform/TextAttributeStore.h"
#include "platform/TextParagraphStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QHash>
#include <climits>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSizeF>
#include <QTextLayout>

#include <functional>
#include <vector>

class QTextBlock;

// The layout of a text view: one QTextLayout per block (the document's own block layouts, so the
// document's cursors move over the lines we make), stacked top to bottom inside a text container.
//
// Geometry, in the coordinates of the view's content (y grows downwards):
// - The container is inset by `textContainerInset` on every side (a negative horizontal inset
//   lets the paragraphs' indents reach into the view's margins; no line starts left of the view's
//   edge); its origin is moved up by
//   `textContainerBottomHeight`, so that part of the vertical inset shows only below the text:
//   the first line starts at y = inset.height - bottomHeight and the content ends
//   inset.height + bottomHeight below the text.
// - Each paragraph is laid out with the default paragraph style, unless the attribute store holds
//   a paragraph style at its first character.
// - The display attributes of the document's TextAttributeStore are drawn as per-block formats;
//   they never enter the document, its undo stack or its change signals.
//
// Laying out is incremental: a block is laid out when it is drawn, hit or measured; blocks not
// laid out yet count with an estimated height, so opening and editing long texts stays fast.
// Objects (U+FFFC with an object format) are measured and drawn by the handlers registered with
// registerHandler().
class TextDocumentLayout : public QAbstractTextDocumentLayout
{
    Q_OBJECT
public:
    explicit TextDocumentLayout(QTextDocument *document);
    ~TextDocumentLayout() override;

    // One laid-out line: `rect` is its line fragment in content coordinates (its height without
    // the line spacing below it), `x` and `width` the line's origin and the width it was given.
    struct LineFragment {
        int block = 0;
        int line = 0;
        int start = 0;  // document position of the line's first character
        int length = 0; // characters on the line
        QRectF rect;
        qreal spacing = 0;
        qreal x = 0;
        qreal width = 0;
    };

    // ---- Geometry ----
    void setTextContainerInset(const QSizeF &inset);
    QSizeF textContainerInset() const { return m_inset; }
    void setTextContainerBottomHeight(qreal height);
    qreal textContainerBottomHeight() const { return m_bottomHeight; }
    QPointF textContainerOrigin() const;
    // The width lines are laid out in: the document's page width less the insets.
    qreal containerWidth() const;
    void setDefaultParagraphStyle(const TextParagraphStyle &style);
    TextParagraphStyle defaultParagraphStyle() const { return m_defaultStyle; }
    // The paragraph style that lays out `block`.
    TextParagraphStyle paragraphStyle(const QTextBlock &block) const;

    // ---- Look ----
    // The caret's colour; invalid: the text colour.
    void setCaretColor(const QColor &color);
    QColor caretColor() const { return m_caretColor; }
    // Laid over the text cursor's selection (the last one a text control hands over): its
    // foreground, background and underline keys.
    void setSelectionAttributes(const TextAttributes &attributes);
    TextAttributes selectionAttributes() const { return m_selectionAttributes; }
    // Laid over every run that carries a link value: colours, underline and strike-through.
    void setLinkTextAttributes(const TextAttributes &attributes);
    TextAttributes linkTextAttributes() const { return m_linkAttributes; }

    // ---- Misspelt words ----
    // Character ranges drawn with a red wavy line under their glyphs. Like the display attributes
    // they are no part of the text; an edit drops the ranges it touches (or extends with letters)
    // and moves those after it.
    // Replaces the ranges that meet [from, to) with `ranges` (as (start, end), ordered, inside it).
    void setMisspelledRanges(int from, int to, const QList<QPair<int, int>> &ranges);
    // The ranges that meet [from, to), in order.
    QList<QPair<int, int>> misspelledRanges(int from = 0, int to = INT_MAX) const;

    // ---- QAbstractTextDocumentLayout ----
    void draw(QPainter *painter, const PaintContext &context) override;
    int hitTest(const QPointF &point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override { return 1; }
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame *frame) const override;
    QRectF blockBoundingRect(const QTextBlock &block) const override;

    // ---- Queries (lay out what they need) ----
    // The lines whose fragments intersect `rect`, top to bottom.
    QList<LineFragment> lineFragments(const QRectF &rect) const;
    // The line fragment holding the caret position `position`, its height with the line spacing.
    QRectF lineFragmentRect(int position) const;
    // The rectangle around the glyphs of [from, to) (their line fragments' height, without the
    // spacing); for an empty range, a rectangle of no width at the caret position.
    QRectF boundingRect(int from, int to) const;
    // The caret rectangle of `position` (one pixel wide, the glyphs' height).
    QRectF caretRect(int position) const;
    // The character whose glyph lies under `point`, or -1.
    int characterIndexAt(const QPointF &point) const;
    // The characters of the lines that intersect `rect`, as (first, end).
    QPair<int, int> characterRange(const QRectF &rect) const;
    // The y just below the last line of the text, its line spacing included.
    qreal textEndY() const;
    // The number of the block that holds the content y.
    int blockNumberAt(qreal y) const;
    // Lays out every block that intersects `rect`.
    void ensureLaidOut(const QRectF &rect) const;
    // Announces the document's size now when blocks laid out since changed it (it is otherwise
    // announced from the event loop): a view scrolling to a line just laid out needs its range.
    void updateDocumentSize() { emitSizeIfChanged(); }

    // ---- State (for tests and benchmarks) ----
    bool isBlockLaidOut(int blockNumber) const;
    int laidOutBlockCount() const;
    // Applies attribute changes still waiting for a safe moment. Safe: not inside an edit block of
    // the document nor inside its change signals (the event loop, painting). Left alone, they are
    // applied a few milliseconds at a time from the event loop, and at once where drawn.
    void applyPendingAttributes();
    // Blocks whose new attributes are not in their lines yet.
    int pendingFormatBlockCount() const { return m_formatsDirty; }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    // Flattens objects while a line is first measured (see doLayoutBlock) and gives them their
    // height back for the line that holds them.
    void positionInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format) override;

private:
    enum Flag : quint8 {
        NeedsLayout = 1,
        FormatsDirty = 2,
        HasLines = 4, // its QTextLayout holds lines of ours (made only for blocks laid out)
    };
    struct BlockGeometry {
        double height = 0;
        quint8 flags = NeedsLayout;
    };
    // Block heights with prefix sums in O(log n).
    class HeightIndex
    {
    public:
        void rebuild(const std::vector<BlockGeometry> &blocks);
        void set(int index, double height);
        double prefix(int count) const; // sum of the first `count` heights
        double total() const { return prefix(int(m_values.size())); }
        int find(double y) const;       // the index whose span holds y (clamped)
        int size() const { return int(m_values.size()); }

    private:
        std::vector<double> m_tree;
        std::vector<double> m_values;
    };

    void contentsChange(int from, int removed, int added);
    void attributesChanged(int from, int to, TextAttributes::Keys keys);
    void resetBlocks() const;
    double estimateHeight(const QTextBlock &block, bool first) const;
    void updateMetrics() const;
    // Lays out `block` when it needs it; its height.
    double layoutBlock(const QTextBlock &block) const;
    void doLayoutBlock(const QTextBlock &block, double *height) const;
    QList<QTextLayout::FormatRange> formatsFor(const QTextBlock &block) const;
    bool applyFormats(const QTextBlock &block) const;
    double blockTop(int number) const;
    bool inSync() const;
    void scheduleSizeCheck() const;
    void scheduleFlush();
    // Positions of the blocks whose formats were set, to settle afterwards.
    struct FormatSpan {
        int from = INT_MAX;
        int to = -1;
        bool laidOut = false; // one of them had been laid out with its old formats
    };
    bool applyBlockFormats(const QTextBlock &block, int number, FormatSpan *span) const;
    void settleFormats(const FormatSpan &span) const;
    void flushFormats(qint64 budgetNanoseconds);
    void emitSizeIfChanged();
    qreal fragmentHeight(const QTextLine &line, const TextParagraphStyle &style) const;
    // True for a line that holds an object character of `text` (the text it was laid out from).
    static bool holdsAnObject(const QString &text, const QTextLine &line);
    // The line of `block` at y (relative to the block), and a line's top there.
    QTextLine lineAt(const QTextBlock &block, const TextParagraphStyle &style, qreal y) const;
    qreal lineTop(const QTextBlock &block, const TextParagraphStyle &style, int lineNumber) const;

    void markAllFormatsDirty();
    void moveMisspelledRanges(int from, int removed, int added);
    void drawMisspelledRanges(QPainter *painter, const QTextBlock &block, const QPointF &at, const QRectF &clip,
                              const std::function<int(int)> &toLayout) const;

    QPointer<TextAttributeStore> m_store;
    std::vector<std::pair<int, int>> m_misspelled; // ordered, apart
    QColor m_caretColor;
    TextAttributes m_selectionAttributes;
    TextAttributes m_linkAttributes;
    QSizeF m_inset;
    qreal m_bottomHeight = 0;
    TextParagraphStyle m_defaultStyle;

    mutable std::vector<BlockGeometry> m_blocks;
    mutable HeightIndex m_heights;
    mutable int m_laidOut = 0;
    mutable int m_formatsDirty = 0;
    mutable qreal m_metricsWidth = -1;
    mutable double m_averageCharWidth = 8;
    mutable double m_estimatedPitch = 20;
    mutable bool m_sizeCheckScheduled = false;
    mutable bool m_flushScheduled = false;
    mutable bool m_anyFormats = false;
    QSizeF m_lastSize;
    bool m_flushing = false;
    // The last contentsChange, to tell edits from relayout requests in documentChanged.
    int m_pendingFrom = -1;
    int m_pendingRemoved = 0;
    int m_pendingAdded = 0;
    // The block with input-method text and the formats the input method gave it.
    mutable QList<QTextLayout::FormatRange> m_preeditOverrides;
    mutable QList<QTextLayout::FormatRange> m_preeditLastSet;
    // While true, objects measured for a line take no height; the heights they had, by position.
    mutable bool m_objectsFlat = false;
    mutable QHash<int, QPair<qreal, qreal>> m_flatObjects;
};
