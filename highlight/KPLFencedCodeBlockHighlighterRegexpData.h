#pragma once

#include <QHash>
#include <QString>

// The built-in language table of fenced-code colouring: for each language row (lower-case name,
// e.g. "python", "cpp", "template") the patterns of its colour categories ("keyword", "url",
// "number", "string", "comment", ...). Patterns are ICU regular expressions, matched with the dot
// matching line separators. A category a row does not colour is absent from its row.
class KPLFencedCodeBlockHighlighterRegexpData
{
public:
    using Row = QHash<QString, QString>;

    // All 88 rows, built anew on every call (the callers cache what they use).
    static QHash<QString, Row> langRegexpDicData();
    // One row of the table; an empty row (and found = false) when the table has none of that name.
    static Row row(const QString &rowName, bool *found = nullptr);
};
