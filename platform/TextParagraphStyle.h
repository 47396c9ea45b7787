#pragma once

#include <QtGlobal>

// The geometry of a paragraph as the text layout applies it. Lengths are logical pixels.
//
// - Head indents are measured from the leading edge of the text container: the first line starts
//   at `firstLineHeadIndent`, the lines after it at `headIndent`.
// - `tailIndent` is measured from the trailing edge when it is 0 or negative (-60 ends every line
//   60 px before the container's edge) and from the leading edge when it is positive.
// - A line is as high as its glyphs, at least `minimumLineHeight` and at most
//   `maximumLineHeight` (no maximum when 0); extra height goes above the glyphs. `lineSpacing` is
//   added below every line, `paragraphSpacingBefore` above the paragraph (not above the first
//   one of the text) and `paragraphSpacing` below it.
struct TextParagraphStyle {
    enum class Alignment : quint8 { Natural, Left, Right, Center, Justified };

    qreal firstLineHeadIndent = 0;
    qreal headIndent = 0;
    qreal tailIndent = 0;
    qreal lineSpacing = 0;
    qreal minimumLineHeight = 0;
    qreal maximumLineHeight = 0;
    qreal paragraphSpacing = 0;
    qreal paragraphSpacingBefore = 0;
    Alignment alignment = Alignment::Natural;

    friend bool operator==(const TextParagraphStyle &, const TextParagraphStyle &) = default;
};
