#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class KPLDBArticle;

// Copies the images of one library document next to an exported copy of its text, so that the
// relative links of the copy keep working: the document's own folder `docs/media/<id>` (one
// level, files and folders alike) and the images it borrows from other documents (`otherMedia`,
// paths relative to `docs`).
//
// Nothing is read from outside the library's `docs` folder and nothing is written outside the
// destination folder: both ends are checked on canonical paths, so neither `..` nor a symbolic
// link leads out. A file that exists at the destination is never overwritten.
class MediaExport
{
public:
    struct Result {
        // Paths relative to the destination folder, in the order they were copied.
        QStringList copied;
        // What could not be copied: "<relative path>: <reason>" each.
        QStringList failed;
        // How many of those failed at the destination (a folder or file that could not be
        // written there, as on a full disk), not because of where they lead.
        int unwritten = 0;
        bool ok() const { return failed.isEmpty(); }
    };

    // `docsPath`: the library's docs folder; `destinationPath`: the export's folder.
    static Result exportDocumentMedia(qint64 uuid, const QStringList &otherMedia, const QString &docsPath,
                                      const QString &destinationPath);
    // The same for the article `art` of the library whose docs folder is `docsURL`, into
    // `saveURL`; a missing folder fails the whole export.
    static Result exportArticleMedia(const KPLDBArticle &art, const QUrl &docsURL, const QUrl &saveURL);
};
