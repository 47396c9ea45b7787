#pragma once

#include <QString>
#include <QUrl>

// The folder directly inside every external folder that holds its settings file ("setting.json")
// and, beside it, the publish and image-upload records of the folder's documents.
inline const QString kKPLExternalMetaDataFolderName = QStringLiteral(".VornMetaData");

// The settings of one external folder, as its settings file holds them.
class KPLExternalSettingDataInterface
{
public:
    virtual ~KPLExternalSettingDataInterface() = default;
    // 1: a newline inside a paragraph becomes a line break; 2: it does not; anything else: the
    // global setting decides.
    virtual quint64 newlinesToBR() const = 0;
    // The name of the image folder ("media" by default).
    virtual QString mediaFloder() const = 0;
    // 10: images are placed relative to the document's folder; 11: relative to the external folder.
    virtual qint64 folderType() const = 0;
    virtual QUrl externalFolderURL() const = 0;
    virtual bool autoUploadInsertedImage() const = 0;
    // The `itemKey` of the image account pasted images are uploaded to.
    virtual QString autoUploadInsertedImageKey() const = 0;
    // The name the user gave the folder; empty when none.
    virtual QString name() const { return {}; }
};
