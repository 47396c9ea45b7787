#pragma once

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Supplies the colouring of fenced code blocks: for a language name, the ordered list of colour
// categories with their patterns (ICU regular expressions), and for a light or dark editor
// background, the colour of each category. The highlighter keeps one for its life.
class KPLFencedCodeBlockHighlighterRegexp
{
public:
    // [category name, pattern]; an empty pattern paints nothing.
    using PatternPair = std::pair<QString, QString>;
    using PatternList = QList<PatternPair>;
    using Row = QHash<QString, QString>;

    // The ten colour categories, in painting order (later ones paint over earlier ones).
    static const QStringList &categories();

    // The ten pairs for a language name; cached under the name exactly as asked for.
    PatternList highlightRegexpByLang(const QString &lang);

    // Category colours: 1 for light editor backgrounds, 2 (or any other number) for dark ones.
    static QHash<QString, QColor> highlightTheme(int themeNumber);

    // The table row for a language name: aliases first ("py" is "python", "js" is "javascript",
    // ...), then the row of that name, else the "template" row.
    static Row langRegexpDicByLangName(const QString &name);
    // The dictionary's value for key, or the empty string.
    static QString dicNotNilStringWithKey(const QString &key, const Row &dic);

    const QHash<QString, PatternList> &highlightRegexDic() const { return m_highlightRegexDic; }
    void setHighlightRegexDic(const QHash<QString, PatternList> &dic) { m_highlightRegexDic = dic; }

private:
    QHash<QString, PatternList> m_highlightRegexDic;
};
