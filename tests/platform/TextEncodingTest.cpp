/*
 * Checks that the bytes of a text are matched to an encoding and can be written back unchanged.
 * detect() returns the encoding, the decoded text and a flag for a lossless reading; encode() on
 * that encoding must then reproduce the input, mark included. The remaining cases cover text that
 * an encoding can't hold, where encode() gives no bytes, and damaged input, where detect() still
 * returns text but clears the flag.
 */
#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

#include <QList>

namespace {

// `𝄞` is U+1D11E, outside the 16-bit range, so the UTF-16 forms built from this sample contain a
// surrogate pair.
const QString kSample = QStringLiteral("# Überschrift\n\nNaïve café — “quoted” 𝄞 text.\n");

// Several sentences long, because a short text gives the detector too little to name an encoding.
// `œ` has no place in ISO-8859-1 and becomes `oe` before the conversion.
QByteArray latin1Sample()
{
    return QStringLiteral("Le cœur de la ville était très animé. Les enfants jouaient près de la "
                          "fontaine, et les marchés étaient pleins de fruits frais. À côté, un "
                          "café servait des crêpes et du thé. Où est la bibliothèque? Elle est là, "
                          "derrière l'église.\n")
        .replace(QChar(0x0153), QStringLiteral("oe"))
        .toLatin1();
}

struct DetectCase {
    const char *label;
    QByteArray bytes;
    QString encodingName;
    QString text;
};

} // namespace

TEST(TextEncodingTest, DetectsByteOrderMarksFirstAndStripsThem)
{
    // size() counts 16-bit units, hence the factor 2. The units are copied as they lie in memory,
    // which is the low byte first on a little-endian machine.
    const QByteArray utf16le = QByteArray("\xFF\xFE", 2)
        + QByteArray(reinterpret_cast<const char *>(kSample.utf16()), kSample.size() * 2);
    QByteArray utf16be;
    for (QChar c : kSample) {
        // High byte first: `Ü`, U+00DC, becomes 00 DC.
        utf16be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    }
    utf16be.prepend(QByteArray("\xFE\xFF", 2));
    // The length is given because the mark contains zero bytes. Its first two bytes equal the
    // UTF-16LE mark, so this row fails if the shorter mark is tried first.
    QByteArray utf32le("\xFF\xFE\x00\x00", 4);
    for (char32_t c : kSample.toUcs4()) {
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first: U+1D11E becomes 1E D1 01 00.
            utf32le.append(char((c >> (8 * i)) & 0xFF));
        }
    }
    const DetectCase cases[] = {
        {"utf8 bom", QByteArray("\xEF\xBB\xBF") + kSample.toUtf8(), QStringLiteral("UTF-8 with BOM"), kSample},
        {"utf8", kSample.toUtf8(), QStringLiteral("UTF-8"), kSample},
        {"ascii", QByteArray("plain *ascii* text\n"), QStringLiteral("UTF-8"), QStringLiteral("plain *ascii* text\n")},
        {"empty", QByteArray(), QStringLiteral("UTF-8"), QString()},
        {"utf16le bom", utf16le, QStringLiteral("UTF-16LE with BOM"), kSample},
        {"utf16be bom", utf16be, QStringLiteral("UTF-16BE with BOM"), kSample},
        {"utf32le bom", utf32le, QStringLiteral("UTF-32LE with BOM"), kSample},
        {"latin1", latin1Sample(), QStringLiteral("ISO-8859-1"), QString::fromLatin1(latin1Sample())},
    };
    for (const DetectCase &c : cases) {
        SCOPED_TRACE(c.label);
        const TextEncoding::Detection d = TextEncoding::detect(c.bytes);
        EXPECT_TRUE(d.lossless);
        EXPECT_EQ(d.encoding.displayName(), c.encodingName);
        EXPECT_EQ(d.text, c.text);
        // The mark is kept as part of the encoding and must not appear as a character in the text.
        EXPECT_FALSE(d.text.contains(QChar(0xFEFF)));
        const std::optional<QByteArray> back = d.encoding.encode(d.text);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, c.bytes);
    }
}

TEST(TextEncodingTest, EncodingRefusesCharactersItCannotRepresent)
{
    const TextEncoding latin1(QStringLiteral("ISO-8859-1"));
    EXPECT_EQ(latin1.encode(QStringLiteral("café")), QByteArray("caf\xE9"));
    EXPECT_FALSE(latin1.encode(QStringLiteral("5 €")).has_value());
    EXPECT_FALSE(TextEncoding(QStringLiteral("US-ASCII")).encode(QStringLiteral("é")).has_value());
    // A lone surrogate is not text in any Unicode encoding either.
    EXPECT_FALSE(TextEncoding::utf8().encode(QString(QChar(0xD800))).has_value());
    // A default-constructed encoding encodes nothing, not even ASCII.
    EXPECT_FALSE(TextEncoding().encode(QStringLiteral("x")).has_value());
}

TEST(TextEncodingTest, BytesInvalidAfterTheirMarkAreReadLossilyAndFlagged)
{
    // A UTF-8 mark followed by a byte that is not UTF-8.
    const TextEncoding::Detection d = TextEncoding::detect(QByteArray("\xEF\xBB\xBF" "ab\xFF" "cd"));
    EXPECT_FALSE(d.lossless);
    // The mark settles the encoding even when bytes after it are invalid.
    EXPECT_EQ(d.encoding.displayName(), QStringLiteral("UTF-8 with BOM"));
    EXPECT_TRUE(d.text.startsWith(QStringLiteral("ab")));
    EXPECT_TRUE(d.text.contains(QChar(0xFFFD)));

    // A UTF-16 mark followed by an odd number of bytes.
    EXPECT_FALSE(TextEncoding::detect(QByteArray("\xFF\xFE" "a\x00" "b", 5)).lossless);
}

// Too short for the detector to name an encoding: a single-byte encoding that reads every byte
// back unchanged is taken before anything is replaced; damaged UTF-8 stays UTF-8.
TEST(TextEncodingTest, AShortSingleByteTextIsReadExactly)
{
    // Bytes 93, 94 and 80 are quotes and the euro sign in windows-1252 but control characters in
    // ISO-8859-1. In the last row C3 A9 is a valid UTF-8 pair, so the text stays UTF-8 and only FF
    // is replaced.
    const struct {
        const char *label;
        QByteArray bytes;
        QString text;
        bool lossless;
    } cases[] = {
        {"latin-1 word", QByteArray("caf\xE9\n"), QStringLiteral("café\n"), true},
        {"four bytes, no UTF-16", QByteArray("caf\xE9"), QStringLiteral("café"), true},
        {"quotes of windows-1252", QByteArray("\x93hi\x94 \x80 5"), QStringLiteral("“hi” € 5"), true},
        {"a byte windows-1252 leaves unassigned", QByteArray("a\x81z\xE9"), QStringLiteral("a\u0081zé"), true},
        {"utf-8 with a damaged byte", QByteArray("caf\xC3\xA9 \xFF"), QStringLiteral("café \uFFFD"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const TextEncoding::Detection d = TextEncoding::detect(c.bytes);
        EXPECT_EQ(d.lossless, c.lossless);
        EXPECT_EQ(d.text, c.text);
        // Only an exact reading can be written back: U+FFFD no longer tells which byte it
        // replaced.
        if (c.lossless) {
            EXPECT_EQ(d.encoding.encode(d.text).value_or(QByteArray()), c.bytes) << qPrintable(d.encoding.name());
        }
    }
}
