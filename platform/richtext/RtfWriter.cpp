#include "RtfWriter.h"

#include "RichTextBlockStyle.h"
#include "RichTextImage.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>

#include <cmath>

namespace {

constexpr int kTwipsPerPoint = 20;
constexpr int kCodeStyle = 7;
constexpr int kQuoteStyle = 8;
constexpr int kQuoteIndentTwips = 720;

int halfPoints(double points)
{
    return static_cast<int>(std::lround(points * 2));
}

QByteArray number(qint64 value)
{
    return QByteArray::number(value);
}

// URLs go into a quoted field instruction: the quote itself is percent-encoded.
QByteArray fieldArgument(const QString &text)
{
    QString copy = text;
    copy.replace(QLatin1Char('"'), QLatin1String("%22"));
    return RtfWriter::escape(copy);
}

class Writer
{
public:
    explicit Writer(const QTextDocument &document) : m_document(document) {}

    QByteArray run()
    {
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
    static QByteArray normalStyle()
    {
        return "\\s0\\sa120\\sl" + number(std::lround(240 * RichTextBlockStyle::kLineSpacing)) + "\\slmult1\\f0\\fs"
               + number(halfPoints(RichTextBlockStyle::kNormalPoints));
    }

    static QByteArray headingStyle(int level)
    {
        return "\\s" + number(level) + "\\outlinelevel" + number(level - 1) + "\\keepn\\sb240\\sa120\\f0\\b\\fs"
               + number(halfPoints(RichTextBlockStyle::headingPoints(level)));
    }

    // The monospace font of code is the paragraph's own, not the style's: LibreOffice reads runs of
    // spaces in the font a paragraph style names as U+2006 and a space each, so indented code
    // would not read back as it was written.
    static QByteArray codeStyleDefinition()
    {
        return "\\s" + number(kCodeStyle) + "\\fs" + number(halfPoints(RichTextBlockStyle::kNormalPoints));
    }

    static QByteArray codeStyle() { return codeStyleDefinition() + "\\f1"; }

    static QByteArray quoteStyle(int level)
    {
        return "\\s" + number(kQuoteStyle) + "\\sa120\\li" + number(kQuoteIndentTwips * std::max(level, 1)) + "\\f0\\fs"
               + number(halfPoints(RichTextBlockStyle::kNormalPoints));
    }

    static QByteArray styleSheet()
    {
        QByteArray out = "{\\stylesheet{" + normalStyle() + " Normal;}";
        for (int level = 1; level <= 6; ++level)
            out += "{" + headingStyle(level) + "\\sbasedon0\\snext0 heading " + number(level) + ";}";
        out += "{" + codeStyleDefinition() + "\\sbasedon0 Code;}";
        out += "{" + quoteStyle(1) + "\\sbasedon0 Quote;}";
        out += "}\n";
        return out;
    }

    QByteArray listTables() const
    {
        if (m_lists.isEmpty())
            return {};
        QByteArray lists = "{\\*\\listtable";
        QByteArray overrides = "{\\*\\listoverridetable";
        for (qsizetype i = 0; i < m_lists.size(); ++i) {
            const QTextListFormat format = m_lists[i]->format();
            const QByteArray id = number(i + 1);
            const bool ordered = format.style() == QTextListFormat::ListDecimal
                                 || format.style() == QTextListFormat::ListLowerAlpha
                                 || format.style() == QTextListFormat::ListUpperAlpha
                                 || format.style() == QTextListFormat::ListLowerRoman
                                 || format.style() == QTextListFormat::ListUpperRoman;
            QByteArray level = "{\\listlevel";
            if (ordered) {
                level += "\\levelnfc" + number(nfc(format.style())) + "\\leveljc0\\levelfollow0\\levelstartat"
                         + "1{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}";
            } else {
                level += "\\levelnfc23\\leveljc0\\levelfollow0\\levelstartat1{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
            }
            level += "\\fi-" + number(indentTwips()) + "\\li" + number(indentTwips() * std::max(format.indent(), 1)) + "}";
            lists += "{\\list\\listtemplateid" + id + "\\listsimple" + level + "\\listid" + id + "}";
            overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}";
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

    void writeTable(QTextTable *table)
    {
        const int columns = table->columns();
        if (columns <= 0)
            return;
        const int width = RtfWriter::kTextWidthTwips / columns;
        for (int row = 0; row < table->rows(); ++row) {
            QByteArray rowDefinition = "\\trowd\\trgaph108\\trleft0";
            for (int column = 0; column < columns; ++column)
                rowDefinition += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
                                 "\\clbrdrr\\brdrs\\brdrw10\\cellx"
                                 + number(width * (column + 1));
            m_body += rowDefinition + "\n";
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
                    m_body += "\\pard\\plain\\intbl " + normalStyle() + " ";
                m_body += "\\cell\n";
            }
            m_body += "\\row\n";
        }
        m_body += "\\pard\\plain\n";
        m_lastParagraph.clear();
    }

    int listIndex(QTextList *list)
    {
        qsizetype index = m_lists.indexOf(list);
        if (index < 0) {
            m_lists.append(list);
            index = m_lists.size() - 1;
        }
        return static_cast<int>(index + 1);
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
        QByteArray paragraph = "\\pard\\plain";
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
        QByteArray marker;
        if (QTextList *list = block.textList(); list && !inTable) {
            const int index = listIndex(list);
            const int indent = indentTwips() * std::max(list->format().indent(), 1);
            paragraph += "\\ls" + number(index) + "\\ilvl0\\fi-" + number(indentTwips()) + "\\li" + number(indent);
            marker = "{\\listtext\\pard\\plain " + RtfWriter::escape(list->itemText(block)) + "\\tab}";
        }
        // Paragraph properties last until the next \pard: a paragraph like the one before needs none.
        if (inTable || paragraph != m_lastParagraph)
            m_body += paragraph + "\n";
        m_lastParagraph = inTable ? QByteArray() : paragraph;
        m_body += marker;
        writeRuns(block, style.kind == RichTextBlockStyle::Kind::Code);
        if (endParagraph)
            m_body += "\\par\n";
    }

    void writeRuns(const QTextBlock &block, bool code)
    {
        QString openLink;
        auto closeLink = [&] {
            if (!openLink.isNull())
                m_body += "}}}";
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
            for (const QString &name : format.anchorNames())
                m_body += "{\\*\\bkmkstart " + RtfWriter::escape(name) + "}{\\*\\bkmkend " + RtfWriter::escape(name) + "}";
            if (!href.isEmpty() && openLink.isNull()) {
                if (href.startsWith(QLatin1Char('#')))
                    m_body += "{\\field{\\*\\fldinst{HYPERLINK \\\\l \"" + fieldArgument(href.mid(1)) + "\"}}{\\fldrslt{";
                else
                    m_body += "{\\field{\\*\\fldinst{HYPERLINK \"" + fieldArgument(href) + "\"}}{\\fldrslt{";
                openLink = href;
            }
            if (format.isImageFormat()) {
                writeImage(format.toImageFormat());
                continue;
            }
            // The space ends the last control word; without one it would be text.
            const QByteArray controls = runControls(format, code);
            m_body += "{" + controls + (controls.isEmpty() ? "" : " ") + RtfWriter::escape(fragment.text()) + "}";
        }
        closeLink();
    }

    QByteArray runControls(const QTextCharFormat &format, bool code)
    {
        QByteArray out;
        if (format.fontWeight() >= QFont::DemiBold)
            out += "\\b";
        if (format.fontItalic())
            out += "\\i";
        if (format.fontUnderline() || format.underlineStyle() != QTextCharFormat::NoUnderline)
            out += "\\ul";
        if (format.fontStrikeOut())
            out += "\\strike";
        if (!code && (format.fontFixedPitch() || format.fontFamilies().toStringList().contains(QStringLiteral("monospace"))))
            out += "\\f1";
        if (format.verticalAlignment() == QTextCharFormat::AlignSuperScript)
            out += "\\super";
        else if (format.verticalAlignment() == QTextCharFormat::AlignSubScript)
            out += "\\sub";
        if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
            out += "\\cf" + number(colorIndex(format.foreground().color()));
        return out;
    }

    void writeImage(const QTextImageFormat &format)
    {
        const double maxPoints = double(RtfWriter::kTextWidthTwips) / kTwipsPerPoint;
        const RichTextImage image = RichTextImage::load(m_document, format, maxPoints, false);
        if (image.isNull())
            return;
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

    const QTextDocument &m_document;
    QByteArray m_body;
    QByteArray m_lastParagraph;
    QList<QColor> m_colors;
    QList<QTextList *> m_lists;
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
    Writer writer(document);
    RichTextResult result;
    result.bytes = writer.run();
    result.images = writer.images();
    return result;
}
