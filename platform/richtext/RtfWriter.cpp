#include "platform/richtext/RtfWriter.h"

#include "platform/richtext/RichTextBlockStyle.h"
#include "platform/richtext/RichTextImage.h"
#include "platform/richtext/RichTextUnits.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <algorithm>
#include <cmath>

using namespace RichTextUnits;

namespace {

constexpr int kCodeStyle = 7;
constexpr int kQuoteStyle = 8;
constexpr int kQuoteIndentTwips = 720;

// URLs go into a quoted field instruction: the quote itself is percent-encoded.
QByteArray fieldArgument(const QString &text)
{
    QString copy = text;
    copy.replace(QLatin1Char('"'), QLatin1String("%22"));
    return RtfWriter::escape(copy);
}

class RtfDocumentWriter
{
public:
    explicit RtfDocumentWriter(const QTextDocument &document) : m_document(document) {}

    QByteArray run()
    {
        collectLinkTargets();
        writeFrame(m_document.rootFrame());
        QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n";
        out += "{\\fonttbl{\\f0\\fswiss\\fcharset0 " + RtfWriter::escape(m_document.defaultFont().family())
               + ";}{\\f1\\fmodern\\fcharset0 Courier New;}}\n";
        out += "{\\colortbl;";
        for (const QColor &color : m_colors)
            out += "\\red" + number(color.red()) + "\\green" + number(color.green()) + "\\blue" + number(color.blue())
                   + ";";
        out += "}\n";
        out += styleSheet();
        out += listTables();
        out += "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1134\\margb1134\n";
        out += m_body;
        out += "}\n";
        return out;
    }

    int images() const { return m_images; }

private:
    // Paragraph styles as the style sheet defines them (`sheet`) and as a paragraph repeats them after
    // \pard, which already gives the Normal style (\s0), and \plain, which gives the default font (\f0)
    // and size (\fs24).
    static QByteArray normalStyle(bool sheet = false)
    {
        const QByteArray spacing = "\\sa120\\sl" + number(std::lround(240 * RichTextBlockStyle::kLineSpacing)) + "\\slmult1";
        return sheet ? "\\s0" + spacing + "\\f0\\fs" + number(halfPoints(RichTextBlockStyle::kNormalPoints)) : spacing;
    }

    static QByteArray headingStyle(int level, bool sheet = false)
    {
        return "\\s" + number(level) + "\\outlinelevel" + number(level - 1) + "\\keepn\\sb240\\sa120"
               + (sheet ? "\\f0" : "") + "\\b\\fs" + number(halfPoints(RichTextBlockStyle::headingPoints(level)));
    }

    // The monospace font of code is the paragraph's own, not the style's: LibreOffice reads runs of
    // spaces in the font a paragraph style names as U+2006 and a space each, so indented code
    // would not read back as it was written.
    static QByteArray codeStyleDefinition()
    {
        return "\\s" + number(kCodeStyle) + "\\fs" + number(halfPoints(RichTextBlockStyle::kNormalPoints));
    }

    static QByteArray codeStyle() { return "\\s" + number(kCodeStyle) + "\\f1"; }

    static QByteArray quoteStyle(int level, bool sheet = false)
    {
        return "\\s" + number(kQuoteStyle) + "\\sa120\\li" + number(kQuoteIndentTwips * std::max(level, 1))
               + (sheet ? "\\f0\\fs" + number(halfPoints(RichTextBlockStyle::kNormalPoints)) : QByteArray());
    }

    static QByteArray styleSheet()
    {
        QByteArray out = "{\\stylesheet{" + normalStyle(true) + " Normal;}";
        for (int level = 1; level <= 6; ++level)
            out += "{" + headingStyle(level, true) + "\\sbasedon0\\snext0 heading " + number(level) + ";}";
        out += "{" + codeStyleDefinition() + "\\sbasedon0 Code;}";
        out += "{" + quoteStyle(1, true) + "\\sbasedon0 Quote;}";
        out += "}\n";
        return out;
    }

    static bool isOrdered(QTextListFormat::Style style)
    {
        return style == QTextListFormat::ListDecimal || style == QTextListFormat::ListLowerAlpha
               || style == QTextListFormat::ListUpperAlpha || style == QTextListFormat::ListLowerRoman
               || style == QTextListFormat::ListUpperRoman;
    }

