#include "librarydb/LibraryDocumentFile.h"

#include "core/LocalizedStrings.h"
#include "platform/RegularFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

bool liesIn(const QString &canonicalPath, const QString &canonicalRoot)
{
    return !canonicalRoot.isEmpty()
        && (canonicalPath == canonicalRoot || canonicalPath.startsWith(canonicalRoot + QLatin1Char('/')));
}

} // namespace

QString LibraryDocumentFile::libraryFolderOf(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absolutePath() + QStringLiteral("/.."));
}

bool LibraryDocumentFile::isRefused(const QString &path, const QString &libraryFolder)
{
    if (path.isEmpty()) {
        return false;
    }
    const QString docs = QDir::cleanPath(libraryFolder + QStringLiteral("/docs"));
    // The usual case, without resolving anything: a file that is no link, right in the documents
    // folder, is inside it wherever that folder lies.
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
        return false;
    }
    if (!S_ISLNK(info.st_mode) && QDir::cleanPath(QFileInfo(path).absolutePath()) == docs) {
        return false;
    }
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) {
        return false;
    }
    return !liesIn(real, QFileInfo(libraryFolder).canonicalFilePath()) && !liesIn(real, QFileInfo(docs).canonicalFilePath());
}

QString LibraryDocumentFile::refusalReason()
{
    return KPLLocalizedString(QStringLiteral("it is a link to a file outside the library"));
}

std::optional<QByteArray> LibraryDocumentFile::read(const QString &path, QString *error)
{
    if (isRefused(path)) {
        if (error) {
            *error = refusalReason();
        }
        return std::nullopt;
    }
    QString reason;
    std::optional<QByteArray> bytes = RegularFileReader::read(path, RegularFileReader::kDocumentLimit, &reason);
    if (!bytes && error) {
        *error = KPLLocalizedString(reason);
    }
    return bytes;
}
