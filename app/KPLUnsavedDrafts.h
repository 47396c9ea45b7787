#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class KPLDocument;
class KPLDocumentControllerInterface;

// Text that is in no file when the program ends without being able to ask (SIGTERM, the end of
// the desktop session), or whose save failed as it ended (a full disk): kept as drafts in a folder
// of the data folder and opened again, as untitled documents with their edits, at the next start.
// Quitting from the menu asks about untitled documents and deleted files instead
// (KPLUnsavedTextQuestion). Main thread only.
class KPLUnsavedDrafts
{
public:
    // Writes one draft file into `folder` (made when needed) for each of `documents` that would
    // lose text (KPLDocument::wouldLoseTextOnClose) or still has edits its file does not hold (a
    // save that failed), named after the document. The number kept;
    // a draft that can't be written is reported on standard error and the others still are.
    static int keep(const QList<KPLDocument *> &documents, const QString &folder);
    // Opens each draft of `folder` as a new untitled document with unsaved edits through
    // `documents` (shown), oldest first, and removes a draft file once its text is in a document.
    // The number opened.
    static int reopen(KPLDocumentControllerInterface *documents, const QString &folder);
    // The drafts' folder inside the program's data folder (`supportFolder`); empty without one.
    static QString folderIn(const QUrl &supportFolder);
};
