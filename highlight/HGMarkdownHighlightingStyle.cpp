#include "highlight/HGMarkdownHighlightingStyle.h"

#include <QBrush>

#include <algorithm>
#include <array>

HGMarkdownHighlightingStyle::HGMarkdownHighlightingStyle(int type, const QTextCharFormat &attributesToAdd,
                                                         const QList<int> &attributesToRemove,
                                                         quint64 fontTraitsToAdd)
    : m_elementType(type)
    , m_fontTraitsToAdd(fontTraitsToAdd)
    , m_attributesToAdd(attributesToAdd)
    , m_attributesToRemove(attributesToRemove)
{
}

HGMarkdownHighlightingStyle::HGMarkdownHighlightingStyle(const pmh_style_attribute *attributes,
                                                         const QFont &baseFont)
{
    if (!attributes)
        return;
    m_elementType = attributes->lang_element_type;

    // The list runs from the rule's last line to its first, so where a line repeats an
    // attribute, the line nearer the top is assigned last and wins.
    int size = 0;
    bool relative = false;
    std::optional<QString> family;
    for (const pmh_style_attribute *a = attributes; a; a = a->next) {
        switch (a->type) {
        case pmh_attr_foreground_color:
            m_attributesToAdd.setForeground(QBrush(colorFromARGBColor(a->value.colour)));
            break;
        case pmh_attr_background_color:
            m_attributesToAdd.setBackground(QBrush(colorFromARGBColor(a->value.colour)));
            break;
        case pmh_attr_font_size:
            size = a->value.font_size.size_pt;
            relative = a->value.font_size.is_relative;
            break;
        case pmh_attr_font_family:
            family = QString::fromUtf8(a->value.text);
            break;
        case pmh_attr_font_style:
            if (a->value.font_styles.italic)
                m_fontTraitsToAdd |= HGItalicFontMask;
            if (a->value.font_styles.bold)
                m_fontTraitsToAdd |= HGBoldFontMask;
            if (a->value.font_styles.underlined)
                m_attributesToAdd.setFontUnderline(true);
            if (a->value.font_styles.strikethrough)
                m_attributesToAdd.setFontStrikeOut(true);
            break;
        case pmh_attr_caret_color:
        case pmh_attr_other:
            break;
        }
    }

    if (family)
        m_attributesToAdd.setProperty(HGFontInformationNameKey, *family);
    if (size != 0) {
        double points = size;
        if (relative)
            points += fontSize(baseFont);
        m_attributesToAdd.setProperty(HGFontInformationSizeKey, std::max(4.0, points));
    }
}

QColor HGMarkdownHighlightingStyle::colorFromARGBColor(const pmh_attr_colour_value &colour)
{
    return QColor(std::clamp(colour.red, 0, 255), std::clamp(colour.green, 0, 255),
                  std::clamp(colour.blue, 0, 255), std::clamp(colour.alpha, 0, 255));
}

std::optional<QString> HGMarkdownHighlightingStyle::fontInformationName() const
{
    if (!m_attributesToAdd.hasProperty(HGFontInformationNameKey))
        return std::nullopt;
    return m_attributesToAdd.stringProperty(HGFontInformationNameKey);
}

std::optional<double> HGMarkdownHighlightingStyle::fontInformationSize() const
{
    if (!m_attributesToAdd.hasProperty(HGFontInformationSizeKey))
        return std::nullopt;
    return m_attributesToAdd.doubleProperty(HGFontInformationSizeKey);
}

double HGMarkdownHighlightingStyle::fontSize(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() > 0 ? font.pointSizeF() : 0.0;
}

