#include "app/StateArchiveFile.h"

#include <QFile>
#include <QFileInfo>

namespace StateArchiveFile {

std::optional<QVariant> read(const QString &path, Archive::Kind kind)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return std::nullopt;
    }
    QString error;
    std::optional<QVariant> root;
    if (const std::optional<QByteArray> bytes = Archive::readFile(path, &error)) {
        root = kind == Archive::Kind::Keyed ? Archive::keyedRootObject(*bytes, &error)
                                            : Archive::plainRootObject(*bytes, &error);
    }
    if (!root) {
        const QString aside = path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (!QFile::rename(path, aside)) {
            qWarning("The state file %s can't be read (%s) nor moved aside", qPrintable(path), qPrintable(error));
        } else {
            qWarning("The state file %s can't be read (%s); it was moved to %s", qPrintable(path), qPrintable(error),
                     qPrintable(aside));
        }
    }
    return root;
}

bool write(const QString &path, const QVariant &root, Archive::Kind kind)
{
    QString error;
    const QByteArray data = kind == Archive::Kind::Keyed ? Archive::keyedDataWithRootObject(root, &error)
                                                         : Archive::plainDataWithRootObject(root, &error);
    if (path.isEmpty() || data.isEmpty() || !Archive::writeFile(path, data, &error)) {
        qWarning("The state file %s is not saved: %s", qPrintable(path),
                 qPrintable(path.isEmpty() ? QStringLiteral("no Application Support folder") : error));
        return false;
    }
    return true;
}

} // namespace StateArchiveFile
