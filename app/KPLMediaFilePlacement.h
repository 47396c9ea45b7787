#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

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

    // Stores `data` as `fileName` (a plain name, see safeFileBaseName) in `mediaFolder`, which is
    // created when missing. The folder's canonical path must lie inside the canonical `root` (or be
    // it); otherwise nothing is stored.
    static Result placeData(const QByteArray &data, const QString &fileName, const QString &mediaFolder,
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
