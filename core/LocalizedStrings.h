#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The program's string table: localisation key -> text. The English table is
// strings/en.strings.json in the resource folder, one JSON object of string values. Most keys are
// the English texts themselves ("Export as PDF...", "Version %@ (%@)").
class LocalizedStrings
{
public:
    // The program's table, loaded on first use from the resource folder; safe from any thread.
    static const LocalizedStrings &shared();

    // A table read from `path`; empty (every key shows itself) when the file is missing or is not
    // a JSON object.
    static LocalizedStrings fromFile(const QString &path);

    // The text for `key`; the key itself when the table has no text for it.
    QString text(const QString &key) const;

    int size() const { return int(m_texts.size()); }

private:
    QHash<QString, QString> m_texts;
};

// The localised text of `key` from the program's table, or the key itself. Safe from any thread.
QString KPLLocalizedString(const QString &key);

// The short form for files that show many texts: `using LocalizedText::loc;`, then
// `loc("Error:")`.
namespace LocalizedText {
inline QString loc(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}
} // namespace LocalizedText

// `format` with its "%@" places filled by `values` in order; a value that itself holds "%@" stays
// as it is. Places beyond the values stay "%@", values beyond the places are dropped.
QString KPLFormatString(QString format, const QStringList &values);
