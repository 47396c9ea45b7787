#include "librarydb/OtherMedia.h"

#include "librarydb/SqlConnection.h"

#include "core/StringExt.h"
#include "platform/Archive.h"

namespace OtherMedia {

QString encode(const QStringList &paths)
{
    if (paths.isEmpty()) {
        return QStringLiteral("");
    }
    QString error;
    const QByteArray archive = Archive::plainDataWithRootObject(QVariant(paths), &error);
    if (archive.isEmpty()) {
        qCWarning(lcLibraryDb, "cannot archive the media list: %s", qPrintable(error));
        return QStringLiteral("");
    }
    return StringExt::base64EncodedWith64CharacterLines(archive);
}

QStringList decode(const QString &stored)
{
    if (stored.trimmed().isEmpty()) {
        return {};
    }
    // Line breaks are not Base64 characters and are skipped.
    const QByteArray archive = QByteArray::fromBase64(stored.toLatin1());
    QString error;
    const std::optional<QVariant> root = Archive::plainRootObject(archive, &error);
    if (!root) {
        qCWarning(lcLibraryDb, "unreadable media list: %s", qPrintable(error));
        return {};
    }
    return root->toStringList();
}

} // namespace OtherMedia
