#include "librarydb/LibraryIdentity.h"

#include "platform/SaveFileWriter.h"
#include "platform/StorageRoot.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

namespace {

QString identityFile(const QString &libraryFolder)
{
    return QDir(libraryFolder).filePath(QStringLiteral("metadata/library-id"));
}

// Where the data folder keeps the id of a library that can't hold it: a file named after the
// library folder's path (its canonical form while it exists, so that two spellings of one folder
// share it).
QString keptIdentityFile(const QString &libraryFolder)
{
    const QFileInfo folder(libraryFolder);
    const QString path = folder.exists() ? folder.canonicalFilePath() : QDir::cleanPath(folder.absoluteFilePath());
    const QByteArray name = QCryptographicHash::hash(QFile::encodeName(path), QCryptographicHash::Sha1).toHex();
    return StorageRoot::dataRoot() + QStringLiteral("/Library/Application Support/libraryIdentities/")
           + QString::fromLatin1(name);
}

// The id in the first line of `path`, a regular file; empty when there is none.
QString idInFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        return {};
    }
    static const QRegularExpression id(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    const QString text = QString::fromLatin1(file.readLine(256)).trimmed();
    return id.match(text).hasMatch() ? text : QString();
}

// Writes `id` into the library; false with `error` when the library can't hold it.
bool writeIntoLibrary(const QString &libraryFolder, const QString &id, QString *error)
{
    const QString path = identityFile(libraryFolder);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        *error = QStringLiteral("%1 can't be created").arg(QFileInfo(path).absolutePath());
        return false;
    }
    return SaveFileWriter::writeOwnFile(path, id.toLatin1() + '\n', error);
}

} // namespace

QString LibraryIdentity::read(const QString &libraryFolder)
{
    const QString own = idInFile(identityFile(libraryFolder));
    return own.isEmpty() ? idInFile(keptIdentityFile(libraryFolder)) : own;
}

QString LibraryIdentity::ensure(const QString &libraryFolder, QString *error)
{
    if (const QString own = idInFile(identityFile(libraryFolder)); !own.isEmpty()) {
        return own;
    }
    const QString keptFile = keptIdentityFile(libraryFolder);
    const QString kept = idInFile(keptFile);
    const QString id = kept.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : kept;
    QString libraryError;
    if (writeIntoLibrary(libraryFolder, id, &libraryError)) {
        if (!kept.isEmpty()) {
            QFile::remove(keptFile);
        }
        return id;
    }
    if (!kept.isEmpty()) {
        return kept;
    }
    // The library can't hold it: the data folder keeps it, with the folder's path for a reader.
    QString keptError;
    if (!QDir().mkpath(QFileInfo(keptFile).absolutePath())) {
        keptError = QStringLiteral("%1 can't be created").arg(QFileInfo(keptFile).absolutePath());
    } else if (SaveFileWriter::write(keptFile, id.toLatin1() + "\nlibrary: " + QFile::encodeName(libraryFolder) + '\n',
                                     &keptError)) {
        return id;
    }
    if (error) {
        *error = QStringLiteral("%1; %2").arg(libraryError, keptError);
    }
    return {};
}
