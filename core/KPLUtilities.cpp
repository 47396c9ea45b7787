#include "core/KPLUtilities.h"

#include <QByteArray>

namespace {

QString pathOfURL(const QUrl &url)
{
    QString path = url.isLocalFile() ? url.toLocalFile() : url.path(QUrl::FullyDecoded);
    // A URL's path names the item without a trailing slash ("/a/b/" is the folder "/a/b").
    while (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Percent-decoding that refuses a "%" without two hexadecimal digits and a result that is not UTF-8.
bool percentDecode(const QString &text, QString *out)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '%') {
            decoded += bytes[i];
            continue;
        }
        if (i + 2 >= bytes.size()) {
            return false;
        }
        const int high = hexValue(bytes[i + 1]);
        const int low = hexValue(bytes[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        decoded += char(high * 16 + low);
        i += 2;
    }
    const QString result = QString::fromUtf8(decoded);
    if (result.toUtf8() != decoded) {
        return false;
    }
    *out = result;
    return true;
}

} // namespace

const QStringList &KPLUtilities::supportedDocumentExt()
{
    static const QStringList extensions{
        QStringLiteral("md"),    QStringLiteral("markdown"), QStringLiteral("txt"),    QStringLiteral("text"),
        QStringLiteral("mdown"), QStringLiteral("mkd"),      QStringLiteral("rmd"),    QStringLiteral("mkdn"),
        QStringLiteral("mdwn"),  QStringLiteral("mdtxt"),    QStringLiteral("mdtext"), QStringLiteral("taskpaper"),
        QStringLiteral("fountain"),
    };
    return extensions;
}

bool KPLUtilities::isSubItemWithURL(const QUrl &url, const QUrl &inURL)
{
    if (url.isEmpty() || inURL.isEmpty()) {
        return false;
    }
    return isSubItemWithPath(pathOfURL(url), pathOfURL(inURL));
}

bool KPLUtilities::isSubItemWithPath(const QString &path, const QString &inPath)
{
    if (path.isEmpty() || inPath.isEmpty()) {
        return false;
    }
    const QString prefix = inPath.endsWith(u'/') ? inPath : inPath + u'/';
    return path.startsWith(prefix);
}

QVariantMap KPLUtilities::parametersFromQueryString(const QString &query)
{
    QVariantMap parameters;
    const QStringList pieces = query.split(u'&');
    for (const QString &piece : pieces) {
        const QStringList parts = piece.split(u'=');
        if (parts.size() != 2) {
            continue;
        }
        QString key;
        QString value;
        if (!percentDecode(parts[0], &key) || !percentDecode(parts[1], &value)) {
            continue;
        }
        parameters.insert(key, value);
    }
    return parameters;
}

QString KPLUtilities::searchContentWithString(const QString &content, const QString &searchString,
                                              qsizetype maxReturnLenght)
{
    if (searchString.isEmpty()) {
        return {};
    }
    const qsizetype total = content.size();
    QString result;
    qsizetype lastEnd = -1;

    const qsizetype n = searchString.size();
    for (qsizetype at = content.indexOf(searchString, 0, Qt::CaseInsensitive); at >= 0;
         at = content.indexOf(searchString, at + n, Qt::CaseInsensitive)) {
        const bool prefixed = at >= 6;
        const qsizetype start = prefixed ? at - 5 : at;
        qsizetype end = start + n + 10;
        if (at + n >= total - 10 || total <= 10 || end > total) {
            end = total;
        }
        if (prefixed) {
            result += QStringLiteral("...");
        }
        result += QStringView(content).mid(start, end - start);
        lastEnd = end;
    }

    if (lastEnd < 0) {
        // No occurrence: the beginning of the text, which the tail below may extend.
        lastEnd = std::min<qsizetype>(total, 300);
        result = content.left(lastEnd);
    }

    if (result.size() < maxReturnLenght && lastEnd < total) {
        const qsizetype room = maxReturnLenght - result.size();
        result += QStringView(content).mid(lastEnd, std::min(room, total - lastEnd));
    }

    result.replace(u'\n', u' ');
    return result.isEmpty() ? QString() : result;
}

QColor KPLUtilities::currentLineBackgroundColorByColor(const QColor &color, qreal addFloat)
{
    if (!color.isValid()) {
        return QColor::fromRgbF(1, 1, 1, 1);
    }
    const QColor rgb = color.toRgb();
    float components[3] = {rgb.redF(), rgb.greenF(), rgb.blueF()};
    for (float &c : components) {
        if (c == 0.0f) {
            c = 0.09f;
        }
    }
    const qreal amount = components[0] > 0.5f ? -addFloat : addFloat;
    for (float &c : components) {
        qreal shifted = std::max<qreal>(0.0, c + amount);
        if (shifted > 1.0) {
            shifted = 0.97;
        }
        c = float(shifted);
    }
    return QColor::fromRgbF(components[0], components[1], components[2], 1.0f);
}
