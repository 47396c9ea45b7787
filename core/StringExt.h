#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Operations on strings that every subsystem uses. Locations are UTF-16 code-unit indexes, as
// QString counts them. "None" is an empty (null) QString unless a function says otherwise.
namespace StringExt {

// --- Line lookups ---------------------------------------------------------------------------
// Newline characters: U+000A..U+000D, U+0085, U+2028, U+2029.
bool isNewlineCharacter(char16_t c);
// White space of the line lookups: tab and the Unicode space separators (Zs).
bool isWhitespaceCharacter(char16_t c);

// Scanning down from min(length, location) - 1, the index of the first newline character; -1 when
// there is none (so that the next index is the start of the line).
qsizetype locationOfFirstNewlineBefore(const QString &s, qsizetype location);
// The length when the location is at or past the end; otherwise the index of the first newline at
// location + 1 or later, or the length when there is none.
qsizetype locationOfFirstNewlineAfter(const QString &s, qsizetype location);
// From the start of the location's line up to min(length, location), skips white space; the index
// reached.
qsizetype locationOfFirstNonWhitespaceCharacterInLineBefore(const QString &s, qsizetype location);

// --- Utilities ------------------------------------------------------------------------------
// A new random UUID in its 36-character form with hyphens, upper case.
QString makeUUIDString();

// Repeatedly deletes the first match of "<[^>]+>" until none is left.
QString stringByRemoveAllHTMLTags(const QString &s);
QString stringByStrippingHTML(const QString &s);

// The text with its character references decoded: numeric ones ("&#38;", "&#x26;") and the
// named ones HTML knows ("&amp;", "&copy;", ...). Unknown names stay as written.
QString stringByDecodingCharacterReferences(const QString &text);

// HMAC-SHA1 of the string's ASCII bytes keyed with the secret's ASCII bytes, Base64 with CR LF
// line ends; empty when either string is not ASCII.
QString hashHMACSHA1BySecretKey(const QString &s, const QString &secret);

// Base64 of raw bytes with a CR LF between lines of 64 characters (none after the last line).
QString base64EncodedWith64CharacterLines(const QByteArray &bytes);
// Base64 of the string's UTF-8 bytes, 64-character lines ending in CR LF.
QString stringByBase64EncodeString(const QString &s);

// The MIME type the shared MIME database records for a file-name extension; empty when none.
QString theMIMETypeByPathExtension(const QString &extension);

// MD5 of the UTF-8 bytes up to the first zero byte, as 32 upper-case hexadecimal digits.
QString MD5Hash(const QString &s);

// A URL slug: transliterated to Latin, marks and diacritics stripped, everything but Latin letters,
// white space and numbers deleted, trimmed, every white-space character replaced by "-", cut to
// maxLength code units. Letter case is kept.
QString stringByReturnURLStyleStringWithMaxLength(const QString &s, qsizetype maxLength);

// A document title without its leading run of "#" and one space after it; a title that starts with
// "#" also loses a closing sequence of blanks and "#" ("# Notes #" gives "Notes").
QString documentTitleRemoveMark(const QString &s);

// Percent-encodes (UTF-8, upper-case hex) every character outside the URL-path allowed set
// (ASCII letters and digits and !$&'()*+,-./:=@_~).
QString stringByURLEncodedString(const QString &s);

// The string without white space and newlines at both ends.
QString stringByTrimmingEmptyCharacters(const QString &s);

// The beginning of a text file: up to maxLine lines ("\n"-terminated, kept), stopping once the text
// is longer than length. Lines that are not valid UTF-8 are skipped but counted. With maxLine 1,
// the first paragraph without its terminator. No value when the file cannot be read.
std::optional<QString> readFileContentWithPath(const QString &path, int maxLine, qsizetype length);

// The number of words that ICU's word break iteration finds in the text with the default locale
// (CJK text is split into dictionary words).
qsizetype countWordByStringTokenizer(const QString &text);

// Appends the string, encoded in the named charset ("UTF-8", "UTF-16LE", "windows-1252", ...),
// to the file, creating it when missing. False when the file cannot be opened; a string that the
// charset cannot represent appends nothing (and still answers true).
bool appendStringToFile(const QString &s, const QString &path, const QByteArray &encoding);

} // namespace StringExt
