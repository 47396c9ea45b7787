#pragma once

#include "librarydb/KPLDBArticle.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

class KPLDBManager;

// Turns Markdown and text files, or whole folders of them, into articles of one library. Each file
// becomes `docs/<id>.md` with a row (filed in the target category); a file of a chosen folder also
// brings the local images its links and HTML pictures name into `docs/media/<id>/`, and its links
// are rewritten to them. Per file, images are copied first, then the text written, then row and
// category stored in one transaction; a failure before that removes what this file's import made,
// so nothing is half imported. Sources are only read.
class KPLLibraryDocumentImport
{
public:
    // The files made (id and source path, in order) and a line per file that could not be taken.
    struct Outcome {
        QList<std::pair<qint64, QString>> imported;
        QStringList failures;
    };

    KPLLibraryDocumentImport(KPLDBManager &db, const QString &libraryFolder);

    // Imports the chosen paths in order: a folder with every Markdown or text file below it
    // (hidden items left out; largest file number first) and their images; a file as it is, its
    // image links untouched. Links that lead out of a chosen folder are not followed: each is a
    // line of `failures`. `catUUID` 0 files nothing.
    Outcome importPaths(const QStringList &paths, qint64 catUUID);

    // Imports one file into `catUUID` (0: none); anything but a regular file is refused without
    // waiting on it. With `imageRoot` set, the images its links name
    // are copied when they lie inside that folder. True with the new id, else false with why.
    bool doImportToLibraryByURL(const QString &path, qint64 catUUID, const QString &imageRoot, qint64 *uuid,
                                QString *error);

    // The text up to its first blank (all of it without one).
    static QString fetchRealImgPath(const QString &text);

    // Where the target lies in the text between an image link's parentheses, as start and length:
    // written in angle brackets ("<img/red circle.png>", after blanks, before a title or the end),
    // what they enclose, as the Markdown engine takes it; otherwise fetchRealImgPath's part.
    static std::pair<qsizetype, qsizetype> imageLinkTargetRange(const QString &inside);

    // The text with the target of every image link "![..](target)" and the src of every HTML
    // picture "<img src=...>" outside code that names a local image or media file replaced by its
    // copy "media/<id>/<name>" in the library; a link title after the blank and the attribute's
    // quotes stay. Web links, links to nothing, and links to files outside `imageRoot` or that are
    // not images or media stay as written. A second image of the same name gets a numbered name; one
    // source linked twice is copied once. The copies made are added to `placed`.
    QString makeLibraryStyleImagesURLsWithString(const QString &text, qint64 docUUID, const QString &docFolder,
                                                 const QString &imageRoot, QStringList *placed);

    // Every Markdown or text file ("md", "markdown", "txt" in any letter case) below `folder` that
    // is a regular file (a FIFO or device of such a name is left out), hidden files and folders
    // left out, largest file-system file number first, each by its resolved path and once. Links
    // are followed only as far as they stay inside the folder's resolved path: a link that leads
    // out of it (a folder or a file) is not taken and its path is added to `leftOut`.
    static QStringList markdownFilesInFolder(const QString &folder, QStringList *leftOut = nullptr);

    // A new article's record: state 1, sort equal to the id, all three dates `nowSeconds`.
    static KPLDBArticle newArticle(qint64 uuid, qint64 nowSeconds);

    // Writes a file that must not exist yet, complete and synced to disk; a failed write removes
    // what was written. False with why.
    static bool writeNewFile(const QString &path, const QByteArray &bytes, QString *error);
    // Writes `bytes` as the file of a new document `<library>/docs/<id>.md` under an id drawn by
    // `mint` (DocumentId::mint of the library when empty). The file is created only when no file
    // or link of that name is there; when one is (another process drew the same id), the next id
    // is drawn, so nobody's file is ever replaced. True with the id, else false with why.
    static bool writeNewDocumentFile(const QString &libraryFolder, const QByteArray &bytes, qint64 *uuid,
                                     QString *error, const std::function<qint64()> &mint = {});

private:
    KPLDBManager &m_db;
    QString m_libraryFolder;
    QString m_docsFolder;
};
