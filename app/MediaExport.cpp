#include "app/MediaExport.h"

#include "core/LocalizedStrings.h"
#include "core/URLExt.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/OtherMedia.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

bool isInside(const QString &path, const QString &root)
{
    return !root.isEmpty() && (path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')));
}

// True when something, a dangling symbolic link included, is at `path`.
bool somethingAt(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

class Copier
{
public:
    Copier(const QString &docs, const QString &destination, MediaExport::Result &result)
        : m_docs(QFileInfo(docs).canonicalFilePath())
        , m_destination(QDir::cleanPath(QFileInfo(destination).absoluteFilePath()))
        , m_result(result)
    {
    }

    // Copies `<docs>/<relative>` to `<destination>/<relative>`. A missing source is skipped; an
    // existing target is kept.
    void copy(const QString &relative)
    {
        const QString source = QDir::cleanPath(m_docs + QLatin1Char('/') + relative);
        if (!somethingAt(source)) {
            return;
        }
        const QString realSource = QFileInfo(source).canonicalFilePath();
        if (realSource.isEmpty() || !isInside(realSource, m_docs) || realSource == m_docs) {
            fail(relative, QStringLiteral("it lies outside the library's documents folder"));
            return;
        }
        const QString target = QDir::cleanPath(m_destination + QLatin1Char('/') + relative);
        if (!isInside(target, m_destination) || target == m_destination) {
            fail(relative, QStringLiteral("it would be written outside the export folder"));
            return;
        }
        if (somethingAt(target)) {
            return;
        }
        const QString parent = QFileInfo(target).absolutePath();
        if (!makeFolderInside(parent)) {
            ++m_result.unwritten;
            fail(relative, QStringLiteral("its folder could not be created"));
            return;
        }
        copyItem(realSource, target, relativeTo(target));
    }

    // Creates `folder` and the folders on the way to it below the destination, one level at a
    // time: each level that exists, and each level once made, must be a folder whose canonical path
    // lies inside the destination's, so nothing is ever created through a symbolic link that leads
    // out. False when a level is no such folder or can't be made. The destination itself, the
    // user's choice, is made when it is missing.
    bool makeFolderInside(const QString &folder)
    {
        const QString clean = QDir::cleanPath(folder);
        if (!isInside(clean, m_destination)) {
            return false;
        }
        if (!QFileInfo(m_destination).isDir() && !QDir().mkpath(m_destination)) {
            return false;
        }
        const QString realDestination = QFileInfo(m_destination).canonicalFilePath();
        if (realDestination.isEmpty()) {
            return false;
        }
        const QStringList levels = clean.mid(m_destination.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        QString at = m_destination;
        for (const QString &level : levels) {
            at += QLatin1Char('/') + level;
            if (!somethingAt(at) && !QDir().mkdir(at)) {
                return false;
            }
            const QFileInfo made(at);
            if (!made.isDir() || !isInside(made.canonicalFilePath(), realDestination)) {
                return false;
            }
        }
        return true;
    }

private:
    QString relativeTo(const QString &target) const { return QDir(m_destination).relativeFilePath(target); }

    void fail(const QString &relative, const QString &reason)
    {
        m_result.failed << relative + QStringLiteral(": ") + reason;
    }

    // Copies a file, or a folder with everything in it, to a target that does not exist yet.
    void copyItem(const QString &source, const QString &target, const QString &relative)
    {
        const QFileInfo info(source);
        if (info.isDir()) {
            if (!QDir().mkdir(target)) {
                ++m_result.unwritten;
                fail(relative, QStringLiteral("the folder could not be created"));
                return;
            }
            m_result.copied << relative;
            const QFileInfoList entries = QDir(source).entryInfoList(
                QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
            for (const QFileInfo &entry : entries) {
                const QString childRelative = relative + QLatin1Char('/') + entry.fileName();
                const QString realChild = entry.canonicalFilePath();
                if (realChild.isEmpty()) {
                    continue; // a dangling link: nothing to copy
                }
                if (!isInside(realChild, m_docs)) {
                    fail(childRelative, QStringLiteral("it lies outside the library's documents folder"));
                    continue;
                }
                copyItem(realChild, target + QLatin1Char('/') + entry.fileName(), childRelative);
            }
            return;
        }
        QFile file(source);
        if (!file.copy(target)) {
            ++m_result.unwritten;
            fail(relative, file.errorString());
            return;
        }
        m_result.copied << relative;
    }

    QString m_docs;
    QString m_destination;
    MediaExport::Result &m_result;
};

} // namespace

MediaExport::Result MediaExport::exportDocumentMedia(qint64 uuid, const QStringList &otherMedia,
                                                     const QString &docsPath, const QString &destinationPath)
{
    Result result;
    if (QFileInfo(docsPath).canonicalFilePath().isEmpty()) {
        return result;
    }
    Copier copier(docsPath, destinationPath, result);
    const QString media = QStringLiteral("media");
    const QString own = media + QLatin1Char('/') + QString::number(uuid);

    // The document's own media folder, entry by entry.
    const QDir ownFolder(QDir(docsPath).filePath(own));
    const QStringList entries = ownFolder.exists()
        ? ownFolder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name)
        : QStringList();
    if (!entries.isEmpty()) {
        if (!copier.makeFolderInside(QDir(destinationPath).filePath(own))) {
            result.failed << own + QStringLiteral(": the folder could not be created");
        } else {
            for (const QString &name : entries) {
                copier.copy(own + QLatin1Char('/') + name);
            }
        }
    }

    // Images borrowed from other documents.
    if (!otherMedia.isEmpty()) {
        if (!copier.makeFolderInside(QDir(destinationPath).filePath(media))) {
            result.failed << media + QStringLiteral(": the folder could not be created");
            return result;
        }
        for (const QString &relative : otherMedia) {
            if (!relative.isEmpty()) {
                copier.copy(relative);
            }
        }
    }
    return result;
}

MediaExport::Result MediaExport::exportArticleMedia(const KPLDBArticle &art, const QUrl &docsURL, const QUrl &saveURL)
{
    if (docsURL.isEmpty() || saveURL.isEmpty()) {
        Result result;
        result.failed << KPLLocalizedString(QStringLiteral("media: the library or the export folder is missing"));
        return result;
    }
    return exportDocumentMedia(art.uuid(), OtherMedia::decode(art.otherMedia()), URLExt::localPath(docsURL),
                               URLExt::localPath(saveURL));
}
