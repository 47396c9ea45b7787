#pragma once

#include "highlight/pmh_styleparser.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QTextCharFormat>

#include <optional>

// Font traits a style adds to the fonts of its element. The values are those of the font trait
// masks theme files were designed with; the "un-" traits take a trait away.
enum HGFontTrait : quint64 {
    HGItalicFontMask = 0x1,
    HGBoldFontMask = 0x2,
    HGUnboldFontMask = 0x4,
    HGExpandedFontMask = 0x20,
    HGCondensedFontMask = 0x40,
    HGUnitalicFontMask = 0x1000000,
};

// One painting rule: which element kind it paints, the font traits it adds, the text attributes
// it adds and those it removes first.
//
// The attributes are a QTextCharFormat, the form in which the editor paints. Besides colours,
// underline and strike-out it may carry the font information of the rule (face and size) as two
// user properties; the painter converts the element's fonts to that face and size rather than
// replacing them, so the other properties of the text's fonts stay.
class HGMarkdownHighlightingStyle
{
public:
    // Font information inside attributesToAdd: the face name (QString) and the size (double,
    // in the editor's font units, pixels).
    static constexpr int HGFontInformationNameKey = QTextFormat::UserProperty + 0x4801;
    static constexpr int HGFontInformationSizeKey = QTextFormat::UserProperty + 0x4802;

    HGMarkdownHighlightingStyle() = default;
    HGMarkdownHighlightingStyle(int type, const QTextCharFormat &attributesToAdd,
                                const QList<int> &attributesToRemove, quint64 fontTraitsToAdd);
    // Builds the style of one parsed rule (a non-empty attribute list of a style sheet).
    // Relative font sizes are taken from baseFont.
    HGMarkdownHighlightingStyle(const pmh_style_attribute *attributes, const QFont &baseFont);

    static QColor colorFromARGBColor(const pmh_attr_colour_value &colour);

    // The built-in styles used when no theme is applied: 23 rules, made once per process.
    static const QList<HGMarkdownHighlightingStyle> &defaultStyles();

    // The trait mask that brings a font back to the given traits when applied to it: the partner
    // of every italic/bold/expanded/condensed trait (and its "un-" form) the traits lack.
    static quint64 clearFontTraitMask(quint64 traits);
    // The traits of a font, in the terms of HGFontTrait.
    static quint64 fontTraits(const QFont &font);
    // A copy of font with the traits of mask applied ("un-" traits remove).
    static QFont fontByApplyingTraits(const QFont &font, quint64 mask);
    // The size of a font in the editor's units: its pixel size, or its point size without one.
    static double fontSize(const QFont &font);

    int elementType() const { return m_elementType; }
    void setElementType(int type) { m_elementType = type; }
    quint64 fontTraitsToAdd() const { return m_fontTraitsToAdd; }
    void setFontTraitsToAdd(quint64 traits) { m_fontTraitsToAdd = traits; }
    const QTextCharFormat &attributesToAdd() const { return m_attributesToAdd; }
    void setAttributesToAdd(const QTextCharFormat &format) { m_attributesToAdd = format; }
    const QList<int> &attributesToRemove() const { return m_attributesToRemove; }
    void setAttributesToRemove(const QList<int> &properties) { m_attributesToRemove = properties; }

    // The font information of attributesToAdd, when the rule set it.
    std::optional<QString> fontInformationName() const;
    std::optional<double> fontInformationSize() const;

private:
    int m_elementType = pmh_NO_TYPE;
    quint64 m_fontTraitsToAdd = 0;
    QTextCharFormat m_attributesToAdd;
    QList<int> m_attributesToRemove;
};
