#pragma once

#include <QString>
#include <QTextBlock>

// The paragraph style of one block as word processors see it, and the point sizes of the styles.
// Qt's HTML reader keeps heading levels, lists, quotes (indent) and code (fixed-pitch) but not the
// page's sizes, so every style's size and spacing comes from this table.
class RichTextBlockStyle
{
public:
    enum class Kind { Normal, Heading, Code, Quote };

    static constexpr double kNormalPoints = 12.0;
    static constexpr double kLineSpacing = 1.5;
    static constexpr double kListIndentPoints = 16.0;

    // Heading 1-6 sizes in points; 0 for levels outside 1-6.
    static double headingPoints(int level);

    static RichTextBlockStyle of(const QTextBlock &block);

    Kind kind = Kind::Normal;
    int headingLevel = 0; // 1-6 for headings
    int quoteLevel = 0;   // nesting depth of a quote
    bool rule = false;    // a horizontal rule follows the text
};
