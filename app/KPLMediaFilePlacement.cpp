#include "app/KPLMediaFilePlacement.h"

#include "app/KPLDocument.h"
#include "platform/SaveFileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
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

constexpr qint64 kChunk = 1 << 16;

bool sameFiles(const QString &path, const QString &other)
{
    QFile a(path);
    QFile b(other);
    if (a.size() != b.size() || !a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly)) {
        return false;
    }
    while (!a.atEnd()) {
        const QByteArray left = a.read(kChunk);
        if (left.isEmpty() || left != b.read(kChunk)) {
            return false;
        }
    }
    return b.atEnd();
}

// Puts the complete temporary file in place under `path`; false with errno set when it can't,
// EEXIST when the name is taken. The temporary file's name is gone on success.
bool moveIntoPlaceNoReplace(const QString &temporary, const QString &path)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(path);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        return false;
    }
    // A file system without the exclusive rename: a hard link fails the same way on a taken name.
    if (::link(from.constData(), to.constData()) != 0) {
        return false;
    }
    ::unlink(from.constData());
    return true;
}

using Writer = std::function<bool(QFile &)>;
using SameContent = std::function<bool(const QString &)>;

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

namespace {

KPLMediaFilePlacement::Result place(const Writer &write, const SameContent &same, const QString &fileName,
                                    const QString &mediaFolder, const QString &root)
{
    KPLMediaFilePlacement::Result result;
    if (fileName.isEmpty() || fileName.contains(QLatin1Char('/')) || fileName.contains(QLatin1Char('\\')) ||
        fileName.startsWith(QLatin1Char('.'))) {
        result.error = QStringLiteral("not a plain file name: %1").arg(fileName);
        return result;
    }
    if (!KPLMediaFilePlacement::isInsideFolder(mediaFolder, root)) {
        result.error = QStringLiteral("%1 lies outside %2").arg(mediaFolder, root);
        return result;
    }
    if (!QDir().mkpath(mediaFolder)) {
        result.error = QStringLiteral("cannot create %1").arg(mediaFolder);
        return result;
    }
    // Checked again now that the folder exists: a link on the way could lead elsewhere.
    const QString folder = QFileInfo(mediaFolder).canonicalFilePath();
    if (folder.isEmpty() || !KPLMediaFilePlacement::isInsideFolder(folder, root)) {
        result.error = QStringLiteral("%1 lies outside %2").arg(mediaFolder, root);
        return result;
    }

    // The complete file first, under a temporary name; then moved to the chosen name, which
    // fails instead of replacing when the name was taken meanwhile.
    QTemporaryFile temporary(folder + QStringLiteral("/.vorn-media-XXXXXX"));
    if (!temporary.open() || !write(temporary) || !temporary.flush()) {
        result.error = QStringLiteral("cannot write into %1").arg(folder);
        return result;
    }
    // A temporary file is made for its owner only; the stored file gets the mode of any new file.
    if (::fchmod(temporary.handle(), 0666 & ~SaveFileWriter::processUmask()) != 0) {
        result.error = QStringLiteral("cannot write into %1").arg(folder);
        return result;
    }
    temporary.close();

    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? fileName.left(dot) : fileName;
    const QString extension = dot > 0 ? fileName.mid(dot) : QString();
    for (int n = 0; n <= KPLMediaFilePlacement::kMaxNumberedNames; ++n) {
        const QString name = n == 0 ? fileName : QStringLiteral("%1-%2%3").arg(base).arg(n).arg(extension);
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) {
            if (info.isFile() && !info.isSymLink() && same(path)) {
                result.ok = true;
                result.reused = true;
                result.fileName = name;
                result.filePath = path;
                return result;
            }
            continue;
        }
        if (moveIntoPlaceNoReplace(temporary.fileName(), path)) {
            temporary.setAutoRemove(false); // its name is gone
            result.ok = true;
            result.fileName = name;
            result.filePath = path;
            return result;
        }
        if (errno == EEXIST) {
            --n; // taken meanwhile: look at it again
            continue;
        }
        // A file system without links either: create the name exclusively and copy.
        QFile target(path);
        QFile source(temporary.fileName());
        if (target.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            bool copied = source.open(QIODevice::ReadOnly);
            while (copied && !source.atEnd()) {
                const QByteArray chunk = source.read(kChunk);
                copied = !chunk.isEmpty() && target.write(chunk) == chunk.size();
            }
            if (copied && target.flush()) {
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

} // namespace

KPLMediaFilePlacement::Result KPLMediaFilePlacement::placeData(const QByteArray &data, const QString &fileName,
                                                               const QString &mediaFolder, const QString &root)
{
    return place([&data](QFile &file) { return file.write(data) == data.size(); },
                 [&data](const QString &path) { return sameBytes(path, data); }, fileName, mediaFolder, root);
}

KPLMediaFilePlacement::Result KPLMediaFilePlacement::placeFile(const QString &sourcePath, const QString &fileName,
                                                               const QString &mediaFolder, const QString &root)
{
    const QFileInfo info(sourcePath);
    if (!info.isFile() || !info.isReadable()) {
        Result result;
        result.error = QStringLiteral("cannot read %1").arg(sourcePath);
        return result;
    }
    const QString source = info.absoluteFilePath();
    return place(
        [&source](QFile &file) {
            QFile in(source);
            if (!in.open(QIODevice::ReadOnly)) {
                return false;
            }
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(kChunk);
                if (chunk.isEmpty() || file.write(chunk) != chunk.size()) {
                    return false;
                }
            }
            return in.error() == QFileDevice::NoError;
        },
        [&source](const QString &path) { return sameFiles(path, source); }, fileName, mediaFolder, root);
}

QString KPLMediaFilePlacement::Location::mediaFolderPath() const
{
    if (baseFolder.isEmpty()) {
        return {};
    }
    return folder.isEmpty() ? baseFolder : QDir::cleanPath(baseFolder + QLatin1Char('/') + folder);
}

QString KPLMediaFilePlacement::Location::relativePath(const QString &fileName) const
{
    const QString path = folder.isEmpty() ? fileName : folder + QLatin1Char('/') + fileName;
    return leadingSlash ? QLatin1Char('/') + path : path;
}

KPLMediaFilePlacement::Location KPLMediaFilePlacement::locationFor(const DocumentFacts &facts)
{
    Location location;
    if (facts.isLibrary) {
        if (facts.libraryDocsFolder.isEmpty() || facts.libraryDocumentId < 1) {
            return location;
        }
        location.baseFolder = QDir::cleanPath(facts.libraryDocsFolder);
        location.root = location.baseFolder;
        location.folder = QStringLiteral("media/%1").arg(facts.libraryDocumentId);
        return location;
    }
    if (!facts.isExternal || facts.externalFolder.isEmpty()) {
        return location;
    }
    if (facts.folderType == 10 && !facts.documentFolder.isEmpty()) {
        location.baseFolder = QDir::cleanPath(facts.documentFolder);
    } else if (facts.folderType == 11) {
        location.baseFolder = QDir::cleanPath(facts.externalFolder);
        location.leadingSlash = true;
    } else {
        return location;
    }
    location.root = QDir::cleanPath(facts.externalFolder);
    location.folder = QDir::cleanPath(facts.mediaFolderName);
    if (location.folder == QLatin1String(".")) {
        location.folder.clear();
    }
    return location;
}

KPLMediaFilePlacement::Location KPLMediaFilePlacement::locationForDocument(KPLDocument *document)
{
    DocumentFacts facts;
    if (!document) {
        return {};
    }
    if (document->isLibraryDocument()) {
        facts.isLibrary = true;
        facts.libraryDocumentId = document->libraryDocumentUUID();
        const QUrl docs = document->mediaSaveURL(nullptr, nullptr);
        facts.libraryDocsFolder = docs.isLocalFile() ? docs.toLocalFile() : QString();
    } else if (document->isExternalInnerDocument()) {
        QString name;
        int type = 0;
        const QUrl base = document->mediaSaveURL(&name, &type);
        if (!base.isLocalFile()) {
            return {};
        }
        facts.isExternal = true;
        facts.folderType = type;
        facts.mediaFolderName = name;
        facts.documentFolder = QFileInfo(document->fileURL().toLocalFile()).absolutePath();
        const QUrl external = document->externalFolderURL();
        facts.externalFolder = external.isLocalFile() ? external.toLocalFile() : QString();
    }
    return locationFor(facts);
}

QString KPLMediaFilePlacement::linkTarget(const QString &relativePath)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(relativePath, QByteArrayLiteral("/")));
}
