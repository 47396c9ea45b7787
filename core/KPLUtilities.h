#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

// Class-level utilities shared by every subsystem.
class KPLUtilities
{
public:
    KPLUtilities() = delete;

    // The file-name extensions of documents Vorn opens, in order of preference.
    static const QStringList &supportedDocumentExt();

    // Whether the first path lies below the second one (a folder is not a sub-item of itself).
    // False when either is missing.
    static bool isSubItemWithURL(const QUrl &url, const QUrl &inURL);
    static bool isSubItemWithPath(const QString &path, const QString &inPath);

    // "a=1&b=%20" -> {a: "1", b: " "}; pieces without exactly one "=" and pieces that do not
    // percent-decode to UTF-8 are skipped; a later key replaces an earlier one. Values are QStrings.
    static QVariantMap parametersFromQueryString(const QString &query);

    // A search-result snippet around the occurrences of searchString in content, line feeds turned
    // into spaces; empty when the search text or the result is empty.
    static QString searchContentWithString(const QString &content, const QString &searchString,
                                           qsizetype maxReturnLenght);

    // The colour shifted by the amount: light colours get darker, dark ones lighter; white for an
    // invalid colour.
    static QColor currentLineBackgroundColorByColor(const QColor &color, qreal addFloat);
};
