#include "platform/richtext/RichTextBlockStyle.h"

#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextFragment>

double RichTextBlockStyle::headingPoints(int level)
{
    static constexpr double sizes[] = {25.5, 22.5, 19.0, 16.0, 16.0, 16.0};
    return level >= 1 && level <= 6 ? sizes[level - 1] : 0.0;
}

namespace {

bool allFixedPitch(const QTextBlock &block)
{
    bool any = false;
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.text().trimmed().isEmpty())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        if (!format.fontFixedPitch() && !format.fontFamilies().toStringList().contains(QStringLiteral("monospace")))
            return false;
        any = true;
    }
    return any;
}

} // namespace

RichTextBlockStyle RichTextBlockStyle::of(const QTextBlock &block)
{
    RichTextBlockStyle style;
    const QTextBlockFormat format = block.blockFormat();
    style.rule = format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
    const int level = format.headingLevel();
    if (level >= 1 && level <= 6) {
        style.kind = Kind::Heading;
        style.headingLevel = level;
        return style;
    }
    if (format.hasProperty(QTextFormat::BlockCodeFence) || format.hasProperty(QTextFormat::BlockCodeLanguage)
        || format.nonBreakableLines() || (!block.textList() && allFixedPitch(block) && block.text().contains(QChar::LineSeparator))) {
        style.kind = Kind::Code;
        return style;
    }
    if (format.hasProperty(QTextFormat::BlockQuoteLevel) && format.intProperty(QTextFormat::BlockQuoteLevel) > 0) {
        style.kind = Kind::Quote;
        style.quoteLevel = format.intProperty(QTextFormat::BlockQuoteLevel);
        return style;
    }
    // The HTML reader gives <blockquote> margins and no level.
    if (!block.textList() && format.leftMargin() >= 20 && format.rightMargin() >= 20) {
        style.kind = Kind::Quote;
        style.quoteLevel = 1;
    }
    return style;
}
