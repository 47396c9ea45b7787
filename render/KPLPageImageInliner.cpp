#include "render/KPLPageImageInliner.h"

#include "core/StringExt.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

bool isInside(const QString &canonicalPath, const QString &canonicalRoot)
{
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty()) {
        return false;
    }
    if (canonicalPath == canonicalRoot) {
        return false; // the root itself is a folder, never an image
    }
    const QString prefix = canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot : canonicalRoot + QLatin1Char('/');
    return canonicalPath.startsWith(prefix);
}

// An SVG file: optional BOM, white space, XML declaration, comments or a DOCTYPE, then "<svg".
bool looksLikeSvg(const QByteArray &head)
{
    QByteArray text = head;
    if (text.startsWith("\xEF\xBB\xBF")) {
        text = text.mid(3);
    }
    qsizetype i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) {
            ++i;
        }
        if (text.mid(i, 4) == "<svg") {
            const char next = i + 4 < text.size() ? text[i + 4] : ' ';
            return next == ' ' || next == '>' || next == '\t' || next == '\r' || next == '\n' || next == '/';
        }
        if (text.mid(i, 4) == "<!--") {
            const qsizetype end = text.indexOf("-->", i + 4);
            if (end < 0) {
                return false;
            }
            i = end + 3;
        } else if (text.mid(i, 2) == "<?" || text.mid(i, 2) == "<!") {
            const qsizetype end = text.indexOf('>', i + 2);
            if (end < 0) {
                return false;
            }
            i = end + 1;
        } else {
            return false;
        }
    }
    return false;
}

} // namespace

QString KPLPageImageInliner::dataURLMediaTypeForBytes(const QByteArray &head)
{
    if (head.startsWith("\x89PNG\r\n\x1A\n")) {
        return QStringLiteral("data:image/png");
    }
    if (head.startsWith("GIF87a") || head.startsWith("GIF89a")) {
        return QStringLiteral("data:image/gif");
    }
    if (head.startsWith("\xFF\xD8\xFF")) {
        return QStringLiteral("data:image/jpeg");
    }
    if (head.size() >= 12 && head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        return QStringLiteral("data:image/webp");
    }
    if (looksLikeSvg(head)) {
        return QStringLiteral("data:image/svg+xml");
    }
    return {};
}

bool KPLPageImageInliner::percentDecode(const QString &source, QString *decoded)
{
    QByteArray bytes;
    const QByteArray utf8 = source.toUtf8();
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] != '%') {
            bytes.append(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size() || !isxdigit(static_cast<unsigned char>(utf8[i + 1])) ||
            !isxdigit(static_cast<unsigned char>(utf8[i + 2]))) {
            return false;
        }
        bytes.append(static_cast<char>(QByteArray(utf8.constData() + i + 1, 2).toInt(nullptr, 16)));
        i += 2;
    }
    QStringDecoder toUtf16(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString result = toUtf16(bytes);
    if (toUtf16.hasError()) {
        return false;
    }
    *decoded = result;
    return true;
}

QString KPLPageImageInliner::inlineLocalImages(const QString &body, const QString &imageBaseFolder,
                                               const QString &documentRoot)
{
    if (imageBaseFolder.isEmpty() || documentRoot.isEmpty()) {
        return body;
    }
    const QString canonicalRoot = QFileInfo(documentRoot).canonicalFilePath();
    if (canonicalRoot.isEmpty()) {
        return body;
    }
    static const QRegularExpression imagePattern(
        QStringLiteral("(<img\\s[\\s\\S]*?src\\s*?=\\s*?['\"](.*?)['\"][\\s\\S]*?>)+?"),
        QRegularExpression::CaseInsensitiveOption);

    struct Image {
        QString path;
        QString source;
    };
    QList<Image> images;
    auto it = imagePattern.globalMatch(body);
    while (it.hasNext()) {
        const QString source = it.next().captured(2);
        if (source.isEmpty() || source.startsWith(QLatin1String("http://")) ||
            source.startsWith(QLatin1String("https://"))) {
            continue;
        }
        QString decoded;
        if (!percentDecode(source, &decoded)) {
            continue;
        }
        // The source joins the base folder as a path component: "/images/x.png" names
        // <base>/images/x.png; ".." may climb as long as the file stays inside the root.
        QString relative = decoded;
        while (relative.startsWith(QLatin1Char('/'))) {
            relative.remove(0, 1);
        }
        if (relative.isEmpty() || relative.contains(QChar(0))) {
            continue;
        }
        const QString path = QDir::cleanPath(imageBaseFolder + QLatin1Char('/') + relative);
        const QFileInfo info(path);
        if (!info.isFile()) {
            continue;
        }
        const QString canonical = info.canonicalFilePath();
        if (!isInside(canonical, canonicalRoot)) {
            continue;
        }
        images.append({canonical, source});
    }

    QString result = body;
    for (const Image &image : images) {
        QFile file(image.path);
        if (file.size() > kMaxImageBytes || !file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QByteArray bytes = file.read(kMaxImageBytes + 1);
        if (bytes.size() > kMaxImageBytes) {
            continue;
        }
        const QString mediaType = dataURLMediaTypeForBytes(bytes.left(1024));
        if (mediaType.isEmpty()) {
            continue;
        }
        const QString from = QStringLiteral("=\"%1\"").arg(image.source);
        const QString to = QStringLiteral("=\"%1;base64,%2\"").arg(mediaType, StringExt::base64EncodedWith64CharacterLines(bytes));
        result.replace(from, to);
    }
    return result;
}
