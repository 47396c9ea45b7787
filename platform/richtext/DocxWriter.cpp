/*
 * Turns a QTextDocument into the bytes of a .docx file, a zip package of XML parts.
 * DocxWriter::write() has a DocxDocumentWriter walk the document's frames, blocks and fragments,
 * appending markup to one buffer; the lists, link targets and pictures met on the way are
 * collected in members, under the numbers by which the body refers to them. The numbering,
 * relationship and content type parts are then built from those collections, so the body has to be
 * made first. The parts are zipped into a file in a temporary folder, which is read back into the
 * result; a failure comes back as result.error.
 */
#include "platform/richtext/DocxWriter.h"

#include "platform/richtext/RichTextBlockStyle.h"
#include "platform/richtext/RichTextImage.h"
#include "platform/richtext/RichTextUnits.h"

#include <QColor>
#include <QFile>
#include <QHash>
#include <QList>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <zip.h>

#include <cmath>

using namespace RichTextUnits;

namespace {

// DrawingML gives sizes in English Metric Units, 914400 to the inch, so 914400 / 72 = 12700 to the
// point.
constexpr int kEmuPerPoint = 12700;

// Appends `text` escaped for XML character data as UTF-8, leaving out what XML 1.0 cannot hold
// (and, with `dropObjects`, the object replacement characters that stand for pictures).
void appendXmlText(QByteArray &out, QStringView text, bool dropObjects = false)
{
    const qsizetype count = text.size();
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            switch (unit) {
            case u'<': out += "&lt;"; break;
            case u'>': out += "&gt;"; break;
            case u'&': out += "&amp;"; break;
            default:
                // Below 0x20 XML 1.0 allows just these three; the other control characters are
                // dropped, since even a character reference to one would make the part malformed.
                if (unit >= 0x20 || unit == u'\t' || unit == u'\n' || unit == u'\r')
                    out += char(unit);
            }
            continue;
        }
        char32_t code = unit;
        if (QChar::isHighSurrogate(unit)) {
            // A high surrogate without its low half is dropped alone, and the unit after it is
            // still looked at in its own right. For a proper pair the ++i below steps over the
            // second half.
            if (i + 1 >= count || !text[i + 1].isLowSurrogate())
                continue;
            code = QChar::surrogateToUcs4(unit, text[++i].unicode());
        } else if (QChar::isLowSurrogate(unit) || unit == 0xfffe || unit == 0xffff
                   || (dropObjects && unit == QChar::ObjectReplacementCharacter)) {
            continue;
        }
        // The branches write the lead byte and the middle bytes; the last byte is the same for all
        // lengths and follows them. U+00E9 gives 0xc0 | 3 and 0x80 | 0x29, that is C3 A9; U+1F600
        // takes the last branch and gives F0 9F 98 80.
        if (code < 0x800) {
            out += char(0xc0 | (code >> 6));
        } else if (code < 0x10000) {
            out += char(0xe0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3f));
        } else {
            out += char(0xf0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3f));
            out += char(0x80 | ((code >> 6) & 0x3f));
        }
        out += char(0x80 | (code & 0x3f));
    }
}

// Escapes text for an attribute value in double quotes. The quote is replaced after xmlText() has
// run, or the ampersand of its entity would be escaped as well.
QByteArray attribute(const QString &text)
{
    QByteArray out = DocxWriter::xmlText(text);
    out.replace("\"", "&quot;");
    return out;
}

