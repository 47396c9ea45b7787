#pragma once

#include <QList>
#include <QString>

// The text of a document at one moment, held as a list of implicitly shared pieces: copying one
// costs a few reference counts whatever the text's size, and any thread may read it while the
// document goes on changing (TextStorageMirror hands them out). Joined into one string only where
// the whole text is needed, on the thread that needs it.
class TextSnapshot
{
public:
    TextSnapshot() = default;
    // A snapshot of one string (no copy is made).
    TextSnapshot(QString text); // NOLINT(google-explicit-constructor): a string is a snapshot of itself
    TextSnapshot(QList<QString> pieces, qsizetype size);

    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    const QList<QString> &pieces() const { return m_pieces; }
    // The whole text in one string; for a snapshot of one piece that piece itself.
    QString toString() const;

private:
    QList<QString> m_pieces;
    qsizetype m_size = 0;
};
