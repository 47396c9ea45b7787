#include "render/MarkdownTableSource.h"

#include "render/MarkdownWrap.h"

#include "hoedown/document.h"

#include <QByteArray>

namespace {

struct Line {
    int start = 0;
    QString text;
};

QList<Line> linesOf(const QString &text)
{
    QList<Line> lines;
    int start = 0;
    while (true) {
        const int end = int(text.indexOf(QLatin1Char('\n'), start));
        lines.append({start, text.mid(start, end < 0 ? -1 : end - start)});
        if (end < 0) {
            return lines;
        }
        start = end + 1;
    }
}

bool hasPipe(const QString &line)
{
    return line.contains(QLatin1Char('|'));
}

// Dashes, colons, spaces and pipes only, a dash among them.
bool isDelimiterLike(const QString &line)
{
    bool dash = false;
    for (const QChar c : line) {
        if (c == u'-') {
            dash = true;
        } else if (c != u':' && c != u' ' && c != u'|' && c != u'+') {
            return false;
        }
    }
    return dash;
}

QString tableHtml(const QString &markdown)
{
    // The engine takes a last row only when a line break ends it.
    return MarkdownWrap::markdownToHtmlEscapingRawHTML(markdown + QLatin1Char('\n'), MarkdownRenderTypeTableBuilder);
}

bool isTable(const QString &html)
{
    return html.startsWith(QLatin1String("<table>"));
}

// The header's columns as the engine counts them: its pipes, less one at each end.
int columnsOf(const QString &header)
{
    const QByteArray data = header.toUtf8();
    qsizetype pipes = data.count('|');
    qsizetype end = data.size();
    while (end > 0 && data.at(end - 1) == ' ') {
        --end;
    }
    if (!data.isEmpty() && data.at(0) == '|') {
        --pipes;
    }
    if (end > 0 && data.at(end - 1) == '|') {
        --pipes;
    }
    return pipes < 0 ? 0 : int(pipes) + 1;
}

bool isCellSpace(char c)
{
    return c == ' ' || c == '\n';
}

// A row cut into the table's cells where the engine cuts it: at each pipe outside code spans and
// links that no backslash escapes. Missing cells are empty; what lies past the last column is the
// row's extra text.
MarkdownTableSource::Row rowOf(const QString &line, int columns, bool isHeader)
{
    MarkdownTableSource::Row row;
    row.line = line;
    const QByteArray data = line.toUtf8();
    qsizetype size = data.size();
    if (isHeader) {
        while (size > 0 && data.at(size - 1) == ' ') {
            --size;
        }
    }
    const auto *bytes = reinterpret_cast<const uint8_t *>(data.constData());
    qsizetype i = 0;
    if (i < size && data.at(i) == '|') {
        ++i;
    }
    int column = 0;
    for (; column < columns && i < size; ++column) {
        while (i < size && isCellSpace(data.at(i))) {
            ++i;
        }
        const qsizetype start = i;
        qsizetype length = qsizetype(hoedown_find_delimiter(bytes + i, size_t(size - i), '|'));
        if (length == 0 && i < size && data.at(i) != '|') {
            length = size - i;
        }
        i += length;
        qsizetype end = i;
        while (end > start && isCellSpace(data.at(end - 1))) {
            --end;
        }
        row.cells.append(QString::fromUtf8(data.mid(start, end - start)));
        ++i;
    }
    while (row.cells.size() < columns) {
        row.cells.append(QString());
    }
    if (column == columns && i < size) {
        QByteArray rest = data.mid(i, size - i).trimmed();
        if (rest.endsWith('|')) {
            rest.chop(1);
        }
        row.extra = QString::fromUtf8(rest.trimmed());
    }
    return row;
}

} // namespace

std::optional<MarkdownTableSource> MarkdownTableSource::tableAt(const QString &text, int position)
{
    if (position < 0 || position > text.size()) {
        return std::nullopt;
    }
    const QList<Line> lines = linesOf(text);
    int at = 0;
    while (at + 1 < lines.size() && lines[at + 1].start <= position) {
        ++at;
    }
    // The lines with a pipe around the position (the delimiter line of a table of one column may
    // have none), read from the first of them as the engine would.
    const auto mayBeRow = [&lines](int i) {
        return hasPipe(lines[i].text) || (i > 0 && isDelimiterLike(lines[i].text) && hasPipe(lines[i - 1].text));
    };
    if (!mayBeRow(at)) {
        return std::nullopt;
    }
    int first = at;
    while (first > 0 && mayBeRow(first - 1)) {
        --first;
    }
    for (int header = first; header <= at && header + 1 < lines.size();) {
        if (!hasPipe(lines[header].text) ||
            !isTable(tableHtml(lines[header].text + QLatin1Char('\n') + lines[header + 1].text))) {
            ++header;
            continue;
        }
        int end = header + 2;
        while (end < lines.size() && hasPipe(lines[end].text)) {
            ++end;
        }
        if (at >= end) {
            header = end; // a table above the position's
            continue;
        }
        MarkdownTableSource table;
        const int start = lines[header].start;
        const Line &last = lines[end - 1];
        table.m_range = {start, last.start + int(last.text.size()) - start};
        table.m_html = tableHtml(text.mid(start, table.m_range.length));
        if (!isTable(table.m_html)) {
            return std::nullopt;
        }
        const int columns = columnsOf(lines[header].text);
        table.m_rows.append(rowOf(lines[header].text, columns, true));
        table.m_delimiter = lines[header + 1].text;
        for (int row = header + 2; row < end; ++row) {
            table.m_rows.append(rowOf(lines[row].text, columns, false));
        }
        return table;
    }
    return std::nullopt;
}

QVariantMap MarkdownTableSource::toVariant() const
{
    QVariantList rows;
    for (const Row &row : m_rows) {
        rows.append(QVariantMap{{QStringLiteral("line"), row.line},
                                {QStringLiteral("cells"), row.cells},
                                {QStringLiteral("extra"), row.extra}});
    }
    return {{QStringLiteral("rows"), rows}, {QStringLiteral("delimiter"), m_delimiter}};
}
