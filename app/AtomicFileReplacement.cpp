#include "AtomicFileReplacement.h"

#include "core/LocalizedStrings.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

constexpr qint64 kCopyChunk = 1 << 20;

bool failWith(QString *error, const QString &target, const QString &reason)
{
    if (error) {
        *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be saved: %2")).arg(target, reason);
    }
    return false;
}

// A folder, or a link to one, can't be replaced by a file.
bool isFolder(const QString &target)
{
    return QFileInfo(target).isDir();
}

} // namespace

bool AtomicFileReplacement::writeData(const QByteArray &data, const QString &target, QString *error)
{
    if (target.isEmpty()) {
        return failWith(error, target, KPLLocalizedString(QStringLiteral("no file name")));
    }
    if (isFolder(target)) {
        return failWith(error, target, KPLLocalizedString(QStringLiteral("a folder of that name is in the way")));
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        return failWith(error, target, out.errorString());
    }
    if (out.write(data) != data.size()) {
        const QString reason = out.errorString();
        out.cancelWriting();
        return failWith(error, target, reason);
    }
    if (!out.commit()) {
        return failWith(error, target, out.errorString());
    }
    return true;
}

bool AtomicFileReplacement::copyFile(const QString &source, const QString &target, QString *error)
{
    if (target.isEmpty()) {
        return failWith(error, target, KPLLocalizedString(QStringLiteral("no file name")));
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        return failWith(error, target, in.errorString());
    }
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    if (targetInfo.exists() && sourceInfo.canonicalFilePath() == targetInfo.canonicalFilePath()) {
        return true;
    }
    if (isFolder(target)) {
        return failWith(error, target, KPLLocalizedString(QStringLiteral("a folder of that name is in the way")));
    }
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        return failWith(error, target, out.errorString());
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kCopyChunk);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            const QString reason = in.errorString();
            out.cancelWriting();
            return failWith(error, target, reason);
        }
        if (out.write(chunk) != chunk.size()) {
            const QString reason = out.errorString();
            out.cancelWriting();
            return failWith(error, target, reason);
        }
    }
    if (!out.commit()) {
        return failWith(error, target, out.errorString());
    }
    return true;
}
