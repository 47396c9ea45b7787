#pragma once

#include "platform/TextRange.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

// A Markdown table where it stands in a text, read the way the engine reads one: a header line
// holding a pipe, a delimiter line under it that fits the header's columns, and every following
// line that holds a pipe. A line of text right above the header does not hide the table.
//
// It keeps each row's line and each cell's Markdown as written, so that a tool that shows the
// table can give back what it did not change exactly as it was.
class MarkdownTableSource
{
public:
    struct Row {
        QString line;      // the row's line as written
        QStringList cells; // each cell's Markdown, one per column of the table ("" for a missing cell)
        QString extra;     // what the row holds past the table's last column, which no reader shows
    };

    // The table whose lines hold `position`, if any.
    static std::optional<MarkdownTableSource> tableAt(const QString &text, int position);

    // The table's lines in the text, from the header's first character to the last row's last one
    // (the line break after it not included).
    TextRange range() const { return m_range; }
    // The header row first, then the body rows; the delimiter line is `delimiterLine()`.
    const QList<Row> &rows() const { return m_rows; }
    QString delimiterLine() const { return m_delimiter; }
    // The table as the engine renders it for the table builder (starts with "<table>").
    QString html() const { return m_html; }
    // {"rows": [{"line", "cells", "extra"}, ...], "delimiter"}: what a script page is given.
    QVariantMap toVariant() const;

private:
    TextRange m_range;
    QList<Row> m_rows;
    QString m_delimiter;
    QString m_html;
};
