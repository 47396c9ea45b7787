#pragma once

#include <QList>

#include <functional>

class KPLDocument;
class KPLDocumentControllerInterface;

// The question asked before text that is in no file would go with a tab, a window or the
// program: for an untitled document with text and for a document whose file was deleted (see
// KPLDocument::wouldLoseTextOnClose). Main thread only.
class KPLUnsavedTextQuestion
{
public:
    // The buttons, in order.
    enum Answer { Save = 0, DontSave = 1, Cancel = 2 };

    // Asks about each of `documents` that would lose text, one after the other: "Save..." saves
    // it (KPLDocument::saveBeforeClosing), "Don't Save" lets its edits go, "Cancel" (or closing the
    // alert) stops. `proceed` runs once every document was saved or let go; never after a Cancel
    // or a save that did not happen (a cancelled save panel, a failed write). Documents deleted
    // meanwhile are skipped.
    // A document whose edits wait for an answer to the outside-change question is asked that
    // question again instead (KPLDocument::answerOutsideChangeBeforeClosing).
    static void resolve(const QList<KPLDocument *> &documents, std::function<void()> proceed);
    // Before the files of `documents` are deleted for good: asks about each one with unsaved
    // edits the same way ("Save..." saves through Save As, to a file of the user's choice).
    // `proceed` runs once each was saved or let go; never after a Cancel.
    static void resolveBeforeDeleting(const QList<KPLDocument *> &documents, std::function<void()> proceed);
    // Whether any of `documents` would lose text.
    static bool anyWouldLoseText(const QList<KPLDocument *> &documents);
    // The open documents of `controller` (none without one).
    static QList<KPLDocument *> openDocuments(KPLDocumentControllerInterface *controller);
};
