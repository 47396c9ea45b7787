#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <functional>

class KPLDocument;

// Puts a new media file of a document into its media folder without ever replacing a file: the
// same bytes already under the name (or under one of its numbered names) are reused, other bytes
// get the first free numbered name ("pic.png", "pic-1.png", "pic-2.png", ...). The file appears
// complete or not at all. Used wherever downloaded or inserted media are stored.
class KPLMediaFilePlacement
{
public:
    struct Result {
        bool ok = false;
        bool reused = false;  // a file with these bytes was there already
        QString fileName;     // the name inside the media folder
        QString filePath;     // its absolute path
        QString error;        // why nothing was stored
    };

    // Where a document's new media files go. `folder` is the part of a link before the file
    // name; links of a folder set to "absolute" start with "/" (relative to the top of the
    // external folder).
    struct Location {
        QString baseFolder;  // absolute; empty: the document can't store media
        QString folder;      // "media/<id>", the external folder's media folder name, or ""
        QString root;        // the folder the media must stay in
        bool leadingSlash = false;

        bool canStore() const { return !baseFolder.isEmpty(); }
        // The absolute folder the files go into.
        QString mediaFolderPath() const;
        // The path a link holds for a file of that name placed in the media folder.
        QString relativePath(const QString &fileName) const;
    };

    // The rule, from what a document says of itself: a library article (id 1 or more) stores into
    // <docs>/media/<id>; an external document with folder type 10 into the media folder beside
    // it, with type 11 into the one at the top of its external folder; any other document
    // nowhere.
    struct DocumentFacts {
        bool isLibrary = false;
        qint64 libraryDocumentId = 0;
        QString libraryDocsFolder;
        bool isExternal = false;
        int folderType = 0;
        QString mediaFolderName;
        QString documentFolder;
        QString externalFolder;
    };
    static Location locationFor(const DocumentFacts &facts);
    // The same, asking the document (main thread).
    static Location locationForDocument(KPLDocument *document);

    // A relative path as a link target: percent-encoded as UTF-8, "/" kept.
    static QString linkTarget(const QString &relativePath);

    // Stores `data` as `fileName` (a plain name, see safeFileBaseName) in `mediaFolder`, which is
    // created when missing. The folder's canonical path must lie inside the canonical `root` (or be
    // it); otherwise nothing is stored.
    static Result placeData(const QByteArray &data, const QString &fileName, const QString &mediaFolder,
                            const QString &root);

    // The same for a copy of the file at `sourcePath` (read as it is copied, never whole).
    static Result placeFile(const QString &sourcePath, const QString &fileName, const QString &mediaFolder,
                            const QString &root);

    // A file base name from the last segment of `url`'s path: percent-decoded, cut at the last "/"
    // or "\", without its extension, letters, digits, "-", "_" and "." only, no leading dot, at most
    // 100 characters. Empty when nothing is left.
    static QString safeFileBaseName(const QUrl &url);

    // The usual extension of an image's bytes: "png", "jpg", "gif", "webp", "svg" or "bmp"; empty
    // for bytes that are none of these.
    static QString imageExtensionForData(const QByteArray &data);

    // Whether `path` (existing or not) stays inside `root` once both are made canonical.
    static bool isInsideFolder(const QString &path, const QString &root);

    // Numbered names are tried up to this count before giving up.
    static constexpr int kMaxNumberedNames = 10000;
    static constexpr int kMaxBaseNameLength = 100;
};