const char kMain[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const char kRelationships[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// Ends in a slash because relationshipsXml() appends the short type to it, such as "styles" or
// "image".
const char kRelationshipType[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// An entry of the document's relationship part. Its id is not stored: it is the place in
// m_relationships counted from 1, so entries may be appended but not removed or reordered.
struct Relationship
{
    QByteArray type;
    // Already escaped for an attribute, since relationshipsXml() writes it as it stands. Unless
    // external, it is a path relative to the word folder of the package.
    QByteArray target;
    bool external = false;
};

// A picture to be stored in word/media under `name`; the extension of the name decides which
// content type contentTypes() declares.
struct Media
{
    QByteArray name;
    QByteArray bytes;
};

// Makes the parts that depend on the document. Call documentXml() once and before numberingXml(),
// relationshipsXml() and media(), which read what it collected. The document is held by reference
// and its lists by pointer, so it must outlive this object and stay unchanged meanwhile.
class DocxDocumentWriter
{
public:
    explicit DocxDocumentWriter(const QTextDocument &document) : m_document(document)
    {
        // These take rId1 and rId2, so the first link or picture of the body becomes rId3.
        m_relationships.append({"styles", "styles.xml", false});
        m_relationships.append({"numbering", "numbering.xml", false});
    }

    QByteArray documentXml()
    {
        // About a dozen bytes of markup for each character of text: room for them from the start, so
        // that the body is not copied as it grows.
        m_body.reserve(qsizetype(m_document.characterCount()) * 16 + 4096);
        m_body += QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document xmlns:w=\"") + kMain
                  + "\" xmlns:r=\"" + kRelationships
                  + "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
                    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
                    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\"><w:body>";
        writeFrame(m_document.rootFrame());
        // Lengths are in twips, twentieths of a point: 11906 by 16838 is A4, and 1134 is a margin
        // of 2 cm. The section properties must come last in the body.
        m_body += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"1134\""
                  " w:bottom=\"1134\" w:left=\"1134\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>"
                  "</w:body></w:document>";
        // Hands the buffer over instead of copying it, which leaves m_body empty.
        return std::move(m_body);
    }

    // Needs nothing from the walk of the body: it uses the document's default font and the
    // constants of RichTextBlockStyle.
    QByteArray stylesXml() const
    {
        const QByteArray font = attribute(m_document.defaultFont().family());
        // w:sz counts half points, so 11 points would be 22. With the "auto" rule w:line counts
        // 240ths of a single line, so a spacing of 1.5 would be 360.
        QByteArray out = QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles xmlns:w=\"")
                         + kMain + "\"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"" + font + "\" w:hAnsi=\""
                         + font + "\" w:eastAsia=\"" + font + "\" w:cs=\"" + font + "\"/><w:sz w:val=\""
                         + number(halfPoints(RichTextBlockStyle::kNormalPoints))
                         + "\"/></w:rPr></w:rPrDefault></w:docDefaults>"
                           "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                           "<w:pPr><w:spacing w:after=\"120\" w:line=\""
                         + number(std::lround(240 * RichTextBlockStyle::kLineSpacing))
                         + "\" w:lineRule=\"auto\"/></w:pPr></w:style>";
        // The outline level counts from 0 while the style ids count from 1: Heading1 has level 0,
        // Heading6 level 5.
        for (int level = 1; level <= 6; ++level)
            out += "<w:style w:type=\"paragraph\" w:styleId=\"Heading" + number(level) + "\"><w:name w:val=\"heading "
                   + number(level)
                   + "\"/><w:basedOn w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/>"
                     "<w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl w:val=\""
                   + number(level - 1) + "\"/></w:pPr><w:rPr><w:b/><w:sz w:val=\""
                   + number(halfPoints(RichTextBlockStyle::headingPoints(level))) + "\"/></w:rPr></w:style>";
        // writeBlock() and runControls() name these styles by their ids, so an id changed here has
        // to change there too.
        out += "<w:style w:type=\"paragraph\" w:styleId=\"Code\"><w:name w:val=\"Code\"/><w:basedOn w:val=\"Normal\"/>"
               "<w:pPr><w:spacing w:after=\"0\" w:line=\"240\" w:lineRule=\"auto\"/></w:pPr><w:rPr><w:rFonts"
               " w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/></w:rPr></w:style>"
               "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/><w:basedOn w:val=\"Normal\"/>"
               "<w:pPr><w:ind w:left=\"720\"/></w:pPr></w:style>"
               "<w:style w:type=\"character\" w:styleId=\"Hyperlink\"><w:name w:val=\"Hyperlink\"/><w:rPr>"
               "<w:color w:val=\"0563C1\"/><w:u w:val=\"single\"/></w:rPr></w:style>"
               "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"TableNormal\"><w:name w:val=\"Normal Table\"/>"
               "</w:style></w:styles>";
        return out;
    }

    // Gives each list collected by listId() a definition of its own with a single level, so that
    // every list starts counting from 1. Nesting shows only in the indent, which matches the level
    // 0 that writeBlock() writes for each item.
    QByteArray numberingXml() const
    {
        QByteArray abstracts;
        QByteArray nums;
        const int indent = static_cast<int>(RichTextBlockStyle::kListIndentPoints * kTwipsPerPoint);
        for (qsizetype i = 0; i < m_lists.size(); ++i) {
            const QTextListFormat format = m_lists[i]->format();
            // Qt's list styles are negative numbers, from ListDecimal (-4) down to ListUpperRoman
            // (-8), hence the reversed look of the range. Disc, circle and square (-1 to -3) fall
            // outside it and get the bullet.
            const bool ordered = format.style() <= QTextListFormat::ListDecimal
                                 && format.style() >= QTextListFormat::ListUpperRoman;
            QByteArray numberFormat = "bullet";
            switch (format.style()) {
            case QTextListFormat::ListDecimal: numberFormat = "decimal"; break;
            case QTextListFormat::ListLowerAlpha: numberFormat = "lowerLetter"; break;
            case QTextListFormat::ListUpperAlpha: numberFormat = "upperLetter"; break;
            case QTextListFormat::ListLowerRoman: numberFormat = "lowerRoman"; break;
            case QTextListFormat::ListUpperRoman: numberFormat = "upperRoman"; break;
            default: break;
            }
            // An indent below 1 counts as 1, so that the hanging number or bullet has room. A list
            // with indent 2 starts its text at twice the step, and its marker hangs one step to
            // the left of that.
            const int left = indent * std::max(format.indent(), 1);
            abstracts += "<w:abstractNum w:abstractNumId=\"" + number(i) + "\"><w:multiLevelType w:val=\"singleLevel\"/>"
                         "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"" + numberFormat
                         + "\"/><w:lvlText w:val=\"" + (ordered ? QByteArray("%1.") : QByteArray("\xe2\x80\xa2"))
                         + "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"" + number(left) + "\" w:hanging=\""
                         + number(indent) + "\"/></w:pPr></w:lvl></w:abstractNum>";
            // w:numId counts from 1 because 0 means "no numbering" in a paragraph; the definitions
            // count from 0. The first list is therefore number 1 and points to definition 0, which
            // agrees with listId().
            nums += "<w:num w:numId=\"" + number(i + 1) + "\"><w:abstractNumId w:val=\"" + number(i) + "\"/></w:num>";
        }
        // The schema wants all definitions before the numbers that refer to them, which is why the
        // two are gathered apart.
        return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:numbering xmlns:w=\"") + kMain
               + "\">" + abstracts + nums + "</w:numbering>";
    }

    QByteArray relationshipsXml() const
    {
        QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        // The ids follow from the places in the list, i + 1, the same count that addRelationship()
        // returned while the body was written.
        for (qsizetype i = 0; i < m_relationships.size(); ++i) {
            const Relationship &r = m_relationships[i];
            out += "<Relationship Id=\"rId" + number(i + 1) + "\" Type=\"" + kRelationshipType + r.type + "\" Target=\""
                   + r.target + "\"" + (r.external ? " TargetMode=\"External\"" : "") + "/>";
        }
        return out + "</Relationships>";
    }

    const QList<Media> &media() const { return m_media; }

private:
    // Answers the number for the "rId" reference: the size after appending is the new entry's
    // place counted from 1. `target` must be escaped already. Equal targets are not merged; each
    // call adds an entry.
    int addRelationship(const QByteArray &type, const QByteArray &target, bool external)
    {
        m_relationships.append({type, target, external});
        return static_cast<int>(m_relationships.size());
    }

    // Writes the frame's contents in document order. A child frame that is not a table leaves no
    // markup of its own: its blocks go into the body as if they stood in the parent.
    void writeFrame(QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table);
                else
                    writeFrame(child);
            } else {
                writeBlock(it.currentBlock(), false);
            }
        }
    }

    // Writes one w:tc for each position of the grid, without any merging markup, so every row has
    // as many cells as the w:tblGrid has columns.
    void writeTable(QTextTable *table)
    {
        const int columns = table->columns();
        if (columns <= 0)
            return;
        // Columns share the text width evenly, rounded down, whatever widths the source table asks
        // for. Dividing is safe from zero because of the return above.
        const QByteArray width = number(DocxWriter::kTextWidthTwips / columns);
        QByteArray border;
        for (const char *side : {"top", "left", "bottom", "right", "insideH", "insideV"})
            border += QByteArray("<w:") + side + " w:val=\"single\" w:sz=\"4\" w:space=\"0\" w:color=\"auto\"/>";
        m_body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders>" + border
                  + "</w:tblBorders></w:tblPr><w:tblGrid>";
        for (int column = 0; column < columns; ++column)
            m_body += "<w:gridCol w:w=\"" + width + "\"/>";
        m_body += "</w:tblGrid>";
        for (int row = 0; row < table->rows(); ++row) {
            m_body += "<w:tr>";
            for (int column = 0; column < columns; ++column) {
                m_body += "<w:tc><w:tcPr><w:tcW w:w=\"" + width + "\" w:type=\"dxa\"/></w:tcPr>";
                const QTextTableCell cell = table->cellAt(row, column);
                bool any = false;
                // For a merged cell cellAt() gives the same cell at every position it covers. Its
                // text is written only at its top left position; a cell spanning columns 0 and 1
                // fills column 0 and leaves column 1 empty.
                if (cell.isValid() && cell.row() == row && cell.column() == column) {
                    for (auto it = cell.begin(); !it.atEnd(); ++it) {
                        if (it.currentFrame())
                            continue; // nested tables are flattened away
                        writeBlock(it.currentBlock(), true);
                        any = true;
                    }
                }
                // A w:tc must hold at least one paragraph, or Word reports the file as damaged.
                // This covers merged positions and cells that held nothing but a nested table.
                if (!any)
                    m_body += "<w:p/>";
                m_body += "</w:tc>";
            }
            m_body += "</w:tr>";
        }
        m_body += "</w:tbl>";
    }

    // Answers the list's w:numId, giving it the next one when it is first met. The hash spares a
    // search through m_lists for each item, and both must grow together: the number is the place
    // in m_lists from 1.
    int listId(QTextList *list)
    {
        const auto found = m_listNumbers.constFind(list);
        if (found != m_listNumbers.constEnd())
            return *found;
        m_lists.append(list);
        const int number = static_cast<int>(m_lists.size());
        m_listNumbers.insert(list, number);
        return number;
    }

    // Writes a block as one paragraph: first its properties, then its runs.
    void writeBlock(const QTextBlock &block, bool inTable)
    {
        const RichTextBlockStyle style = RichTextBlockStyle::of(block);
        // The schema fixes the order of the elements in w:pPr: style, numbering, borders, indent,
        // alignment. The steps below keep it, so a new property has to go in at its proper place.
        QByteArray properties;
        switch (style.kind) {
        case RichTextBlockStyle::Kind::Heading:
            properties += "<w:pStyle w:val=\"Heading" + number(style.headingLevel) + "\"/>";
            break;
        case RichTextBlockStyle::Kind::Code: properties += "<w:pStyle w:val=\"Code\"/>"; break;
        case RichTextBlockStyle::Kind::Quote: properties += "<w:pStyle w:val=\"Quote\"/>"; break;
        case RichTextBlockStyle::Kind::Normal: break;
        }
        // In a table cell a list item becomes a plain paragraph. As listId() is not called there,
        // a list found only in cells gets no definition in the numbering part.
        if (QTextList *list = block.textList(); list && !inTable)
            properties += "<w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" + number(listId(list)) + "\"/></w:numPr>";
        if (style.rule)
            properties += "<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>";
        // The Quote style already indents one level by 720 twips, so only deeper quotes need an
        // indent of their own; it replaces the style's, so level 3 gives the full 2160.
        if (style.kind == RichTextBlockStyle::Kind::Quote && style.quoteLevel > 1)
            properties += "<w:ind w:left=\"" + number(720 * style.quoteLevel) + "\"/>";
        if (const QByteArray alignment = justification(block.blockFormat()); !alignment.isEmpty())
            properties += "<w:jc w:val=\"" + alignment + "\"/>";
        m_body += "<w:p>";
        if (!properties.isEmpty())
            m_body += "<w:pPr>" + properties + "</w:pPr>";
        writeRuns(block, style.kind == RichTextBlockStyle::Kind::Code);
        m_body += "</w:p>";
    }

    // The w:jc value of a block aligned other than to the start of its lines.
    static QByteArray justification(const QTextBlockFormat &format)
    {
        if (!format.hasProperty(QTextFormat::BlockAlignment))
            return {};
        // Left or right as they stand, whatever the direction of the text (AlignAbsolute).
        switch (format.alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) {
        case Qt::AlignHCenter: return "center";
        case Qt::AlignRight: return "right";
        case Qt::AlignJustify: return "both";
        default: return {};
        }
    }

    // Writes the block's fragments as runs, with the links, bookmarks and pictures among them.
    // `code` says that the paragraph has the Code style, which already sets the font.
    void writeRuns(const QTextBlock &block, bool code)
    {
        // The address of the w:hyperlink element now open; null when none is. Each opened element
        // is closed before another opens and before the paragraph ends.
        QString openLink;
        auto closeLink = [&] {
            if (!openLink.isNull())
                m_body += "</w:hyperlink>";
            openLink = QString();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            // Neighbouring fragments with one address stay in one element, so a bold word in the
            // middle of a link does not split it.
            if (href != openLink || (href.isEmpty() && !openLink.isNull()))
                closeLink();
            for (const QString &name : format.anchorNames()) {
                // The start and the end of a bookmark are paired by this id, so it has to be
                // unique in the whole document and not just in the block.
                const QByteArray id = number(m_bookmarks++);
                m_body += "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"" + attribute(name) + "\"/><w:bookmarkEnd w:id=\""
                          + id + "\"/>";
            }
            if (!href.isEmpty() && openLink.isNull()) {
                // A link inside the document names a bookmark and needs no relationship: "#top"
                // points to the bookmark "top" written from the anchor names. Other addresses go
                // into the relationship part, and the body holds just their id.
                if (href.startsWith(QLatin1Char('#')))
                    m_body += "<w:hyperlink w:anchor=\"" + attribute(href.mid(1)) + "\">";
                else
                    m_body += "<w:hyperlink r:id=\"rId" + number(addRelationship("hyperlink", attribute(href), true))
                              + "\">";
                openLink = href;
            }
            // A picture the file can't hold leaves its alternative text, in the picture's format
            // (a link's look too).
            // Pictures side by side in one format are one fragment.
            QString text = fragment.text();
            if (format.isImageFormat()) {
                // Each picture of the fragment is one placeholder character, so three of them mean
                // the picture is written three times. At least one is written even when the text
                // holds no placeholder.
                const qsizetype pictures = std::max<qsizetype>(1, text.count(QChar::ObjectReplacementCharacter));
                const double maxPoints = double(DocxWriter::kTextWidthTwips) / kTwipsPerPoint;
                // Loaded once for the whole fragment, with the text width in points as the limit
                // passed on. When it comes back null, the alternative text, once per placeholder,
                // goes through the run code below.
                const RichTextImage picture = RichTextImage::load(m_document, format.toImageFormat(), maxPoints, true);
                if (!picture.isNull()) {
                    for (qsizetype i = 0; i < pictures; ++i)
                        writeImage(picture);
                    continue;
                }
                text = format.stringProperty(QTextFormat::ImageAltText).repeated(pictures);
            }
            const QByteArray runProperties = runControls(format, code, !href.isEmpty());
            // The text between tabs and line breaks, as one run each (pictures' placeholders left out).
            qsizetype from = 0;
            bool any = false;
            // Writes the text from `from` up to `to` as a run, but only if it holds something
            // besides placeholders, so that no empty runs arise. It does not move `from`; the loop
            // does that.
            auto flush = [&](qsizetype to) {
                if (any) {
                    m_body += "<w:r>";
                    m_body += runProperties;
                    m_body += "<w:t xml:space=\"preserve\">";
                    appendXmlText(m_body, QStringView(text).mid(from, to - from), true);
                    m_body += "</w:t></w:r>";
                }
                any = false;
            };
            // Tabs and breaks are elements in WordprocessingML, not characters of w:t. For "a",
            // tab, "b" the loop flushes 0 to 1, writes the tab and sets `from` to 2; the flush
            // after the loop writes 2 to 3.
            for (qsizetype i = 0; i < text.size(); ++i) {
                const QChar ch = text[i];
                if (ch == QLatin1Char('\t') || ch == QChar::LineSeparator || ch == QLatin1Char('\n')) {
                    flush(i);
                    from = i + 1;
                    m_body += "<w:r>";
                    m_body += runProperties;
                    m_body += ch == QLatin1Char('\t') ? "<w:tab/></w:r>" : "<w:br/></w:r>";
                } else if (ch != QChar::ObjectReplacementCharacter) {
                    any = true;
                }
            }
            flush(text.size());
        }
        closeLink();
    }

    // Answers the w:rPr element for a format, or nothing when the run has no properties. As in
    // writeBlock(), the order of the steps is the order the schema asks for, from the style to the
    // vertical alignment.
    static QByteArray runControls(const QTextCharFormat &format, bool code, bool link)
    {
        QByteArray out;
        if (link)
            out += "<w:rStyle w:val=\"Hyperlink\"/>";
        // Code paragraphs get this font from their style. Elsewhere a fixed pitch font or the
        // family "monospace" becomes Courier New; other font families are not carried over.
        if (!code && (format.fontFixedPitch() || format.fontFamilies().toStringList().contains(QStringLiteral("monospace"))))
            out += "<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>";
        if (format.fontWeight() >= QFont::DemiBold)
            out += "<w:b/>";
        if (format.fontItalic())
            out += "<w:i/>";
        if (format.fontStrikeOut())
            out += "<w:strike/>";
        // name() gives "#rrggbb", while w:color wants the digits alone: "#ff8000" becomes FF8000.
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            out += "<w:color w:val=\"" + format.foreground().color().name().mid(1).toUpper().toLatin1() + "\"/>";
        // The Hyperlink style underlines already, so a link's own underline is not repeated.
        if (!link && (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline))
            out += "<w:u w:val=\"single\"/>";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "<w:vertAlign w:val=\"superscript\"/>";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "<w:vertAlign w:val=\"subscript\"/>";
        return out.isEmpty() ? out : "<w:rPr>" + out + "</w:rPr>";
    }

    // Stores the picture, adds its relationship and writes the inline drawing that refers to it. A
    // picture repeated in the document is stored anew each time.
    void writeImage(const RichTextImage &image)
    {
        // Counted before the append, so the first picture is 1. The number serves as the file
        // name, such as image1.png, and as the drawing's id, which should be unique in the
        // document.
        const int index = static_cast<int>(m_media.size()) + 1;
        const QByteArray name = "image" + number(index) + "." + image.format.toLatin1();
        m_media.append({name, image.bytes});
        const QByteArray rid = "rId" + number(addRelationship("image", "media/" + name, false));
        // The size appears twice below, as the room in the line and as the size of the shape; both
        // must agree. A picture 100 points wide gives 1270000.
        const QByteArray cx = number(std::lround(image.widthPoints * kEmuPerPoint));
        const QByteArray cy = number(std::lround(image.heightPoints * kEmuPerPoint));
        const QByteArray id = number(index);
        m_body += "<w:r><w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx
                  + "\" cy=\"" + cy + "\"/><wp:docPr id=\"" + id + "\" name=\"Picture " + id
                  + "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
                    "<pic:pic><pic:nvPicPr><pic:cNvPr id=\""
                  + id + "\" name=\"" + name + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + rid
                  + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                    "<a:ext cx=\""
                  + cx + "\" cy=\"" + cy
                  + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
                    "</a:graphic></wp:inline></w:drawing></w:r>";
    }

    const QTextDocument &m_document;
    QByteArray m_body;
    // Pointers into the document, which owns the lists; in the order in which the body first met
    // them.
    QList<QTextList *> m_lists;
    // Each list's number (its place in m_lists, from 1).
    QHash<const QTextList *, int> m_listNumbers;
    QList<Relationship> m_relationships;
    QList<Media> m_media;
    int m_bookmarks = 0;
};

