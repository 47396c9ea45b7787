#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// A text encoding as a document keeps it: an ICU converter name ("UTF-8", "UTF-16LE",
// "ISO-8859-1", "Shift_JIS", ...) and whether the file starts with a byte-order mark. The mark is
// part of the encoding: decoding removes it, encoding writes it back.
//
// Conversions are strict in both directions: a byte sequence that is not valid in the encoding,
// or a character the encoding can't represent, makes the conversion fail. Nothing is ever
// replaced by '?' or U+FFFD behind the caller's back.
class TextEncoding
{
public:
    // No encoding (a document that was never read or written).
    TextEncoding() = default;
    explicit TextEncoding(const QString &name, bool byteOrderMark = false);

    static TextEncoding utf8() { return TextEncoding(QStringLiteral("UTF-8")); }

    bool isValid() const { return !m_name.isEmpty(); }
    QString name() const { return m_name; }
    bool hasByteOrderMark() const { return m_byteOrderMark; }
    // The name shown to people: "UTF-16LE with BOM", "ISO-8859-1".
    QString displayName() const;
    // True for UTF-8, UTF-16 and UTF-32, which can represent every character.
    bool isUnicode() const;

    bool operator==(const TextEncoding &other) const
    {
        return m_name == other.m_name && m_byteOrderMark == other.m_byteOrderMark;
    }
    bool operator!=(const TextEncoding &other) const { return !(*this == other); }

    // The bytes of `text` in this encoding, preceded by the byte-order mark when the encoding has
    // one. Empty optional when a character can't be represented, or when the bytes would not
    // decode back to the very same text.
    std::optional<QByteArray> encode(const QString &text) const;
    // The text of `bytes` (which start with the byte-order mark when the encoding has one).
    // Empty optional when the bytes are not valid in the encoding, or when the text would not
    // encode back to the very same bytes.
    std::optional<QString> decode(const QByteArray &bytes) const;

    struct Detection;
    // Reads bytes as text: a byte-order mark (UTF-8, UTF-16, UTF-32) first, then strict UTF-8
    // (which covers plain ASCII), then ICU's charset detector, most confident match first (mere
    // guesses of confidence 10 and less left out), then
    // windows-1252 and ISO-8859-1 (unless the bytes hold UTF-8 sequences: damaged UTF-8). A
    // candidate counts only when it decodes the bytes exactly and encodes the text back to the
    // same bytes. When none does, the bytes are decoded with replacement characters in the
    // encoding of their byte-order mark, else as UTF-8, and `lossless` is false.
    static Detection detect(const QByteArray &bytes);

private:
    // Conversions without the byte-order mark.
    std::optional<QByteArray> encodeBody(const QString &text) const;
    std::optional<QString> decodeBody(const QByteArray &bytes) const;
    QByteArray byteOrderMark() const;

    QString m_name;
    bool m_byteOrderMark = false;
};

struct TextEncoding::Detection {
    QString text;
    TextEncoding encoding;
    // False when no encoding decoded the bytes exactly: `text` then holds replacement
    // characters where bytes could not be read, and writing it back would change the file.
    bool lossless = true;
};