namespace {

QTextCharFormat hsbFormat(std::optional<std::array<float, 3>> foreground,
                          std::optional<std::array<float, 3>> background)
{
    QTextCharFormat format;
    if (foreground) {
        const auto &[h, s, b] = *foreground;
        format.setForeground(QBrush(QColor::fromHsvF(h, s, b, 1.0f)));
    }
    if (background) {
        const auto &[h, s, b] = *background;
        format.setBackground(QBrush(QColor::fromHsvF(h, s, b, 1.0f)));
    }
    return format;
}

QList<HGMarkdownHighlightingStyle> makeDefaultStyles()
{
    using HSB = std::array<float, 3>;
    using Style = HGMarkdownHighlightingStyle;
    QList<Style> styles;
    const HSB headingFg{0.67f, 1.0f, 0.4f}, headingBg{0.67f, 0.2f, 1.0f};
    for (int kind : {pmh_H1, pmh_H2, pmh_H3, pmh_H4, pmh_H5, pmh_H6})
        styles << Style(kind, hsbFormat(headingFg, headingBg), {}, HGBoldFontMask);
    styles << Style(pmh_HRULE, hsbFormat(HSB{0, 0, 0.2f}, HSB{0, 0, 0.9f}), {}, 0);
    styles << Style(pmh_LIST_BULLET, hsbFormat(HSB{0.87f, 1.0f, 0.4f}, std::nullopt), {}, 0);
    styles << Style(pmh_LIST_ENUMERATOR, hsbFormat(HSB{0.87f, 1.0f, 0.4f}, std::nullopt), {}, 0);
    const HSB linkFg{0.5f, 1.0f, 0.4f}, linkBg{0.5f, 0.2f, 1.0f};
    for (int kind : {pmh_LINK, pmh_AUTO_LINK_URL, pmh_AUTO_LINK_EMAIL})
        styles << Style(kind, hsbFormat(linkFg, linkBg), {}, 0);
    styles << Style(pmh_IMAGE, hsbFormat(HSB{0.87f, 1.0f, 0.4f}, HSB{0.87f, 0.2f, 1.0f}), {}, 0);
    styles << Style(pmh_REFERENCE, hsbFormat(HSB{0, 0.2f, 0.5f}, std::nullopt), {}, 0);
    styles << Style(pmh_CODE, hsbFormat(HSB{0.34f, 1.0f, 0.4f}, HSB{0.34f, 0.2f, 1.0f}), {}, 0);
    styles << Style(pmh_EMPH, hsbFormat(HSB{0.15f, 1.0f, 0.4f}, std::nullopt), {}, HGItalicFontMask);
    styles << Style(pmh_STRONG, hsbFormat(HSB{0.87f, 1.0f, 0.4f}, std::nullopt), {}, HGBoldFontMask);
    QTextCharFormat strike;
    strike.setFontStrikeOut(true);
    styles << Style(pmh_STRIKE, strike, {}, 0);
    styles << Style(pmh_MARK, hsbFormat(HSB{0.15f, 1.0f, 0.4f}, std::nullopt), {}, HGBoldFontMask);
    styles << Style(pmh_HTML_ENTITY, hsbFormat(HSB{0, 0, 0.5f}, std::nullopt), {}, 0);
    styles << Style(pmh_COMMENT, hsbFormat(HSB{0, 0, 0.5f}, std::nullopt), {}, 0);
    styles << Style(pmh_VERBATIM, hsbFormat(HSB{0.34f, 1.0f, 0.4f}, HSB{0.34f, 0.2f, 1.0f}), {}, 0);
    styles << Style(pmh_BLOCKQUOTE, hsbFormat(HSB{0.87f, 1.0f, 0.4f}, std::nullopt),
                    {QTextFormat::BackgroundBrush}, HGUnboldFontMask);
    return styles;
}

} // namespace

const QList<HGMarkdownHighlightingStyle> &HGMarkdownHighlightingStyle::defaultStyles()
{
    static const QList<HGMarkdownHighlightingStyle> styles = makeDefaultStyles();
    return styles;
}

quint64 HGMarkdownHighlightingStyle::clearFontTraitMask(quint64 traits)
{
    static constexpr std::pair<quint64, quint64> partners[] = {
        {HGUnitalicFontMask, HGItalicFontMask}, {HGItalicFontMask, HGUnitalicFontMask},
        {HGBoldFontMask, HGUnboldFontMask},     {HGUnboldFontMask, HGBoldFontMask},
        {HGExpandedFontMask, HGCondensedFontMask}, {HGCondensedFontMask, HGExpandedFontMask},
    };
    quint64 mask = 0;
    for (const auto &[trait, partner] : partners) {
        if (!(traits & trait))
            mask |= partner;
    }
    return mask;
}

quint64 HGMarkdownHighlightingStyle::fontTraits(const QFont &font)
{
    quint64 traits = 0;
    if (font.italic())
        traits |= HGItalicFontMask;
    if (font.bold())
        traits |= HGBoldFontMask;
    const int stretch = font.stretch();
    if (stretch > QFont::Unstretched)
        traits |= HGExpandedFontMask;
    else if (stretch != QFont::AnyStretch && stretch < QFont::Unstretched)
        traits |= HGCondensedFontMask;
    return traits;
}

QFont HGMarkdownHighlightingStyle::fontByApplyingTraits(const QFont &font, quint64 mask)
{
    // A mask may name a trait and its opposite at once (a clearing mask does for every trait
    // the font lacks); the removing trait wins then.
    QFont result = font;
    if (mask & HGBoldFontMask)
        result.setBold(true);
    if (mask & HGUnboldFontMask)
        result.setBold(false);
    if (mask & HGItalicFontMask)
        result.setItalic(true);
    if (mask & HGUnitalicFontMask)
        result.setItalic(false);
    const bool expand = mask & HGExpandedFontMask, condense = mask & HGCondensedFontMask;
    if (expand && condense)
        result.setStretch(QFont::Unstretched);
    else if (expand)
        result.setStretch(QFont::Expanded);
    else if (condense)
        result.setStretch(QFont::Condensed);
    return result;
}
