#include "highlight/HGMarkdownTheme.h"

#include <QBrush>
#include <QStringDecoder>
#include <QtDebug>

void HGMarkdownTheme::hg_style_parsing_error_callback(const char *message, unsigned lineNumber, void *context)
{
    auto *theme = static_cast<HGMarkdownTheme *>(context);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(QByteArray(message));
    if (decoder.hasError()) {
        qWarning("Cannot interpret error message as UTF-8: '%s'", message);
        theme->handleStyleParsingError({{QStringLiteral("lineNumber"), lineNumber}});
        return;
    }
    theme->handleStyleParsingError(
        {{QStringLiteral("message"), text}, {QStringLiteral("lineNumber"), lineNumber}});
}

void HGMarkdownTheme::handleStyleParsingError(const QVariantMap &error)
{
    const auto message = error.constFind(QStringLiteral("message"));
    if (message == error.constEnd()) {
        m_errors << QStringLiteral("<broken error message>");
        return;
    }
    m_errors << QStringLiteral("(Line %1): %2")
                    .arg(error.value(QStringLiteral("lineNumber")).toInt())
                    .arg(message->toString());
}

HGMarkdownTheme HGMarkdownTheme::fromStyleSheet(const QByteArray &utf8Text, const QFont &baseFont,
                                                bool collectErrors)
{
    HGMarkdownTheme theme;
    pmh_style_sheet *sheet = pmh_parse_style_sheet(
        utf8Text.constData(), collectErrors ? hg_style_parsing_error_callback : nullptr, &theme);

    // Element rules paint in the order of the text; the same kind may come more than once.
    std::optional<HGMarkdownHighlightingStyle> lastStrong;
    bool hasMark = false;
    bool hasStrike = false;
    for (const pmh_style_attribute *rule : sheet->element_styles) {
        if (!rule)
            continue;
        HGMarkdownHighlightingStyle style(rule, baseFont);
        hasMark = hasMark || style.elementType() == pmh_MARK;
        hasStrike = hasStrike || style.elementType() == pmh_STRIKE;
        if (style.elementType() == pmh_STRONG)
            lastStrong = style;
        theme.m_styles << style;
    }

    // Themes older than the marked and struck-through kinds still paint them: marked text like
    // strong text, struck-through text struck through in the editor's text colour.
    if (!hasMark) {
        HGMarkdownHighlightingStyle mark;
        mark.setElementType(pmh_MARK);
        if (lastStrong) {
            mark.setAttributesToAdd(lastStrong->attributesToAdd());
            mark.setAttributesToRemove(lastStrong->attributesToRemove());
            mark.setFontTraitsToAdd(lastStrong->fontTraitsToAdd());
        }
        theme.m_styles << mark;
    }
    if (!hasStrike) {
        QTextCharFormat strike;
        strike.setFontStrikeOut(true);
        for (const pmh_style_attribute *a = sheet->editor_styles; a; a = a->next) {
            if (a->type == pmh_attr_foreground_color) {
                strike.setForeground(QBrush(HGMarkdownHighlightingStyle::colorFromARGBColor(a->value.colour)));
                break;
            }
        }
        theme.m_styles << HGMarkdownHighlightingStyle(pmh_STRIKE, strike, {}, 0);
    }

    // Editor colours: assigned in list order, so the line nearest the top of the rule wins.
    for (const pmh_style_attribute *a = sheet->editor_styles; a; a = a->next) {
        const QColor colour = HGMarkdownHighlightingStyle::colorFromARGBColor(a->value.colour);
        switch (a->type) {
        case pmh_attr_foreground_color:
            theme.m_editorTextColor = colour;
            break;
        case pmh_attr_background_color:
            theme.m_editorBackgroundColor = colour;
            break;
        case pmh_attr_caret_color:
            theme.m_caretColor = colour;
            break;
        default:
            break;
        }
    }

    theme.m_hasSelectionRule = sheet->editor_selection_styles != nullptr;
    for (const pmh_style_attribute *a = sheet->editor_selection_styles; a; a = a->next) {
        switch (a->type) {
        case pmh_attr_foreground_color:
            theme.m_selectionAttributes.setForeground(
                QBrush(HGMarkdownHighlightingStyle::colorFromARGBColor(a->value.colour)));
            break;
        case pmh_attr_background_color:
            theme.m_selectionAttributes.setBackground(
                QBrush(HGMarkdownHighlightingStyle::colorFromARGBColor(a->value.colour)));
            break;
        case pmh_attr_font_style:
            if (a->value.font_styles.underlined)
                theme.m_selectionAttributes.setFontUnderline(true);
            break;
        default:
            break;
        }
    }

    if (sheet->editor_current_line_styles)
        theme.m_currentLineStyle = HGMarkdownHighlightingStyle(sheet->editor_current_line_styles, baseFont);

    pmh_release_style_sheet(sheet);
    return theme;
}
