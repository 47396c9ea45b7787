#pragma once

#include <QString>
#include <QVariantMap>

class AppDelegate;
class KPLDocument;

// Where a document's image upload record lives and how it is read and written. The record says,
// per image account (by its service hash), which local image sources of the document were
// uploaded to which address: {"selectedItem": <hash of the account last uploaded to>, <hash>:
// [{"localURL", "remoteURL"}, ...], ...}. It is a property list archive named
// "ImgUpload-<MD5 of the document key>.data":
// - a library document: key "main-<id>", in the main library's "metadata" folder;
// - a document inside an external folder: its path inside that folder (starting with "/"), in
//   the folder's ".VornMetaData";
// - any other document with a file: its path, in the main library's "metadata" folder.
// A document without a file has no record.
class KPLImagesUploadRecord
{
public:
    static constexpr const char *kSelectedItemKey = "selectedItem";
    static constexpr const char *kLocalURLKey = "localURL";
    static constexpr const char *kRemoteURLKey = "remoteURL";

    // The document key and record folder; false when the document has no record.
    static bool documentKeyAndFolder(KPLDocument *doc, AppDelegate *app, QString *key, QString *folder);
    // The record file's path (its folder made when missing); empty when there is none.
    static QString recordPath(KPLDocument *doc, AppDelegate *app);

    // The record in the file; empty when it is missing or can't be read (`error` says why for a
    // file that exists).
    static QVariantMap read(const QString &path, QString *error = nullptr);
    // Replaces the file with the record, at once; false with `error` set when it could not be
    // written.
    static bool write(const QString &path, const QVariantMap &record, QString *error = nullptr);
};
