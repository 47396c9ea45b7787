#include "platform/TextStorageMirror.h"

#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

TextStorageMirror *TextStorageMirror::of(QTextDocument *storage)
{
    if (!storage) {
        return nullptr;
    }
    if (auto *mirror = storage->findChild<TextStorageMirror *>(QString(), Qt::FindDirectChildrenOnly)) {
        return mirror;
    }
    return new TextStorageMirror(storage);
}

TextStorageMirror::TextStorageMirror(QTextDocument *storage) : QObject(storage), m_storage(storage)
{
    readAll();
    // A storage tells where it changed only while it has a layout (a view shows it); that it
    // changed, it always tells, after the where. A change without a where is caught up with at the
    // next snapshot.
    connect(storage, &QTextDocument::contentsChange, this, &TextStorageMirror::storageChanged);
    connect(storage, &QTextDocument::contentsChanged, this, [this] {
        if (!m_followed) {
            m_behind = true;
        }
        m_followed = false;
    });
}

qsizetype TextStorageMirror::storageLength() const
{
    // The storage counts the separator after its last paragraph, which its raw text leaves out.
    return std::max(0, m_storage->characterCount() - 1);
}

void TextStorageMirror::readAll()
{
    ++m_wholeReads;
    m_behind = false;
    const QString text = m_storage->toRawText();
    m_pieces.clear();
    for (qsizetype at = 0; at < text.size(); at += kPieceSize) {
        m_pieces.append(text.mid(at, kPieceSize));
    }
    if (m_pieces.isEmpty()) {
        m_pieces.append(QString());
    }
    m_size = text.size();
}

TextSnapshot TextStorageMirror::snapshot()
{
    // A change the mirror was not told of right (or one still inside an edit block) shows as a
    // length that differs from the storage's: the text is read again.
    if (m_behind || m_size != storageLength()) {
        readAll();
    }
    return TextSnapshot(m_pieces, m_size);
}

void TextStorageMirror::storageChanged(int from, int removed, int added)
{
    m_followed = true;
    if (m_behind) {
        return; // read whole at the next snapshot
    }
    // The range the storage reports may count its final paragraph separator, which the mirror
    // leaves out: both ends are cut to the text before it.
    const qsizetype length = storageLength();
    const qsizetype oldRemoved = std::clamp<qsizetype>(removed, 0, std::max<qsizetype>(0, m_size - from));
    const qsizetype newAdded = std::clamp<qsizetype>(added, 0, std::max<qsizetype>(0, length - from));
    if (from < 0 || from > m_size || m_size - oldRemoved + newAdded != length) {
        m_behind = true;
        return;
    }
    QString text;
    if (newAdded > 0) {
        QTextCursor cursor(m_storage);
        cursor.setPosition(from);
        cursor.setPosition(int(from + newAdded), QTextCursor::KeepAnchor);
        text = cursor.selectedText();
        if (text.size() != newAdded) {
            m_behind = true;
            return;
        }
    }
    replace(from, oldRemoved, text);
}

void TextStorageMirror::replace(qsizetype from, qsizetype removed, const QString &text)
{
    // The piece that holds `from` (the last one for the end of the text), and where in it.
    qsizetype start = 0;
    qsizetype index = 0;
    while (index < m_pieces.size() - 1 && start + m_pieces[index].size() <= from) {
        start += m_pieces[index].size();
        ++index;
    }
    qsizetype offset = from - start;
    m_pieces[index].insert(offset, text);
    offset += text.size();
    // The removed characters follow the inserted ones, in this piece and the next ones.
    qsizetype left = removed;
    qsizetype at = index;
    while (left > 0 && at < m_pieces.size()) {
        QString &piece = m_pieces[at];
        const qsizetype cut = std::min(left, piece.size() - offset);
        piece.remove(offset, cut);
        left -= cut;
        if (piece.isEmpty() && m_pieces.size() > 1) {
            m_pieces.removeAt(at);
        } else {
            ++at;
        }
        offset = 0;
    }
    m_size += text.size() - removed;
    // A piece grown past twice its size is cut again.
    if (index < m_pieces.size() && m_pieces[index].size() > 2 * kPieceSize) {
        const QString grown = m_pieces.takeAt(index);
        for (qsizetype cut = 0; cut < grown.size(); cut += kPieceSize) {
            m_pieces.insert(index++, grown.mid(cut, kPieceSize));
        }
    }
}
