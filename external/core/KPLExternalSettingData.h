#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The folder directly inside every external folder that holds its settings file ("setting.json")
// and, beside it, the publish and image-upload records of the folder's documents.
inline const QString kKPLExternalMetaDataFolderName = QStringLiteral(".VornMetaData");

// `newlinesToBR`: how a single newline inside a paragraph renders.
enum KPLNewlinesToBRMode : quint64 {
    KPLNewlinesToBRModeSameAsPreferences = 0,
    KPLNewlinesToBRModeEnable = 1,
    KPLNewlinesToBRModeDisable = 2,
};

// `folderType`: where a document's media folder lies.
enum KPLMediaFolderType : quint64 {
    KPLMediaFolderTypeRelative = 10, // beside the document
    KPLMediaFolderTypeAbsolute = 11, // at the top of the added folder
};

// The settings of one added folder, kept in "<folder>/.VornMetaData/setting.json": display name,
// media folder, extension of new documents, newline mode, media folder type, a stored sort order
// and the upload of inserted images. Read once when made; `fetchNewlerData` reads the file again.
//
// The media folder name and the extension come from a file inside a folder anyone may have
// written, and become parts of paths: a media folder name is accepted only as one plain name
// (empty allowed) and an extension only as "." followed by letters, digits, "_", "+" or "-";
// anything else reads (and is set) as "media" or ".md".
//
// Main thread only.
class KPLExternalSettingData
{
public:
    // The settings of the folder: defaults, then the file, then "media" when no media folder is
    // set.
    explicit KPLExternalSettingData(const QUrl &externalFolderURL);

    QUrl externalFolderURL() const { return m_externalFolderURL; }
    // "<folder>/.VornMetaData/setting.json".
    QString filePath() const { return m_filePath; }

    // Optional texts: the getters answer an empty text when unset.
    QString name() const { return m_name.value_or(QString()); }
    bool isNameSet() const { return m_name.has_value(); }
    void setName(const std::optional<QString> &name) { m_name = name; }
    QString mediaFloder() const { return m_mediaFloder.value_or(QString()); }
    bool isMediaFloderSet() const { return m_mediaFloder.has_value(); }
    void setMediaFloder(const std::optional<QString> &mediaFloder);
    QString fileExtension() const { return m_fileExtension.value_or(QString()); }
    bool isFileExtensionSet() const { return m_fileExtension.has_value(); }
    void setFileExtension(const std::optional<QString> &fileExtension);
    QString autoUploadInsertedImageKey() const { return m_autoUploadInsertedImageKey.value_or(QString()); }
    bool isAutoUploadInsertedImageKeySet() const { return m_autoUploadInsertedImageKey.has_value(); }
    void setAutoUploadInsertedImageKey(const std::optional<QString> &key) { m_autoUploadInsertedImageKey = key; }

    quint64 newlinesToBR() const { return m_newlinesToBR; }
    void setNewlinesToBR(quint64 mode) { m_newlinesToBR = mode; }
    qint64 folderType() const { return qint64(m_folderType); }
    void setFolderType(quint64 type) { m_folderType = type; }
    quint64 orderBy() const { return m_orderBy; }
    void setOrderBy(quint64 order) { m_orderBy = order; }
    bool autoUploadInsertedImage() const { return m_autoUploadInsertedImage; }
    void setAutoUploadInsertedImage(bool on) { m_autoUploadInsertedImage = on; }

    // Reads the file into the properties. A missing, unreadable or damaged file (or one whose top
    // level is not an object) changes nothing; otherwise every property takes its member, and a
    // missing member unsets a text, gives 0 or false. Last, an unset name becomes the folder's
    // name without its extension.
    void fetchNewlerData();
    // Writes the file (pretty-printed JSON, atomically), making the hidden folder when it is
    // missing. False when nothing was written: the folder is gone, a plain file stands where the
    // hidden folder belongs (it is left alone), or the write failed.
    bool saveData();

    // The checks applied to values read or set.
    static bool isAcceptableMediaFloder(const QString &name);
    static bool isAcceptableFileExtension(const QString &extension);

private:
    QString defaultName() const;

    QUrl m_externalFolderURL;
    QString m_filePath;
    std::optional<QString> m_name;
    std::optional<QString> m_mediaFloder;
    std::optional<QString> m_fileExtension;
    std::optional<QString> m_autoUploadInsertedImageKey;
    quint64 m_newlinesToBR = KPLNewlinesToBRModeSameAsPreferences;
    quint64 m_folderType = KPLMediaFolderTypeRelative;
    quint64 m_orderBy = 0;
    bool m_autoUploadInsertedImage = false;
};
