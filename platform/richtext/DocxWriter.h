#pragma once

#include "platform/richtext/RichTextResult.h"

#include <QDateTime>

class QTextDocument;

// Writes a QTextDocument as a DOCX package Word opens: "[Content_Types].xml" first typing every
// part, styles ("heading 1".."heading 6" with outline levels, code, quote), a numbering part
// where every list has a definition of its own (so each numbered list starts at 1), tables with
// a grid and a paragraph in every cell, links (relationships; "#name" to a bookmark), pictures
// in word/media (PNG, JPEG and GIF as they are, others as PNG) with unique drawing ids (one that
// can't be loaded leaves its alternative text), and the section properties last. Only XML 1.0 characters are written and no entry carries a Zip64
// extra. Entries are dated `when` (the time of the export). The same document at the same time
// gives the same bytes. Any thread that owns the document.
class DocxWriter
{
public:
    static RichTextResult write(const QTextDocument &document, const QDateTime &when = QDateTime::currentDateTime());

    // `text` escaped for XML character data, leaving out what XML 1.0 cannot hold.
    static QByteArray xmlText(const QString &text);

    // Text width of the page in twips (A4, 2 cm margins); pictures are scaled down to it.
    static constexpr int kTextWidthTwips = 9638;
};
