#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

// The publish script of a site: "publish-sh-<id>.data" in the main library's metadata folder, a
// keyed archive of {"sh": script text, "beforeAction": 1 run only, 2 build first, 3 clear and
// rebuild first, "isShow": open the site's address after the script}.
namespace KPLPublishScriptFile {

inline const QString kScriptKey = QStringLiteral("sh");
inline const QString kBeforeActionKey = QStringLiteral("beforeAction");
inline const QString kIsShowKey = QStringLiteral("isShow");

// The file of the site `uuid` in `metadataFolder`.
QString pathWithUUID(const QString &metadataFolder, qint64 uuid);
// The settings stored in the file; nothing when it is missing or no keyed archive of a record.
std::optional<QVariantMap> read(const QString &path);
// Writes the settings atomically; false with `error` set when that failed.
bool write(const QString &path, const QVariantMap &settings, QString *error = nullptr);

} // namespace KPLPublishScriptFile
