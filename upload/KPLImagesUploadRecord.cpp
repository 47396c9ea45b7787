#include "upload/KPLImagesUploadRecord.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDocument.h"
#include "external/core/KPLExternalSettingData.h"
#include "core/StringExt.h"
#include "platform/Archive.h"

#include <QDir>
#include <QFileInfo>

bool KPLImagesUploadRecord::documentKeyAndFolder(KPLDocument *doc, AppDelegate *app, QString *key, QString *folder)
{
    if (!doc || doc->fileURL().isEmpty()) {
        return false;
    }
    const QString file = doc->fileURL().toLocalFile();
    QString documentKey;
    QString recordFolder;
    if (doc->isLibraryDocument()) {
        documentKey = QStringLiteral("main-%1").arg(doc->libraryDocumentUUID());
    } else if (doc->isExternalInnerDocument() && doc->externalCateroryItem()) {
        QString root = doc->externalCateroryItem()->fullPath();
        while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) {
            root.chop(1);
        }
        if (!root.isEmpty() && file.startsWith(root + QLatin1Char('/'))) {
            documentKey = file.mid(root.size());
            recordFolder = root + QLatin1Char('/') + kKPLExternalMetaDataFolderName;
        }
    }
    if (documentKey.isEmpty()) {
        documentKey = file;
    }
    if (recordFolder.isEmpty()) {
        const AppOwners owners = AppOwners::of(app);
        recordFolder = owners.isEmpty() ? QString() : owners.libraries->libraryModeMetaDataURLByLibURL(QUrl()).toLocalFile();

    }
    if (recordFolder.isEmpty()) {
        return false;
    }
    *key = documentKey;
    *folder = recordFolder;
    return true;
}

QString KPLImagesUploadRecord::recordPath(KPLDocument *doc, AppDelegate *app)
{
    QString key;
    QString folder;
    if (!documentKeyAndFolder(doc, app, &key, &folder) || !QDir().mkpath(folder)) {
        return QString();
    }
    return QDir(folder).filePath(QStringLiteral("ImgUpload-%1.data").arg(StringExt::MD5Hash(key)));
}

QVariantMap KPLImagesUploadRecord::read(const QString &path, QString *error)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        return {};
    }
    QString why;
    const std::optional<QByteArray> bytes = Archive::readFile(path, &why);
    std::optional<QVariant> root = bytes ? Archive::propertyList(*bytes, &why) : std::nullopt;
    if (root && root->metaType().id() != QMetaType::QVariantMap) {
        root.reset();
        why = QStringLiteral("its root is not a dictionary");
    }
    if (!root) {
        if (error) {
            *error = QStringLiteral("The upload record %1 can't be read: %2").arg(path, why);
        }
        return {};
    }
    return root->toMap();
}

bool KPLImagesUploadRecord::write(const QString &path, const QVariantMap &record, QString *error)
{
    if (path.isEmpty()) {
        if (error) {
            *error = QStringLiteral("The document has no place for its upload record (it has no file, or there is no library).");
        }
        return false;
    }
    QString why;
    const QByteArray bytes = Archive::propertyListData(record, &why);
    if (bytes.isEmpty() || !Archive::writeOwnFile(path, bytes, &why)) {
        if (error) {
            *error = QStringLiteral("The upload record %1 can't be written: %2").arg(path, why);
        }
        return false;
    }
    return true;
}