// Declares a content type for the parts of the package, by extension or by part name. The
// Overrides are needed because the xml Default is too general for the three main parts.
QByteArray contentTypes(const QList<Media> &media)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                     "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                     "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    for (const char *extension : {"png", "jpeg", "gif"}) {
        // The dot belongs to the comparison, so that the whole extension has to match. A picture
        // format missing from this list would go into the package without a content type.
        const bool used = std::any_of(media.begin(), media.end(),
                                      [&](const Media &m) { return m.name.endsWith(QByteArray(".") + extension); });
        if (used)
            out += QByteArray("<Default Extension=\"") + extension + "\" ContentType=\"image/" + extension + "\"/>";
    }
    out += "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
           "<Override PartName=\"/word/styles.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
           "<Override PartName=\"/word/numbering.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml\"/></Types>";
    return out;
}

const QByteArray kPackageRelationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";

// The date and time of entries: `when` in its own time zone, as a DOS date holds it (the years
// 1980 to 2107; a time outside them is the nearest one inside).
tm_zip zipDateOf(const QDateTime &when)
{
    // The last second is 58 because a DOS time counts in steps of two seconds.
    const QDateTime first(QDate(1980, 1, 1), QTime(0, 0));
    const QDateTime last(QDate(2107, 12, 31), QTime(23, 59, 58));
    // An invalid time counts as the earliest, and one in the year 2200 becomes the last moment of
    // 2107.
    const QDateTime local = !when.isValid() || when < first ? first : when > last ? last : when;
    tm_zip date = {};
    date.tm_year = uInt(local.date().year());
    // The month counts from 0 here, while QDate counts from 1; the year is given in full.
    date.tm_mon = uInt(local.date().month() - 1);
    date.tm_mday = uInt(local.date().day());
    date.tm_hour = uInt(local.time().hour());
    date.tm_min = uInt(local.time().minute());
    date.tm_sec = uInt(local.time().second());
    return date;
}