    // One list definition per numbered list, so that each is numbered from its start; bullet lists
    // of one indent share theirs.
    QByteArray listTables() const
    {
        if (m_lists.isEmpty())
            return {};
        QByteArray lists = "{\\*\\listtable";
        QByteArray overrides = "{\\*\\listoverridetable";
        for (qsizetype i = 0; i < m_lists.size(); ++i) {
            const ListDefinition &list = m_lists[i];
            const QByteArray id = number(i + 1);
            QByteArray level = "{\\listlevel";
            if (isOrdered(list.style))
                level += "\\levelnfc" + number(nfc(list.style)) + "\\levelstartat1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}";
            else
                level += "\\levelnfc23\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
            level += "\\fi-" + number(indentTwips()) + "\\li" + number(indentTwips() * list.indent) + "}";
            lists += "{\\list\\listsimple" + level + "\\listid" + id + "}";
            overrides += "{\\listoverride\\listid" + id + "\\ls" + id + "}";
        }
        return lists + "}\n" + overrides + "}\n";
    }

    static int nfc(QTextListFormat::Style style)
    {
        switch (style) {
        case QTextListFormat::ListUpperRoman: return 1;
        case QTextListFormat::ListLowerRoman: return 2;
        case QTextListFormat::ListUpperAlpha: return 3;
        case QTextListFormat::ListLowerAlpha: return 4;
        default: return 0;
        }
    }

    static int indentTwips() { return static_cast<int>(RichTextBlockStyle::kListIndentPoints * kTwipsPerPoint); }

