/*
 * Finds, reads and writes the keyed archive of one site's publish script, where an empty folder
 * gives an empty path that `read` answers with no settings and `write` with an error.
 */
#include "site/KPLPublishScriptFile.h"

#include "platform/Archive.h"

#include <QDir>

namespace KPLPublishScriptFile {

QString pathWithUUID(const QString &metadataFolder, qint64 uuid)
{
    // QDir takes an empty path as the working directory, so without this check the script would
    // land there.
    if (metadataFolder.isEmpty()) {
        return {};
    }
    return QDir(metadataFolder).filePath(QStringLiteral("publish-sh-%1.data").arg(uuid));
}

std::optional<QVariantMap> read(const QString &path)
{
    if (path.isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QByteArray> bytes = Archive::readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    const std::optional<QVariant> root = Archive::keyedRootObject(*bytes);
    if (!root || root->typeId() != QMetaType::QVariantMap) {
        return std::nullopt;
    }
    return root->toMap();
}

bool write(const QString &path, const QVariantMap &settings, QString *error)
{
    if (path.isEmpty()) {
        if (error) {
            *error = QStringLiteral("There is no library to keep the publish script in.");
        }
        return false;
    }
    const QByteArray data = Archive::keyedDataWithRootObject(settings, error);
    // Empty bytes count as a failed encoding, and the file is then left untouched.
    return !data.isEmpty() && Archive::writeOwnFile(path, data, error);
}

} // namespace KPLPublishScriptFile
