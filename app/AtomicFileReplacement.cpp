#include "app/AtomicFileReplacement.h"

#include "core/LocalizedStrings.h"
#include "platform/SaveFileWriter.h"

#include <QFile>
#include <QFileInfo>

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
    QString reason;
    if (!SaveFileWriter::write(target, data, &reason)) {
        return failWith(error, target, reason);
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
    QString readError;
    QString reason;
    const bool copied = SaveFileWriter::write(
        target,
        [&in, &readError](QIODevice &out) {
            while (!in.atEnd()) {
                const QByteArray chunk = in.read(kCopyChunk);
                if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
                    readError = in.errorString();
                    return false;
                }
                if (out.write(chunk) != chunk.size()) {
                    return false;
                }
            }
            return true;
        },
        &reason);
    if (!copied) {
        return failWith(error, target, readError.isEmpty() ? reason : readError);
    }
    return true;
}
