#pragma once

#include "highlight/HGMarkdownHighlightingStyle.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QTextCharFormat>
#include <QVariantMap>

#include <optional>

// What an editor theme (a `.style` text) says in the editor's terms: the painting styles in
// theme order, with the fallbacks for marked and struck-through text, the editor's own colours,
// the selection attributes, the current-line style and the errors of the text.
//
// The highlighter applies it to its text view: the styles become its style list, the colours go
// to the view, and the selection attributes are laid over the platform's default selection.
class HGMarkdownTheme
{
public:
    // Parses a theme. baseFont is the editor's font (relative font sizes add to its size).
    // Errors are collected in errors() ("(Line %i): %@") only when collectErrors is set.
    static HGMarkdownTheme fromStyleSheet(const QByteArray &utf8Text, const QFont &baseFont,
                                          bool collectErrors = true);

    // The error callback handed to the style sheet parser; context is an HGMarkdownTheme.
    static void hg_style_parsing_error_callback(const char *message, unsigned lineNumber, void *context);
    // Records one error: {"message": text, "lineNumber": number}; without a message it records
    // "<broken error message>".
    void handleStyleParsingError(const QVariantMap &error);

    const QList<HGMarkdownHighlightingStyle> &styles() const { return m_styles; }
    // Colours of the "editor" rule; empty where the rule does not set them.
    const std::optional<QColor> &editorTextColor() const { return m_editorTextColor; }
    const std::optional<QColor> &editorBackgroundColor() const { return m_editorBackgroundColor; }
    const std::optional<QColor> &caretColor() const { return m_caretColor; }
    // The "editor-selection" rule: whether there is one, and what it lays over the platform's
    // default selection attributes (foreground, background, underline).
    bool hasSelectionRule() const { return m_hasSelectionRule; }
    const QTextCharFormat &selectionAttributes() const { return m_selectionAttributes; }
    // The style of the "editor-current-line" rule, when there is one.
    const std::optional<HGMarkdownHighlightingStyle> &currentLineStyle() const { return m_currentLineStyle; }
    const QStringList &errors() const { return m_errors; }

private:
    QList<HGMarkdownHighlightingStyle> m_styles;
    std::optional<QColor> m_editorTextColor;
    std::optional<QColor> m_editorBackgroundColor;
    std::optional<QColor> m_caretColor;
    bool m_hasSelectionRule = false;
    QTextCharFormat m_selectionAttributes;
    std::optional<HGMarkdownHighlightingStyle> m_currentLineStyle;
    QStringList m_errors;
};
