#pragma once

#include "platform/richtext/RichTextResult.h"

class QTextDocument;

// Writes a QTextDocument as RTF that word processors open with its styles: headings (styles
// \s1-\s6 with outline levels), lists from a list table (every list numbered from its start),
// quotes, code line by line, tables, rules, line breaks, tabs, links (HYPERLINK fields; "#name"
// to a bookmark, written only for the names such links jump to) and PNG or JPEG pictures from the
// document's image resources (one that can't be loaded leaves its alternative text). Text above ASCII is written as \uN? per UTF-16 unit. The same
// document gives the same bytes. Any thread that owns the document.
class RtfWriter
{
public:
    static RichTextResult write(const QTextDocument &document);

    // `text` escaped for an RTF group: \ { } escaped, above 127 as \uN? per UTF-16 unit, tabs
    // as \tab, line separators as \line.
    static QByteArray escape(const QString &text);

    // Text width of the page in twips (A4, 2.5 cm margins); pictures are scaled down to it.
    static constexpr int kTextWidthTwips = 9638;
};
