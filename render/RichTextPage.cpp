#include "render/RichTextPage.h"

#include "render/MarkdownWrap.h"

QStringList RichTextPage::bodyFontFamilies()
{
    return {QStringLiteral("SF UI Display"),      QStringLiteral(".PingFang SC"),
            QStringLiteral("PingFang SC"),        QStringLiteral("Neue Haas Grotesk Text Pro"),
            QStringLiteral("Arial Nova"),         QStringLiteral("Segoe UI"),
            QStringLiteral("Microsoft YaHei"),    QStringLiteral("Microsoft JhengHei"),
            QStringLiteral("Helvetica Neue"),     QStringLiteral("Source Han Sans SC"),
            QStringLiteral("Noto Sans CJK SC"),   QStringLiteral("Source Han Sans CN"),
            QStringLiteral("Noto Sans SC"),       QStringLiteral("Source Han Sans TC"),
            QStringLiteral("Noto Sans CJK TC"),   QStringLiteral("Hiragino Sans GB"),
            QStringLiteral("sans-serif")};
}

namespace {

QString cssFamilies(const QStringList &families)
{
    QStringList quoted;
    for (const QString &family : families) {
        quoted << (family == QLatin1String("sans-serif") ? family : QLatin1Char('"') + family + QLatin1Char('"'));
    }
    return quoted.join(QLatin1Char(','));
}

} // namespace

QString RichTextPage::absoluteSourcesToRelative(const QString &html)
{
    QString out = html;
    out.replace(QStringLiteral("src=\"/"), QStringLiteral("src=\""));
    return out;
}

QByteArray RichTextPage::wrap(const QString &html)
{
    const QString body = cssFamilies(bodyFontFamilies());
    const QString headings = cssFamilies(QStringList{QStringLiteral("PT Sans")} + bodyFontFamilies());
    QString page = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"UTF-8\">\n<style>\n");
    page += QStringLiteral("body{font-family:%1;font-size:12px;line-height:1.5em;}\n").arg(body);
    page += QStringLiteral("h1,h2,h3,h4,h5,h6{font-family:%1;}\n").arg(headings);
    page += QStringLiteral("h1{font-size:1.6rem;}\nh2{font-size:1.4rem;}\nh3{font-size:1.2rem;}\n"
                           "h4,h5,h6{font-size:1.0rem;}\n"
                           "ul,dl,dd{margin-left:16px;padding-left:0;}\nli{margin-left:4px;}\n");
    page += QStringLiteral("</style>\n</head>\n<body> ");
    page += html;
    page += QStringLiteral(" </body>\n</html>\n");
    return page.toUtf8();
}

QByteArray RichTextPage::pageWithMarkdown(const QString &markdown, int folderType)
{
    QString html = MarkdownWrap::markdownToHtml(markdown);
    if (folderType == 11) {
        html = absoluteSourcesToRelative(html);
    }
    return wrap(html);
}
