/*
 * Holds text as pieces and joins them only on request.
 */
#include "platform/TextSnapshot.h"

TextSnapshot::TextSnapshot(QString text) : m_size(text.size())
{
    m_pieces.append(std::move(text));
}

// `size` must equal the summed lengths of `pieces`.
TextSnapshot::TextSnapshot(QList<QString> pieces, qsizetype size) : m_pieces(std::move(pieces)), m_size(size)
{
}

QString TextSnapshot::toString() const
{
    if (m_pieces.size() == 1) {
        return m_pieces.first();
    }
    // A default-made snapshot has no pieces and gives an empty string.
    QString text;
    text.reserve(m_size);
    for (const QString &piece : m_pieces) {
        text += piece;
    }
    return text;
}
