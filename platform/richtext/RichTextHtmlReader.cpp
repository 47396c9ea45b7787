#include "platform/richtext/RichTextHtmlReader.h"

#include "platform/richtext/RichTextBlockStyle.h"

#include <QColor>
#include <QList>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <cstring>
#include <memory>

namespace {

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};

bool named(const xmlNode *node, const char *name)
{
    return node && node->type == XML_ELEMENT_NODE && node->name
           && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

bool namedAny(const xmlNode *node, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (named(node, name))
            return true;
    }
    return false;
}

// The value of an attribute; null when the element has none.
QString attribute(const xmlNode *node, const char *name)
{
    for (const xmlAttr *attr = node->properties; attr; attr = attr->next) {
        if (attr->name && xmlStrcasecmp(attr->name, reinterpret_cast<const xmlChar *>(name)) == 0) {
            QString value = QStringLiteral("");
            for (const xmlNode *text = attr->children; text; text = text->next) {
                if (text->content)
                    value += QString::fromUtf8(reinterpret_cast<const char *>(text->content));
            }
            return value;
        }
    }
    return QString();
}

// Elements that lay out as blocks (white space next to them shows nothing).
bool isBlockElement(const xmlNode *node)
{
    return namedAny(node, {"address", "article", "aside", "blockquote", "body", "dd", "details", "div", "dl", "dt",
                           "figcaption", "figure", "footer", "h1", "h2", "h3", "h4", "h5", "h6", "head", "header",
                           "hr", "html", "li", "main", "nav", "ol", "p", "pre", "section", "summary", "table",
                           "tbody", "td", "tfoot", "th", "thead", "tr", "ul"});
}

bool isCollapsibleSpace(QChar ch)
{
    return ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' || ch == u'\f';
}

bool isBlank(const xmlChar *text)
{
    for (const xmlChar *at = text; at && *at; ++at) {
        if (*at != ' ' && *at != '\t' && *at != '\n' && *at != '\r' && *at != '\f')
            return false;
    }
    return true;
}

int headingLevelOf(const xmlNode *node)
{
    if (node->type != XML_ELEMENT_NODE || !node->name || (node->name[0] != 'h' && node->name[0] != 'H'))
        return 0;
    const xmlChar digit = node->name[1];
    return digit >= '1' && digit <= '6' && node->name[2] == 0 ? digit - '0' : 0;
}

class Reader
{
public:
    Reader(QTextDocument &document, const QString &family)
        : m_document(document)
        , m_cursor(&document)
        , m_family(family)
    {
        m_spacing.setLineHeight(RichTextBlockStyle::kLineSpacing * 100, QTextBlockFormat::ProportionalHeight);
        m_normal.setFontPointSize(RichTextBlockStyle::kNormalPoints);
        m_normal.setFontFamilies(QStringList{family});
        m_char = m_normal;
    }

    void run(xmlNode *body)
    {
        m_cursor.beginEditBlock();
        m_cursor.setBlockFormat(m_spacing);
        m_cursor.setBlockCharFormat(m_normal);
        readChildren(body);
        m_cursor.endEditBlock();
    }

private:
    struct ListLevel {
        QTextListFormat format;
        QTextList *list = nullptr;
    };

    void readChildren(xmlNode *parent)
    {
        if (!parent)
            return;
        for (xmlNode *node = parent->children; node; node = node->next)
            readNode(node);
    }

