#include "platform/Trash.h"

#include "platform/RegularFileReader.h"
#include "platform/SaveFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcTrash, "vorn.platform.trash")

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("Trash", source);
}

// True when `moved` is an entry of a trash's files/ folder: the home trash, or a volume's
// .Trash-<uid> or .Trash/<uid>.
bool isInTrashFiles(const QString &moved)
{
    if (!QDir::isAbsolutePath(moved)) {
        return false;
    }
    const QFileInfo entry(QDir::cleanPath(moved));
    const QDir files = entry.absoluteDir();
    if (files.dirName() != QLatin1String("files")) {
        return false;
    }
    const QString trash = QFileInfo(files.absolutePath()).absolutePath();
    if (trash == Trash::homeTrashPath()) {
        return true;
    }
    const QString name = QFileInfo(trash).fileName();
    const QString parent = QFileInfo(QFileInfo(trash).absolutePath()).fileName();
    return name.startsWith(QLatin1String(".Trash-")) || parent == QLatin1String(".Trash");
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
    // Qt answers true after moving the item into ./files/ when the home trash can't be made, so
    // the trash folders are made first and only a place inside a trash counts.
    const QString trash = homeTrashPath();
    if (!QDir().mkpath(trash + QStringLiteral("/files")) || !QDir().mkpath(trash + QStringLiteral("/info"))
        || !QFileInfo(trash + QStringLiteral("/files")).isDir()) {
        return fail(text("the Trash folder %1 can't be made").arg(trash));
    }
    QFile file(path);
    if (!file.moveToTrash()) {
        return fail(file.errorString());
    }
    const QString moved = file.fileName();
    if (!isInTrashFiles(moved)) {
        // Put it back where it was.
        if (QDir::cleanPath(QFileInfo(moved).absoluteFilePath()) != QDir::cleanPath(source.absoluteFilePath())) {
            QFile::rename(moved, source.absoluteFilePath());
        }
        return fail(text("the Trash could not take %1").arg(path));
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
    const QString files = trash + QStringLiteral("/files");
    const QString infos = trash + QStringLiteral("/info");
    if (!QDir().mkpath(files) || !QDir().mkpath(infos) || !QFileInfo(files).isDir() || !QFileInfo(infos).isDir()) {
        return fail(text("the Trash folder %1 can't be made").arg(trash));
    }
    // The name is taken by making its info file, which no other program can make at once.
    const QString fileName = QFileInfo(originalPath).fileName();
    QFile info;
    QString name;
    for (int n = 0;; ++n) {
        if (n > 9999) {
            return fail(text("the Trash has no free name for %1").arg(fileName));
        }
        name = numberedName(fileName, n);
        if (QFileInfo::exists(files + QLatin1Char('/') + name) || QFileInfo(files + QLatin1Char('/') + name).isSymLink()) {
            continue;
        }
        info.setFileName(infos + QLatin1Char('/') + name + QStringLiteral(".trashinfo"));
        if (info.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            break;
        }
        if (!info.exists()) {
            return fail(info.errorString());
        }
    }
    const QByteArray infoText = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(QFileInfo(originalPath).absoluteFilePath(), "/")
        + "\nDeletionDate=" + QDateTime::currentDateTime().toString(Qt::ISODate).left(19).toUtf8() + "\n";
    const bool infoWritten = info.write(infoText) == infoText.size() && info.flush();
    info.close();
    const QString copy = files + QLatin1Char('/') + name;
    QString writeError;
    const bool copied = infoWritten
        && SaveFileWriter::write(copy, SaveFileWriter::copying(in), &writeError, in.permissions());
    if (!copied) {
        info.remove();
        return fail(infoWritten ? writeError : info.errorString());
    }
    if (trashedPath) {
        *trashedPath = copy;
    }
    return true;
}