// Entries carry the given date and no extra field, so equal documents written at one time zip to
// equal bytes. The fastest compression: the markup of a long document deflates five times faster
// for a third more bytes.
bool addEntry(zipFile zip, const char *name, const QByteArray &bytes, bool compress, const tm_zip &date)
{
    zip_fileinfo info = {};
    info.tmz_date = date;
    // The last argument leaves zip64 off for the entry, as its extra field would otherwise be
    // added. Method 0 stores the bytes as they are.
    if (zipOpenNewFileInZip64(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, compress ? Z_DEFLATED : 0,
                              compress ? Z_BEST_SPEED : 0, 0)
        != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, bytes.constData(), static_cast<unsigned>(bytes.size())) == ZIP_OK;
    // The entry is closed even when writing failed, so the close comes first in the condition;
    // success needs both.
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

} // namespace

// The placeholders of pictures are kept here, unlike in writeRuns(). The reserved size is enough
// for plain ASCII; escapes and longer characters make the buffer grow.
QByteArray DocxWriter::xmlText(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    appendXmlText(out, text);
    return out;
}

RichTextResult DocxWriter::write(const QTextDocument &document, const QDateTime &when)
{
    const tm_zip date = zipDateOf(when);
    RichTextResult result;
    DocxDocumentWriter writer(document);
    // Has to come before the parts are added: the pictures, lists and relationships they list are
    // collected during this call.
    const QByteArray body = writer.documentXml();
    // Removes the folder with the package when it goes out of scope, on each way out of the
    // function.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        result.error = QStringLiteral("Could not make a temporary folder: %1").arg(dir.errorString());
        return result;
    }
    const QString path = dir.filePath(QStringLiteral("document.docx"));
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip) {
        result.error = QStringLiteral("Could not write the document package.");
        return result;
    }
    // The chain stops at the first entry that fails, and the pictures below are then skipped as
    // well.
    bool ok = addEntry(zip, "[Content_Types].xml", contentTypes(writer.media()), true, date)
              && addEntry(zip, "_rels/.rels", kPackageRelationships, true, date)
              && addEntry(zip, "word/document.xml", body, true, date)
              && addEntry(zip, "word/styles.xml", writer.stylesXml(), true, date)
              && addEntry(zip, "word/numbering.xml", writer.numberingXml(), true, date)
              && addEntry(zip, "word/_rels/document.xml.rels", writer.relationshipsXml(), true, date);
    // Pictures are stored uncompressed: their formats are compressed already, and deflating them
    // again would cost time for little gain.
    for (const Media &media : writer.media())
        ok = ok && addEntry(zip, ("word/media/" + media.name).constData(), media.bytes, false, date);
    // Closes the package even after a failure, which is why the call stands before `ok`. It writes
    // the zip's central directory, so the file must not be read before this.
    ok = zipClose(zip, nullptr) == ZIP_OK && ok;
    QFile file(path);
    if (!ok || !file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("Could not write the document package.");
        return result;
    }
    // Read into memory here because the file goes away with `dir`.
    result.bytes = file.readAll();
    result.images = static_cast<int>(writer.media().size());
    return result;
}
