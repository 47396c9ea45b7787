#include "platform/Trash.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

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
