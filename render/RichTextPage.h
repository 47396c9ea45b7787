#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The page that copied and exported rich text is read from: the rendered Markdown inside a small
// HTML page whose style sheet gives the body and heading fonts, sizes and list indents. Pure
// functions, any thread.
class RichTextPage
{
public:
    // The body's font families in order of preference (the generic family last).
    static QStringList bodyFontFamilies();
    // Every `src="/` becomes `src="`: absolute image paths of a folder whose media paths are
    // absolute become relative to the folder.
    static QString absoluteSourcesToRelative(const QString &html);
    // The page around `html`, as UTF-8.
    static QByteArray wrap(const QString &html);
    // The page of `markdown`; `folderType` 11 makes absolute image sources relative first.
    static QByteArray pageWithMarkdown(const QString &markdown, int folderType);
};
