#pragma once

#include <QByteArray>
#include <QString>

class QTextDocument;

// Reads a UTF-8 HTML page (parsed with libxml2's HTML parser) into styled text as the RTF and
// DOCX writers take it: headings (their level, bold, the heading sizes of RichTextBlockStyle),
// paragraphs, emphasis, strong, code (a monospace family), preformatted blocks (one block per
// line, lines kept whole), lists (one list per list element, indented by nesting), tables, links
// (underlined, blue), images (by their source, loaded through the document's resources, with their
// alternative text as the format's ImageAltText; one without a source is its alternative text), block
// quotes (their nesting level), strike-through, super- and subscript, line breaks, horizontal
// rules, and a task's checkbox as a ballot box (☑ or ☐); other form fields, scripts and style
// sheets are left out. Every block gets 1.5 line spacing and every run the point size of its style,
// in `family` but for code. White space reads as a browser shows it: collapsed, nothing at the
// start of a block and nothing between blocks; preformatted text keeps its own, less the line
// break that ends its last line.
class RichTextHtmlReader
{
public:
    // Replaces the text of `document` with the page (resources added to it stay).
    static void read(QTextDocument &document, const QByteArray &page, const QString &family);
};
