#include "platform/Trash.h"

#include "platform/RegularFileReader.h"
#include "platform/SaveFileWriter.h"

#include <QCoreApplication>
#include <QStorageInfo>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QLoggingCategory>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTrash, "vorn.platform.trash")

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("Trash", source);
}

// Makes a trash's files/ and info/ folders; false when either is not a folder afterwards.
bool makeTrashFolders(const QString &trash)
{
    const QString files = trash + QStringLiteral("/files");
    const QString infos = trash + QStringLiteral("/info");
    return QDir().mkpath(files) && QDir().mkpath(infos) && QFileInfo(files).isDir() && QFileInfo(infos).isDir();
}

// The device of the item itself (a link is not followed); nullopt when it can't be told.
std::optional<dev_t> deviceOf(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_dev;
}

// A folder of the user's own that is no link: a trash folder anybody else could have made or
// pointed elsewhere is not used.
bool isOwnFolder(const QString &path, bool needsSticky = false)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        return false;
    }
    return needsSticky ? (status.st_mode & S_ISVTX) != 0 : status.st_uid == ::getuid();
}

// The trash of the volume whose top folder is `top` for an item on `device`: its shared .Trash
// (a sticky folder) with a folder of the user's own in it, else .Trash-<uid>, made when missing.
// Empty when neither can be used.
QString volumeTrash(const QString &top, dev_t device)
{
    const QString uid = QString::number(::getuid());
    const QString shared = QDir(top).filePath(QStringLiteral(".Trash"));
    QStringList candidates;
    if (isOwnFolder(shared, true)) {
        candidates << shared + QLatin1Char('/') + uid;
    }
    candidates << QDir(top).filePath(QStringLiteral(".Trash-") + uid);
    for (const QString &trash : std::as_const(candidates)) {
        if (!QFileInfo::exists(trash)) {
            ::mkdir(QFile::encodeName(trash).constData(), 0700);
        }
        if (isOwnFolder(trash) && deviceOf(trash) == device && makeTrashFolders(trash)) {
            return trash;
        }
    }
    return {};
}

// Renames `from` to `to` unless something is there already (a name taken after it was checked
// is never replaced); errno tells why not.
bool renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // A file system that can't refuse to replace: checked just before instead.
    if (QFileInfo::exists(to) || QFileInfo(to).isSymLink()) {
        errno = EEXIST;
        return false;
    }
    return ::rename(source.constData(), target.constData()) == 0;
}

// Takes a free name for `fileName` in the trash: the name itself, else the numbered names in
// turn. The name is taken by making its info file, which no other program can make at once;
// `info` is left open on it.
bool takeTrashName(const QString &trash, const QString &fileName, QFile &info, QString *name, QString *reason)
{
    const QString files = trash + QStringLiteral("/files/");
    const QString infos = trash + QStringLiteral("/info/");
    for (int n = 0; n <= 9999; ++n) {
        *name = Trash::numberedName(fileName, n);
        if (QFileInfo::exists(files + *name) || QFileInfo(files + *name).isSymLink()) {
            continue;
        }
        info.setFileName(infos + *name + QStringLiteral(".trashinfo"));
        if (info.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return true;
        }
        if (!info.exists()) {
            *reason = info.errorString();
            return false;
        }
    }
    *reason = text("the Trash has no free name for %1").arg(fileName);
    return false;
}

// Writes what the desktop puts an item back by: where it was and when it was trashed.
bool writeTrashInfo(QFile &info, const QString &originalPath)
{
    const QByteArray infoText = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QFileInfo(originalPath).absoluteFilePath(), "/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toUtf8() + "\n";
    return info.write(infoText) == infoText.size() && info.flush();
}

} // namespace

QString Trash::homeTrashPath()
{
    QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (data.isEmpty() || !QDir::isAbsolutePath(data)) {
        data = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

bool Trash::moveToTrash(const QString &path, QString *reason, QString *trashedPath)
{
    auto fail = [&](const QString &why) {
        qCWarning(lcTrash) << "could not move to the Trash:" << path << why;
        if (reason) {
            *reason = why;
        }
        return false;
    };
    if (path.isEmpty()) {
        return fail(text("no file given"));
    }
    const QFileInfo source(path);
    if (!source.exists() && !source.isSymLink()) {
        return fail(text("%1 does not exist").arg(path));
    }
    // The item is renamed into a trash on its own volume: the home trash, else the volume's.
    const QString original = QDir::cleanPath(source.absoluteFilePath());
    const QString home = homeTrashPath();
    if (!makeTrashFolders(home)) {
        return fail(text("the Trash folder %1 can't be made").arg(home));
    }
    const std::optional<dev_t> device = deviceOf(original);
    if (!device) {
        return fail(text("%1 does not exist").arg(path));
    }
    QString trash = home;
    if (deviceOf(home + QStringLiteral("/files")) != device) {
        trash = volumeTrash(QStorageInfo(source.absolutePath()).rootPath(), *device);
        if (trash.isEmpty()) {
            return fail(text("the volume of %1 has no Trash that can be used").arg(path));
        }
    }
    QFile info;
    QString name;
    QString why;
    if (!takeTrashName(trash, source.fileName(), info, &name, &why)) {
        return fail(why);
    }
    const bool infoWritten = writeTrashInfo(info, original);
    const QString infoError = info.errorString();
    info.close();
    const QString moved = trash + QStringLiteral("/files/") + name;
    if (!infoWritten) {
        info.remove();
        return fail(infoError);
    }
    if (!renameWithoutReplacing(original, moved)) {
        const QString error = QString::fromLocal8Bit(std::strerror(errno));
        info.remove();
        return fail(error);
    }
    if (trashedPath) {
        *trashedPath = moved;
    }
    return true;
}

QString Trash::numberedName(const QString &fileName, int n)
{
    if (n <= 0) {
        return fileName;
    }
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral("-%1").arg(n, 4, 10, QLatin1Char('0'));
    // ".profile" has no extension: the number goes at the end.
    if (dot <= 0) {
        return fileName + number;
    }
    return fileName.left(dot) + number + fileName.mid(dot);
}

bool Trash::keepCopy(const QString &source, const QString &originalPath, QString *reason, QString *trashedPath)
{
    auto fail = [&](const QString &why) {
        qCWarning(lcTrash) << "could not keep a copy in the Trash:" << originalPath << why;
        if (reason) {
            *reason = why;
        }
        return false;
    };
    QFile in;
    QString openError;
    if (!RegularFileReader::open(source, in, &openError)) {
        return fail(openError);
    }
    const QString trash = homeTrashPath();
    if (!makeTrashFolders(trash)) {
        return fail(text("the Trash folder %1 can't be made").arg(trash));
    }
    const QString fileName = QFileInfo(originalPath).fileName();
    QFile info;
    QString name;
    QString why;
    if (!takeTrashName(trash, fileName, info, &name, &why)) {
        return fail(why);
    }
    const bool infoWritten = writeTrashInfo(info, originalPath);
    const QString infoError = info.errorString();
    info.close();
    const QString copy = trash + QStringLiteral("/files/") + name;
    QString writeError;
    const bool copied = infoWritten
        && SaveFileWriter::write(copy, SaveFileWriter::copying(in), &writeError, in.permissions());
    if (!copied) {
        info.remove();
        return fail(infoWritten ? writeError : infoError);
    }
    if (trashedPath) {
        *trashedPath = copy;
    }
    return true;
}