    void writeFrame(QTextFrame *frame)
    {
        for (auto it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table);
                else
                    writeFrame(child);
            } else {
                writeBlock(it.currentBlock(), false, true);
            }
        }
    }

    // Every row starts with its definition, as the format's grammar has it. Readers do not all
    // carry one row's definition over to the next (AbiWord 3.0 drops the first cell's borders in
    // every row without its own), though a definition per row is the larger part of a table's
    // bytes. All rows have the same cells, so it is built once. A cell's paragraph properties carry
    // on into the cells after it until they change.
    void writeTable(QTextTable *table)
    {
        const int columns = table->columns();
        if (columns <= 0)
            return;
        const int width = RtfWriter::kTextWidthTwips / columns;
        QByteArray rowDefinition = "\\trowd\\trgaph108";
        for (int column = 0; column < columns; ++column)
            rowDefinition += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                             "\\clbrdrr\\brdrs\\brdrw10\\cellx"
                             + number(width * (column + 1));
        rowDefinition += "\n";
        m_lastParagraph.clear();
        for (int row = 0; row < table->rows(); ++row) {
            m_body += rowDefinition;
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                bool first = true;
                if (cell.isValid() && cell.row() == row && cell.column() == column) {
                    for (auto it = cell.begin(); !it.atEnd(); ++it) {
                        if (it.currentFrame())
                            continue; // nested tables are flattened away
                        if (!first)
                            m_body += "\\par\n";
                        writeBlock(it.currentBlock(), true, false);
                        first = false;
                    }
                }
                if (first)
                    writeParagraphProperties("\\intbl" + normalStyle());
                m_body += "\\cell\n";
            }
            m_body += "\\row\n";
        }
        m_lastParagraph.clear();
    }

    int listIndex(QTextList *list)
    {
        const auto found = m_listNumbers.constFind(list);
        if (found != m_listNumbers.constEnd())
            return *found;
        const QTextListFormat format = list->format();
        const ListDefinition definition{format.style(), std::max(format.indent(), 1)};
        int number = 0;
        if (!isOrdered(definition.style))
            number = m_bulletNumbers.value(definition.key(), 0);
        if (number == 0) {
            m_lists.append(definition);
            number = static_cast<int>(m_lists.size());
            if (!isOrdered(definition.style))
                m_bulletNumbers.insert(definition.key(), number);
        }
        m_listNumbers.insert(list, number);
        return number;
    }

    int colorIndex(const QColor &color)
    {
        const QColor opaque = color.toRgb();
        for (qsizetype i = 0; i < m_colors.size(); ++i)
            if (m_colors[i].rgb() == opaque.rgb())
                return static_cast<int>(i + 1);
        m_colors.append(opaque);
        return static_cast<int>(m_colors.size());
    }

    void writeBlock(const QTextBlock &block, bool inTable, bool endParagraph)
    {
        const RichTextBlockStyle style = RichTextBlockStyle::of(block);
        QByteArray paragraph;
        if (inTable)
            paragraph += "\\intbl";
        switch (style.kind) {
        case RichTextBlockStyle::Kind::Heading: paragraph += headingStyle(style.headingLevel); break;
        case RichTextBlockStyle::Kind::Code: paragraph += codeStyle(); break;
        case RichTextBlockStyle::Kind::Quote: paragraph += quoteStyle(style.quoteLevel); break;
        case RichTextBlockStyle::Kind::Normal: paragraph += normalStyle(); break;
        }
        if (style.rule)
            paragraph += "\\brdrb\\brdrs\\brdrw10\\brsp20";
        paragraph += alignment(block.blockFormat());
        QByteArray marker;
        int listNumber = 0;
        if (QTextList *list = block.textList(); list && !inTable) {
            listNumber = listIndex(list);
            const int indent = indentTwips() * std::max(list->format().indent(), 1);
            paragraph += "\\fi-" + number(indentTwips()) + "\\li" + number(indent);
            // For readers without lists: the item's number, or a bullet (\'95 in code page 1252).
            marker = isOrdered(list->format().style())
                         ? "{\\listtext " + RtfWriter::escape(list->itemText(block)) + "\\tab}"
                         : QByteArray("{\\listtext\\'95\\tab}");
        }
        // Headings and code set their character format for the whole paragraph.
        const bool setsCharacters =
            style.kind == RichTextBlockStyle::Kind::Heading || style.kind == RichTextBlockStyle::Kind::Code;
        writeParagraphProperties(paragraph, listNumber, setsCharacters);
        m_body += marker;
        writeRuns(block, style.kind);
        if (endParagraph)
            m_body += "\\par\n";
    }

    // The control of a block aligned other than to the start of its lines.
    static QByteArray alignment(const QTextBlockFormat &format)
    {
        if (!format.hasProperty(QTextFormat::BlockAlignment))
            return {};
        // Left or right as they stand, whatever the direction of the text (AlignAbsolute).
        switch (format.alignment() & (Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter | Qt::AlignJustify)) {
        case Qt::AlignHCenter: return "\\qc";
        case Qt::AlignRight: return "\\qr";
        case Qt::AlignJustify: return "\\qj";
        default: return {};
        }
    }

    // Paragraph properties (`paragraph`, what follows \pard) last until the next \pard: a paragraph
    // like the one before needs none, one that adds properties to it writes only those, and one that
    // differs from it only by its list changes only the list. Character properties set for a whole
    // paragraph (`setsCharacters`) last until \plain, which is written only after them.
    void writeParagraphProperties(const QByteArray &paragraph, int listNumber = 0, bool setsCharacters = false)
    {
        if (paragraph == m_lastParagraph && listNumber == m_lastList)
            return;
        if (paragraph == m_lastParagraph && listNumber > 0 && m_lastList > 0) {
            m_body += "\\ls" + number(listNumber) + "\n";
        } else if (m_lastList == 0 && !m_lastParagraph.isEmpty() && paragraph.size() > m_lastParagraph.size()
                   && paragraph.startsWith(m_lastParagraph) && paragraph[m_lastParagraph.size()] == '\\') {
            m_body += paragraph.mid(m_lastParagraph.size());
            if (listNumber > 0)
                m_body += "\\ls" + number(listNumber);
            m_body += "\n";
        } else {
            m_body += m_charactersSet ? "\\pard\\plain" : "\\pard";
            m_body += paragraph;
            if (listNumber > 0)
                m_body += "\\ls" + number(listNumber);
            m_body += "\n";
            m_charactersSet = setsCharacters;
        }
        m_lastParagraph = paragraph;
        m_lastList = listNumber;
    }

    void writeRuns(const QTextBlock &block, RichTextBlockStyle::Kind kind)
    {
        QString openLink;
        auto closeLink = [&] {
            if (!openLink.isNull())
                m_body += "}}";
            openLink = QString();
        };
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const QString href = format.isAnchor() ? format.anchorHref() : QString();
            if (href != openLink || (href.isEmpty() && !openLink.isNull()))
                closeLink();
            // A bookmark is only of use to a link that jumps to it.
            for (const QString &name : format.anchorNames()) {
                if (m_linkTargets.contains(name))
                    m_body += "{\\*\\bkmkstart " + RtfWriter::escape(name) + "}{\\*\\bkmkend " + RtfWriter::escape(name) + "}";
            }
            // A picture the file can't hold leaves its alternative text, in the picture's format
            // (a link's look too).
            // Pictures side by side in one format are one fragment.
            RichTextImage picture;
            QString text = fragment.text();
            const qsizetype pictures = std::max<qsizetype>(1, text.count(QChar::ObjectReplacementCharacter));
            if (format.isImageFormat()) {
                picture = loadImage(format.toImageFormat());
                if (picture.isNull())
                    text = format.stringProperty(QTextFormat::ImageAltText).repeated(pictures);
            }
            const bool isPicture = !picture.isNull();
            const QByteArray controls = isPicture ? QByteArray() : runControls(format, kind);
            if (!href.isEmpty() && openLink.isNull()) {
                if (href.startsWith(QLatin1Char('#')))
                    m_body += "{\\field{\\*\\fldinst HYPERLINK \\\\l \"" + fieldArgument(href.mid(1)) + "\"}{\\fldrslt";
                else
                    m_body += "{\\field{\\*\\fldinst HYPERLINK \"" + fieldArgument(href) + "\"}{\\fldrslt";
                // A link of one run of text has its format in the result group itself.
                if (!isPicture && !continuesLink(it, href)) {
                    m_body += controls + " " + RtfWriter::escape(text) + "}}";
                    continue;
                }
                m_body += " ";
                openLink = href;
            }
            if (isPicture) {
                for (qsizetype i = 0; i < pictures; ++i)
                    writeImage(picture);
                continue;
            }
            if (text.isEmpty())
                continue;
            // A run in the paragraph's own character format needs no group of its own; otherwise the
            // space ends the last control word (without one it would be text).
            if (controls.isEmpty())
                m_body += RtfWriter::escape(text);
            else
                m_body += "{" + controls + " " + RtfWriter::escape(text) + "}";
        }
        closeLink();
    }

    // Whether the run after `it` is part of the same link.
    static bool continuesLink(QTextBlock::iterator it, const QString &href)
    {
        for (++it; !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            return format.isAnchor() && format.anchorHref() == href;
        }
        return false;
    }

    // The character format of a run beyond what its paragraph sets: headings are bold, code is in
    // the monospace font.
    QByteArray runControls(const QTextCharFormat &format, RichTextBlockStyle::Kind kind)
    {
        QByteArray out;
        if (format.fontWeight() >= QFont::DemiBold && kind != RichTextBlockStyle::Kind::Heading)
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline)
            out += "\\ul";
        if (format.fontStrikeOut())
            out += "\\strike";
        if (kind != RichTextBlockStyle::Kind::Code
            && (format.fontFixedPitch() || format.fontFamilies().toStringList().contains(QStringLiteral("monospace"))))
            out += "\\f1";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            out += "\\cf" + number(colorIndex(format.foreground().color()));
        return out;
    }

    // The bookmarks that internal links ("#name") jump to, wherever in the document they are: every
    // link's href is in one of the document's character formats (a format no text uses any more
    // at worst keeps a bookmark).
    void collectLinkTargets()
    {
        for (const QTextFormat &format : m_document.allFormats()) {
            if (!format.isCharFormat() || !format.boolProperty(QTextFormat::IsAnchor))
                continue;
            const QString href = format.stringProperty(QTextFormat::AnchorHref);
            if (href.startsWith(QLatin1Char('#')))
                m_linkTargets.insert(href.mid(1));
        }
    }

    RichTextImage loadImage(const QTextImageFormat &format) const
    {
        const double maxPoints = double(RtfWriter::kTextWidthTwips) / kTwipsPerPoint;
        return RichTextImage::load(m_document, format, maxPoints, false);
    }

    void writeImage(const RichTextImage &image)
    {
        ++m_images;
        m_body += "{\\pict";
        m_body += image.format == QLatin1String("jpeg") ? "\\jpegblip" : "\\pngblip";
        m_body += "\\picw" + number(image.pixels.width()) + "\\pich" + number(image.pixels.height());
        m_body += "\\picwgoal" + number(std::lround(image.widthPoints * kTwipsPerPoint)) + "\\pichgoal"
                  + number(std::lround(image.heightPoints * kTwipsPerPoint)) + "\n";
        const QByteArray hex = image.bytes.toHex();
        for (qsizetype i = 0; i < hex.size(); i += 128)
            m_body += hex.mid(i, 128) + "\n";
        m_body += "}";
    }

    struct ListDefinition {
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        int indent = 1;
        qint64 key() const { return (qint64(indent) << 8) | (int(style) & 0xff); }
    };

    const QTextDocument &m_document;
    QByteArray m_body;
    QByteArray m_lastParagraph;
    int m_lastList = 0;
    // Whether character properties were set outside any group since the last \plain.
    bool m_charactersSet = false;
    QSet<QString> m_linkTargets;
    QList<QColor> m_colors;
    // The list definitions, numbered from 1 in this order (\lsN and \listidN).
    QList<ListDefinition> m_lists;
    // The definition a bullet list of one style and indent shares.
    QHash<qint64, int> m_bulletNumbers;
    // Each list's number (its place in m_lists, from 1).
    QHash<const QTextList *, int> m_listNumbers;
    int m_images = 0;
};

} // namespace

QByteArray RtfWriter::escape(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t unit = ch.unicode();
        switch (unit) {
        case u'\\': out += "\\\\"; break;
        case u'{': out += "\\{"; break;
        case u'}': out += "\\}"; break;
        case u'\t': out += "\\tab "; break;
        case u'\n':
        case 0x2028: out += "\\line "; break;
        case 0x2029: out += "\\par "; break;
        case 0xfffc: break;
        default:
            if (unit < 0x20)
                break;
            if (unit < 0x80)
                out += char(unit);
            else
                out += "\\u" + QByteArray::number(static_cast<qint16>(unit)) + "?";
        }
    }
    return out;
}

RichTextResult RtfWriter::write(const QTextDocument &document)
{
    RtfDocumentWriter writer(document);
    RichTextResult result;
    result.bytes = writer.run();
    result.images = writer.images();
    return result;
}
