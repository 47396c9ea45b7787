#include "KPLMediaFilePlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <unistd.h>

namespace {

bool startsWith(const QByteArray &data, const char *prefix, int size)
{
    return data.size() >= size && memcmp(data.constData(), prefix, size_t(size)) == 0;
}

bool isSvg(const QByteArray &data)
{
    static const QRegularExpression svg(QStringLiteral(
        "^(?:\\x{FEFF})?\\s*(?:<\\?xml[^>]*\\?>\\s*)?(?:(?:<!--.*?-->|<!DOCTYPE[^>]*>)\\s*)*<svg[\\s>]"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    return svg.match(QString::fromUtf8(data.left(4096))).hasMatch();
}

// The canonical form of `path`: of its deepest existing ancestor, with the rest appended.
QString canonicalOrPending(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0) {
            return QDir::cleanPath(path);
        }
        rest = existing.mid(slash) + rest;
        existing = existing.left(slash);
    }
    return QFileInfo(existing).canonicalFilePath() + rest;
}

bool sameBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (file.size() != data.size() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return file.readAll() == data;
}

} // namespace

QString KPLMediaFilePlacement::safeFileBaseName(const QUrl &url)
{
    const QString encodedPath = url.path(QUrl::FullyEncoded);
    QString segment = QUrl::fromPercentEncoding(encodedPath.section(QLatin1Char('/'), -1).toUtf8());
    segment = segment.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    const qsizetype dot = segment.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        segment.truncate(dot);
    }
    QString name;
    for (const QChar c : segment) {
        if (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.') {
            name += c;
        }
    }
    while (name.startsWith(QLatin1Char('.'))) {
        name.remove(0, 1);
    }
    return name.left(kMaxBaseNameLength);
}

QString KPLMediaFilePlacement::imageExtensionForData(const QByteArray &data)
{
    if (startsWith(data, "\x89PNG\r\n\x1a\n", 8)) {
        return QStringLiteral("png");
    }
    if (startsWith(data, "\xff\xd8\xff", 3)) {
        return QStringLiteral("jpg");
    }
    if (startsWith(data, "GIF87a", 6) || startsWith(data, "GIF89a", 6)) {
        return QStringLiteral("gif");
    }
    if (data.size() >= 12 && startsWith(data, "RIFF", 4) && memcmp(data.constData() + 8, "WEBP", 4) == 0) {
        return QStringLiteral("webp");
    }
    if (startsWith(data, "BM", 2) && data.size() >= 26) {
        return QStringLiteral("bmp");
    }
    if (isSvg(data)) {
        return QStringLiteral("svg");
    }
    return {};
}

bool KPLMediaFilePlacement::isInsideFolder(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty()) {
        return false;
    }
    const QString canonicalRoot = canonicalOrPending(root);
    const QString canonicalPath = canonicalOrPending(path);
    return canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/'));
}

KPLMediaFilePlacement::Result KPLMediaFilePlacement::placeData(const QByteArray &data, const QString &fileName,
                                                               const QString &mediaFolder, const QString &root)
{
    Result result;
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName.startsWith(QLatin1Char('.'))) {
        result.error = QStringLiteral("not a plain file name: %1").arg(fileName);
        return result;
    }
    if (!isInsideFolder(mediaFolder, root)) {
        result.error = QStringLiteral("%1 lies outside %2").arg(mediaFolder, root);
        return result;
    }
    if (!QDir().mkpath(mediaFolder)) {
        result.error = QStringLiteral("cannot create %1").arg(mediaFolder);
        return result;
    }
    // Checked again now that the folder exists: a link on the way could lead elsewhere.
    const QString folder = QFileInfo(mediaFolder).canonicalFilePath();
    if (folder.isEmpty() || !isInsideFolder(folder, root)) {
        result.error = QStringLiteral("%1 lies outside %2").arg(mediaFolder, root);
        return result;
    }

    // The complete file first, under a temporary name; then linked to the chosen name, which
    // fails instead of replacing when the name was taken meanwhile.
    QTemporaryFile temporary(folder + QStringLiteral("/.vorn-media-XXXXXX"));
    if (!temporary.open() || temporary.write(data) != data.size() || !temporary.flush()) {
        result.error = QStringLiteral("cannot write into %1").arg(folder);
        return result;
    }
    temporary.close();

    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 0; n <= kMaxNumberedNames; ++n) {
        const QString name = n == 0 ? fileName : QStringLiteral("%1-%2%3").arg(base).arg(n).arg(extension);
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            if (info.isFile() && !info.isSymLink() && sameBytes(path, data)) {
                result.ok = true;
                result.reused = true;
                result.fileName = name;
                result.filePath = path;
                return result;
            }
            continue;
        }
        if (::link(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) == 0) {
            result.ok = true;
            result.fileName = name;
            result.filePath = path;
            return result;
        }
        if (errno == EEXIST) {
            --n; // taken meanwhile: look at it again
            continue;
        }
        // A file system without hard links: create the name exclusively and copy.
        QFile target(path);
        if (target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (target.write(data) == data.size() && target.flush()) {
                result.ok = true;
                result.fileName = name;
                result.filePath = path;
                return result;
            }
            target.remove();
            result.error = QStringLiteral("cannot write %1").arg(path);
            return result;
        }
        if (QFileInfo::exists(path)) {
            --n;
            continue;
        }
        result.error = QStringLiteral("cannot create %1").arg(path);
        return result;
    }
    result.error = QStringLiteral("no free name for %1 in %2").arg(fileName, folder);
    return result;
}
