#include "highlight/KPLFencedCodeBlockHighlighterRegexp.h"

#include "highlight/KPLFencedCodeBlockHighlighterRegexpData.h"

#include <array>

const QStringList &KPLFencedCodeBlockHighlighterRegexp::categories()
{
    static const QStringList names = {
        QStringLiteral("keyword"),   QStringLiteral("url"),
        QStringLiteral("attribute"), QStringLiteral("number"),
        QStringLiteral("character"), QStringLiteral("string"),
        QStringLiteral("comment"),   QStringLiteral("documentation_comment"),
        QStringLiteral("documentation_comment_keyword"), QStringLiteral("preprocessor"),
    };
    return names;
}

KPLFencedCodeBlockHighlighterRegexp::PatternList
KPLFencedCodeBlockHighlighterRegexp::highlightRegexpByLang(const QString &lang)
{
    const auto cached = m_highlightRegexDic.constFind(lang);
    if (cached != m_highlightRegexDic.constEnd())
        return *cached;
    const Row row = langRegexpDicByLangName(lang);
    PatternList list;
    list.reserve(categories().size());
    for (const QString &category : categories())
        list.append({category, dicNotNilStringWithKey(category, row)});
    m_highlightRegexDic.insert(lang, list);
    return list;
}

QHash<QString, QColor> KPLFencedCodeBlockHighlighterRegexp::highlightTheme(int themeNumber)
{
    struct Colours {
        std::array<int, 3> light;
        std::array<int, 3> dark;
    };
    static const Colours table[] = {
        {{188, 49, 156}, {195, 55, 149}}, // keyword
        {{21, 67, 244}, {35, 63, 208}},   // url
        {{150, 125, 65}, {103, 135, 142}}, // attribute
        {{40, 52, 206}, {139, 134, 201}}, // number
        {{40, 52, 206}, {139, 134, 201}}, // character
        {{211, 45, 38}, {230, 66, 75}},   // string
        {{0, 131, 39}, {72, 190, 102}},   // comment
        {{0, 131, 39}, {72, 190, 102}},   // documentation_comment
        {{0, 131, 39}, {72, 190, 102}},   // documentation_comment_keyword
        {{120, 72, 48}, {211, 142, 99}},  // preprocessor
    };
    QHash<QString, QColor> theme;
    for (int i = 0; i < categories().size(); ++i) {
        const std::array<int, 3> &c = themeNumber == 1 ? table[i].light : table[i].dark;
        theme.insert(categories()[i], QColor(c[0], c[1], c[2]));
    }
    return theme;
}

KPLFencedCodeBlockHighlighterRegexp::Row KPLFencedCodeBlockHighlighterRegexp::langRegexpDicByLangName(const QString &name)
{
    // Common names of languages whose row goes by another name; the first match wins.
    static const std::pair<const char *, const char *> aliases[] = {
        {"py", "python"}, {"gyp", "python"},
        {"rb", "ruby"}, {"gemspec", "ruby"}, {"podspec", "ruby"}, {"thor", "ruby"}, {"irb", "ruby"},
        {"pl", "perl"},
        {"php3", "php"}, {"php4", "php"}, {"php5", "php"}, {"php6", "php"},
        {"rss", "xml"}, {"atom", "xml"}, {"xsl", "xml"}, {"plist", "xml"},
        {"xhtml", "html"},
        {"js", "javascript"}, {"typescript", "javascript"}, {"ts", "javascript"},
        {"coffeescript", "javascript"}, {"coffee", "javascript"}, {"cson", "javascript"},
        {"iced", "javascript"}, {"dart", "javascript"}, {"livescript", "javascript"}, {"ls", "javascript"},
        {"as", "actionscript3"}, {"as3", "actionscript3"},
        {"as2", "actionscript"},
        {"vbscript", "vb"}, {"vbs", "vb"}, {"vbnet", "vb"},
        {"aspnet", "aspdotnet-cs"},
        {"h", "c"}, {"c", "c"},
        {"mm", "objectivec"}, {"objc", "objectivec"}, {"obj-c", "objectivec"},
        {"c#", "csharp"},
        {"f#", "fsharp"},
        {"golang", "go"},
    };
    QString rowName = name.toLower();
    for (const auto &[alias, row] : aliases) {
        if (rowName == QLatin1String(alias)) {
            rowName = QString::fromLatin1(row);
            break;
        }
    }
    bool found = false;
    Row row = KPLFencedCodeBlockHighlighterRegexpData::row(rowName, &found);
    if (!found)
        row = KPLFencedCodeBlockHighlighterRegexpData::row(QStringLiteral("template"));
    return row;
}

QString KPLFencedCodeBlockHighlighterRegexp::dicNotNilStringWithKey(const QString &key, const Row &dic)
{
    return dic.value(key);
}
