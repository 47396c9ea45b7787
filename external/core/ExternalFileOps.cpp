#include "external/core/ExternalFileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isPlainName(const QString &part)
{
    return !part.isEmpty() && part != QLatin1String(".") && part != QLatin1String("..")
           && !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
}

} // namespace

bool ExternalFileOps::isAcceptableName(const QString &name, bool allowNested)
{
    if (!allowNested) {
        return isPlainName(name);
    }
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) {
        return false;
    }
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return !parts.isEmpty() && std::all_of(parts.begin(), parts.end(), isPlainName);
}

bool ExternalFileOps::renameNoReplace(const QString &from, const QString &to, QString *error)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    int failure = errno;
    if (failure == EINVAL || failure == ENOSYS || failure == EOPNOTSUPP) {
        // A file system without the exclusive rename: a file is linked (which fails on a taken
        // name) and then unlinked; a folder can't be moved safely there.
        struct stat st;
        if (::lstat(source.constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            if (::link(source.constData(), target.constData()) == 0) {
                ::unlink(source.constData());
                return true;
            }
            failure = errno;
        }
    }
    if (error) {
        *error = QString::fromLocal8Bit(std::strerror(failure));
    }
    return false;
}

QString ExternalFileOps::uniqueDocumentPath(const QString &folder, const QString &name, const QString &defaultExtension)
{
    QString base = name;
    QString extension = defaultExtension;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0 && dot < name.size() - 1) {
        extension = name.mid(dot);
        base = name.left(dot);
    }
    QString path = folder + QLatin1Char('/') + base + extension;
    for (qint64 counter = 1; exists(path); ++counter) {
        // Joined, not formatted: a "%1" in a folder or typed name is text, not a placeholder.
        path = folder + QLatin1Char('/') + base + QLatin1Char('-') + QString::number(counter) + extension;
    }
    return path;
}

QString ExternalFileOps::uniqueFolderPath(const QString &folder, const QString &name)
{
    QString path = folder + QLatin1Char('/') + name;
    for (qint64 counter = 1; exists(path); ++counter) {
        path = folder + QLatin1Char('/') + name + QLatin1Char('-') + QString::number(counter);
    }
    return path;
}

bool ExternalFileOps::createNewFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        return false;
    }
    if (file.write(contents) != contents.size() || !file.flush()) {
        file.close();
        QFile::remove(path);
        return false;
    }
    return true;
}
