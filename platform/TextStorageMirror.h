#pragma once

#include "platform/TextSnapshot.h"

#include <QList>
#include <QObject>
#include <QString>

class QTextDocument;

// A copy of a text storage's raw text (QTextDocument::toRawText: paragraphs joined by U+2029,
// attachment and non-breaking characters kept), kept up to date as the storage changes and held in
// pieces of some thousand characters. Each change rewrites only the pieces it touches, so that a
// snapshot of the whole text (for a worker: a word count, a page build) costs nothing on the main
// thread, however long the text, and an edit after a snapshot copies one piece at most.
//
// One mirror per storage, made by `of` on first use (reading the text once) and ending with the
// storage. A storage tells where it changed only while it has a layout (while a view shows it):
// changes it makes without one are caught up with by reading the text again at the next snapshot.
// Main thread, like the storage; snapshots go anywhere.
class TextStorageMirror : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype kPieceSize = 16 * 1024;

    // The mirror of `storage`, made now when it has none.
    static TextStorageMirror *of(QTextDocument *storage);

    // The storage's text as it is now.
    TextSnapshot snapshot();
    // How often the whole text was read: once when the mirror was made, and again only when a
    // change could not be followed piece by piece.
    int wholeReads() const { return m_wholeReads; }

private:
    explicit TextStorageMirror(QTextDocument *storage);
    void storageChanged(int from, int removed, int added);
    void replace(qsizetype from, qsizetype removed, const QString &text);
    void readAll();
    qsizetype storageLength() const;

    QTextDocument *m_storage;
    QList<QString> m_pieces; // never empty: an empty text is one empty piece
    qsizetype m_size = 0;
    bool m_followed = false; // the storage told where it changed since it last said it changed
    bool m_behind = false;   // a change was not followed: the text is read whole at the next snapshot
    int m_wholeReads = 0;
};