    void readNode(xmlNode *node)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            readText(node);
            return;
        }
        if (node->type != XML_ELEMENT_NODE)
            return;
        if (namedAny(node, {"head", "script", "style", "title", "template", "noscript"}))
            return;
        if (const int level = headingLevelOf(node)) {
            readHeading(node, level);
        } else if (named(node, "p")) {
            startBlock(plainBlock());
            readChildren(node);
            endBlock();
        } else if (named(node, "pre")) {
            readPre(node);
        } else if (namedAny(node, {"ul", "ol"})) {
            readList(node);
        } else if (named(node, "li")) {
            readItem(node);
        } else if (named(node, "blockquote")) {
            ++m_quoteLevel;
            endBlock();
            readChildren(node);
            --m_quoteLevel;
            endBlock();
        } else if (named(node, "table")) {
            readTable(node);
        } else if (named(node, "hr")) {
            QTextBlockFormat rule = plainBlock();
            rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
            startBlock(rule);
            // The rule is the block's content.
            m_blockEmpty = false;
            endBlock();
        } else if (named(node, "br")) {
            insertText(QString(QChar::LineSeparator), true);
        } else if (named(node, "img")) {
            readImage(node);
        } else if (named(node, "input")) {
            if (attribute(node, "type").trimmed().compare(QLatin1String("checkbox"), Qt::CaseInsensitive) == 0) {
                insertText(QString(attribute(node, "checked").isNull() ? QChar(0x2610) : QChar(0x2611)), true);
            } else {
                // Other fields are left out, but a browser shows them: white space before one stays.
                m_lastWasSpace = false;
                m_trailingSpace = -1;
            }
        } else if (isBlockElement(node)) {
            endBlock();
            readChildren(node);
            endBlock();
        } else {
            readInline(node);
        }
    }

    void readInline(xmlNode *node)
    {
        const QTextCharFormat saved = m_char;
        QTextCharFormat &f = m_char;
        if (namedAny(node, {"b", "strong"})) {
            f.setFontWeight(QFont::Bold);
        } else if (namedAny(node, {"i", "em", "cite", "var", "dfn"})) {
            f.setFontItalic(true);
        } else if (namedAny(node, {"code", "kbd", "samp", "tt"})) {
            f.setFontFamilies(QStringList{QStringLiteral("monospace")});
            f.setFontFixedPitch(true);
        } else if (namedAny(node, {"s", "del", "strike"})) {
            f.setFontStrikeOut(true);
        } else if (namedAny(node, {"u", "ins"})) {
            f.setFontUnderline(true);
        } else if (named(node, "sup")) {
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        } else if (named(node, "sub")) {
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        } else if (named(node, "a")) {
            const QString href = attribute(node, "href");
            if (!href.isNull()) {
                f.setAnchor(true);
                f.setAnchorHref(href);
                f.setFontUnderline(true);
                f.setForeground(QColor(0, 0, 255));
            }
            QString name = attribute(node, "name");
            if (name.isEmpty())
                name = attribute(node, "id");
            if (!name.isEmpty())
                m_anchorNames.append(name);
        }
        // Links jump to any element by its id, such as a footnote's back link to the superscript
        // that refers to it.
        if (!named(node, "a"))
            noteId(node);
        readChildren(node);
        m_char = saved;
    }

    void readHeading(xmlNode *node, int level)
    {
        QTextBlockFormat format = plainBlock();
        format.setHeadingLevel(level);
        startBlock(format);
        const QTextCharFormat saved = m_char;
        m_char.setFontWeight(QFont::Bold);
        m_char.setFontPointSize(RichTextBlockStyle::headingPoints(level));
        noteId(node);
        readChildren(node);
        m_char = saved;
        endBlock();
    }

    void readPre(xmlNode *node)
    {
        QTextBlockFormat format = plainBlock();
        format.setNonBreakableLines(true);
        startBlock(format);
        const QTextCharFormat saved = m_char;
        m_char.setFontFamilies(QStringList{QStringLiteral("monospace")});
        m_char.setFontFixedPitch(true);
        // All the text of the block in one style: code inside it is no further style.
        QString text;
        collectPre(node, text);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(text.endsWith(QLatin1String("\r\n")) ? 2 : 1);
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) {
                m_cursor.insertBlock(format, m_char);
            }
            QString line = lines[i];
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (!line.isEmpty())
                m_cursor.insertText(line, m_char);
        }
        m_blockEmpty = false;
        m_char = saved;
        endBlock();
    }

    static void collectPre(const xmlNode *node, QString &text)
    {
        for (const xmlNode *child = node->children; child; child = child->next) {
            if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
                if (child->content)
                    text += QString::fromUtf8(reinterpret_cast<const char *>(child->content));
            } else if (named(child, "br")) {
                text += QLatin1Char('\n');
            } else if (child->type == XML_ELEMENT_NODE && !namedAny(child, {"script", "style"})) {
                collectPre(child, text);
            }
        }
    }

    void readList(xmlNode *node)
    {
        ListLevel level;
        const bool ordered = named(node, "ol");
        const int depth = int(m_lists.size()) + 1;
        if (ordered) {
            const QString type = attribute(node, "type");
            level.format.setStyle(type == QLatin1String("a")   ? QTextListFormat::ListLowerAlpha
                                  : type == QLatin1String("A") ? QTextListFormat::ListUpperAlpha
                                  : type == QLatin1String("i") ? QTextListFormat::ListLowerRoman
                                  : type == QLatin1String("I") ? QTextListFormat::ListUpperRoman
                                                               : QTextListFormat::ListDecimal);
        } else {
            ++m_bulletDepth;
            level.format.setStyle(m_bulletDepth == 1   ? QTextListFormat::ListDisc
                                  : m_bulletDepth == 2 ? QTextListFormat::ListCircle
                                                       : QTextListFormat::ListSquare);
        }
        level.format.setIndent(depth);
        endBlock();
        m_lists.append(level);
        readChildren(node);
        m_lists.removeLast();
        if (!ordered)
            --m_bulletDepth;
        endBlock();
    }

    void readItem(xmlNode *node)
    {
        if (m_lists.isEmpty()) {
            // An item outside a list reads as a paragraph.
            startBlock(plainBlock());
        } else {
            ListLevel &level = m_lists.last();
            if (!level.list) {
                startBlock(plainBlock(), true);
                level.list = m_cursor.createList(level.format);
            } else {
                // The block joins the list as it is made, not by a second change of its format.
                QTextBlockFormat format = plainBlock();
                format.setObjectIndex(level.list->objectIndex());
                startBlock(format, true);
                if (m_cursor.block().textList() != level.list)
                    level.list->add(m_cursor.block());
            }
        }
        noteId(node);
        readChildren(node);
        endBlock();
    }

    void readTable(xmlNode *node)
    {
        // The rows of this table (not of a table inside it), each with its cells.
        QList<QList<xmlNode *>> rows;
        int headerRows = 0;
        const auto addRow = [&rows](xmlNode *tr) {
            QList<xmlNode *> cells;
            for (xmlNode *cell = tr->children; cell; cell = cell->next) {
                if (namedAny(cell, {"td", "th"}))
                    cells.append(cell);
            }
            rows.append(cells);
        };
        for (xmlNode *child = node->children; child; child = child->next) {
            if (named(child, "tr")) {
                addRow(child);
            } else if (namedAny(child, {"thead", "tbody", "tfoot"})) {
                for (xmlNode *tr = child->children; tr; tr = tr->next) {
                    if (named(tr, "tr")) {
                        addRow(tr);
                        if (named(child, "thead"))
                            ++headerRows;
                    }
                }
            }
        }
        qsizetype columns = 0;
        for (const QList<xmlNode *> &cells : std::as_const(rows))
            columns = std::max(columns, cells.size());
        if (rows.isEmpty() || columns == 0)
            return;
        if (m_cellLevel > 0) {
            // A table inside a cell: its cells' text, one after the other.
            for (const QList<xmlNode *> &cells : std::as_const(rows)) {
                for (xmlNode *cell : cells)
                    readChildren(cell);
            }
            return;
        }
        // The table follows the text before it; the block it leaves after it takes what comes next.
        m_pendingBlock = false;
        QTextTableFormat format;
        format.setHeaderRowCount(headerRows);
        QTextTable *table = m_cursor.insertTable(int(rows.size()), int(columns), format);
        ++m_cellLevel;
        for (int row = 0; row < rows.size(); ++row) {
            for (int column = 0; column < rows[row].size(); ++column) {
                xmlNode *cell = rows[row][column];
                m_cellAlignment = alignmentOf(cell);
                m_cursor = table->cellAt(row, column).firstCursorPosition();
                m_cursor.setBlockFormat(plainBlock());
                m_blockEmpty = true;
                m_blockOwned = true;
                m_itemBlock = false;
                m_pendingBlock = false;
                m_lastWasSpace = true;
                const QTextCharFormat saved = m_char;
                if (named(cell, "th"))
                    m_char.setFontWeight(QFont::Bold);
                readChildren(cell);
                m_char = saved;
            }
        }
        --m_cellLevel;
        m_cellAlignment = {};
        m_cursor = table->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_cursor.setBlockFormat(plainBlock());
        m_blockEmpty = true;
        m_blockOwned = false;
        m_itemBlock = false;
        m_pendingBlock = false;
        m_lastWasSpace = true;
    }

    void readImage(xmlNode *node)
    {
        const QString source = attribute(node, "src");
        const QString alt = attribute(node, "alt");
        if (source.isEmpty()) {
            // Nothing to show: the alternative text stands in its place.
            insertText(alt, false);
            return;
        }
        QTextImageFormat format;
        format.merge(m_char);
        format.setName(source);
        // What a writer puts in the picture's place when it can't embed it.
        if (!alt.isEmpty())
            format.setProperty(QTextFormat::ImageAltText, alt);
        bool ok = false;
        const double width = attribute(node, "width").toDouble(&ok);
        if (ok && width > 0)
            format.setWidth(width);
        const double height = attribute(node, "height").toDouble(&ok);
        if (ok && height > 0)
            format.setHeight(height);
        ensureBlock();
        m_cursor.insertImage(format);
        m_trailingSpace = -1;
        m_blockEmpty = false;
        m_lastWasSpace = false;
    }

    void readText(xmlNode *node)
    {
        if (!node->content)
            return;
        // White space between blocks, or between a block's edge and a block, shows nothing.
        if (isBlank(node->content)) {
            const bool blockBefore = node->prev ? isBlockElement(node->prev) : isBlockElement(node->parent);
            const bool blockAfter = node->next ? isBlockElement(node->next) : isBlockElement(node->parent);
            if (blockBefore && blockAfter)
                return;
        }
        insertText(QString::fromUtf8(reinterpret_cast<const char *>(node->content)), false);
    }

    // Inserts text with white space collapsed (`exact`: as it stands).
    void insertText(const QString &text, bool exact)
    {
        QString out;
        if (exact) {
            out = text;
        } else {
            out.reserve(text.size());
            bool space = m_lastWasSpace;
            for (const QChar ch : text) {
                if (isCollapsibleSpace(ch)) {
                    if (!space)
                        out += QLatin1Char(' ');
                    space = true;
                } else {
                    out += ch;
                    space = false;
                }
            }
        }
        if (out.isEmpty())
            return;
        // Leading white space of a block that is still to be made would start it.
        if (m_pendingBlock && !exact && out == QLatin1String(" "))
            return;
        ensureBlock();
        if (!exact && m_lastWasSpace && out.startsWith(QLatin1Char(' ')))
            out.remove(0, 1);
        if (out.isEmpty())
            return;
        QTextCharFormat format = m_char;
        if (!m_anchorNames.isEmpty()) {
            // One name is kept as a string: formats that differ by it then hash apart, where lists of
            // names all hash alike and every heading's format would be compared with all the others.
            if (m_anchorNames.size() == 1)
                format.setProperty(QTextFormat::AnchorName, m_anchorNames.constFirst());
            else
                format.setAnchorNames(m_anchorNames);
            m_anchorNames.clear();
        }
        m_cursor.insertText(out, format);
        m_trailingSpace = !exact && out.back() == QLatin1Char(' ') ? m_cursor.position() : -1;
        m_blockEmpty = false;
        m_lastWasSpace = !exact ? out.back() == QLatin1Char(' ') : out.back() == QChar::LineSeparator;
    }

    void noteId(xmlNode *node)
    {
        const QString id = attribute(node, "id");
        if (!id.isEmpty())
            m_anchorNames.append(id);
    }

    QTextBlockFormat plainBlock() const
    {
        QTextBlockFormat format = m_spacing;
        if (m_quoteLevel > 0)
            format.setProperty(QTextFormat::BlockQuoteLevel, m_quoteLevel);
        if (m_cellAlignment)
            format.setAlignment(m_cellAlignment);
        return format;
    }

    // The horizontal alignment a table cell asks for, by its style (as tables of columns aligned in
    // Markdown have it) or by its align attribute; none for the start of the line.
    static Qt::Alignment alignmentOf(const xmlNode *cell)
    {
        static const QRegularExpression textAlign(QStringLiteral("(?:^|;)\\s*text-align\\s*:\\s*([a-z]+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
        QString value = textAlign.match(attribute(cell, "style")).captured(1);
        if (value.isEmpty())
            value = attribute(cell, "align").trimmed();
        value = value.toLower();
        if (value == QLatin1String("center"))
            return Qt::AlignHCenter;
        if (value == QLatin1String("right"))
            return Qt::AlignRight;
        if (value == QLatin1String("justify"))
            return Qt::AlignJustify;
        return {};
    }

    // Starts a block of its own for an element; an empty block is used as it is, and the first
    // paragraph of a list item stays the item (`forItem`: the block is an item's).
    void startBlock(const QTextBlockFormat &format, bool forItem = false)
    {
        dropTrailingSpace();
        if (m_pendingBlock || !m_blockEmpty) {
            m_cursor.insertBlock(format, m_char);
        } else if (m_itemBlock && !forItem) {
            m_cursor.mergeBlockFormat(format);
        } else {
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(m_char);
        }
        m_itemBlock = forItem;
        m_blockOwned = true;
        m_blockEmpty = true;
        m_pendingBlock = false;
        m_lastWasSpace = true;
    }

    // What follows the end of a block goes into a new one.
    void endBlock()
    {
        dropTrailingSpace();
        if (!m_blockEmpty)
            m_pendingBlock = true;
        else
            m_blockOwned = false;
        m_lastWasSpace = true;
    }

    // White space at the end of a block shows nothing.
    void dropTrailingSpace()
    {
        if (m_trailingSpace >= 0 && m_trailingSpace == m_cursor.position())
            m_cursor.deletePreviousChar();
        m_trailingSpace = -1;
    }

    // Makes the block that inline content outside any paragraph goes into.
    void ensureBlock()
    {
        if (m_pendingBlock) {
            m_cursor.insertBlock(plainBlock(), m_char);
        } else if (m_blockEmpty && !m_blockOwned) {
            m_cursor.setBlockFormat(plainBlock());
        } else {
            return;
        }
        m_pendingBlock = false;
        m_blockEmpty = true;
        m_blockOwned = true;
        m_itemBlock = false;
        m_lastWasSpace = true;
    }

    QTextDocument &m_document;
    QTextCursor m_cursor;
    QString m_family;
    QTextBlockFormat m_spacing;
    QTextCharFormat m_normal;
    QTextCharFormat m_char;
    QStringList m_anchorNames;
    QList<ListLevel> m_lists;
    int m_bulletDepth = 0;
    int m_quoteLevel = 0;
    int m_cellLevel = 0;
    // The alignment of the blocks of the table cell being read.
    Qt::Alignment m_cellAlignment;
    // Nothing is in the current block yet.
    bool m_blockEmpty = true;
    // A block ended: inline content that follows starts a new one.
    bool m_pendingBlock = false;
    // The current block is a list item's.
    bool m_itemBlock = false;
    // The current block was made for an element or for inline content (not left over).
    bool m_blockOwned = false;
    bool m_lastWasSpace = true;
    // The position just after a collapsed space that ends the text so far; -1 for none.
    int m_trailingSpace = -1;
};

} // namespace

void RichTextHtmlReader::read(QTextDocument &document, const QByteArray &page, const QString &family)
{
    // Reading is no edit to undo: nothing is recorded while it runs, and what was recorded goes with
    // the text it was for.
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);
    const auto restoreUndo = qScopeGuard([&document, undo] { document.setUndoRedoEnabled(undo); });
    // The document's text goes; resources added to it stay.
    QTextCursor all(&document);
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    const std::unique_ptr<xmlDoc, DocFree> doc(
        htmlReadMemory(page.constData(), int(page.size()), nullptr, "UTF-8",
                       HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD
                           | HTML_PARSE_COMPACT));
    Reader reader(document, family);
    if (!doc) {
        reader.run(nullptr);
        return;
    }
    xmlNode *root = xmlDocGetRootElement(doc.get());
    xmlNode *body = nullptr;
    for (xmlNode *node = root ? root->children : nullptr; node && !body; node = node->next) {
        if (named(node, "body"))
            body = node;
    }
    reader.run(body ? body : root);
}
