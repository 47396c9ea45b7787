#include "core/StringExt.h"

#include "core/FileHandleExt.h"

#include <QCryptographicHash>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QUuid>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/translit.h>
#include <unicode/ucnv.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// The references the Markdown engine writes itself, decoded without the HTML parser.
const QHash<QString, QString> &commonReferences()
{
    static const QHash<QString, QString> table{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xA0))},
    };
    return table;
}

icu::UnicodeString toIcu(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

QString fromIcu(const icu::UnicodeString &s)
{
    return QString(reinterpret_cast<const QChar *>(s.getBuffer()), s.length());
}

bool isWhitespaceOrNewline(char16_t c)
{
    return StringExt::isWhitespaceCharacter(c) || StringExt::isNewlineCharacter(c);
}

bool isAscii(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() > 0x7f) {
            return false;
        }
    }
    return true;
}

// The slug transform. Building one is costly and a Transliterator is not safe to share between
// threads, so each thread builds its own once.
icu::Transliterator *slugTransliterator()
{
    thread_local std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createFromRules(
            icu::UnicodeString(u"vorn-slug"),
            icu::UnicodeString(u":: Any-Latin; :: NFD; :: [:Nonspacing Mark:] Remove; :: NFC;"
                               u":: [^[:Latin:][:space:][:number:]] Remove;"),
            UTRANS_FORWARD, parseError, status));
        if (U_FAILURE(status)) {
            made.reset();
        }
        return made;
    }();
    return transliterator.get();
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Invalid sequences decode to U+FFFD and so do not survive the round trip.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

} // namespace

namespace StringExt {

bool isNewlineCharacter(char16_t c)
{
    return (c >= 0x000a && c <= 0x000d) || c == 0x0085 || c == 0x2028 || c == 0x2029;
}

bool isWhitespaceCharacter(char16_t c)
{
    return c == 0x0009 || u_charType(c) == U_SPACE_SEPARATOR;
}

qsizetype locationOfFirstNewlineBefore(const QString &s, qsizetype location)
{
    for (qsizetype i = std::min(s.size(), location) - 1; i >= 0; --i) {
        if (isNewlineCharacter(s.at(i).unicode())) {
            return i;
        }
    }
    return -1;
}

qsizetype locationOfFirstNewlineAfter(const QString &s, qsizetype location)
{
    if (location >= s.size()) {
        return s.size();
    }
    for (qsizetype i = std::max<qsizetype>(location + 1, 0); i < s.size(); ++i) {
        if (isNewlineCharacter(s.at(i).unicode())) {
            return i;
        }
    }
    return s.size();
}

qsizetype locationOfFirstNonWhitespaceCharacterInLineBefore(const QString &s, qsizetype location)
{
    qsizetype i = locationOfFirstNewlineBefore(s, location) + 1;
    const qsizetype end = std::min(s.size(), location);
    while (i < end && isWhitespaceCharacter(s.at(i).unicode())) {
        ++i;
    }
    return i;
}

QString makeUUIDString()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString stringByRemoveAllHTMLTags(const QString &s)
{
    // Deleting the leftmost "<[^>]+>" again and again until none is left, in one pass: the leftmost
    // match is also the one that ends first, so a tag is deleted when its ">" arrives. Deleting it
    // can join a "<" before it with a later ">" into a new tag; such a "<" lies after the last ">"
    // kept, and the first one there (`open`) is where the tag would start.
    QString out;
    out.reserve(s.size());
    qsizetype open = -1; // the first "<" after the last ">" kept, or -1
    for (const QChar c : s) {
        if (c == u'>') {
            if (open >= 0 && open + 1 < out.size()) {
                out.truncate(open);
                // Every "<" before the deleted one lies before a ">" kept: none is open.
                open = -1;
                continue;
            }
            open = -1;
        } else if (c == u'<' && open < 0) {
            open = out.size();
        }
        out.append(c);
    }
    return out;
}

QString stringByStrippingHTML(const QString &s)
{
    return stringByRemoveAllHTMLTags(s);
}

// Decodes the character references of a text: numeric ones ("&#38;", "&#x26;") and the named ones
// the HTML parser of the text system knows ("&amp;", "&copy;", ...). Unknown names stay as written.
QString stringByDecodingCharacterReferences(const QString &text)
{
    if (!text.contains(u'&')) {
        return text;
    }
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]{1,8}|#[xX][0-9a-fA-F]{1,8}|[A-Za-z][A-Za-z0-9]{1,31});"));
    QString out;
    qsizetype last = 0;
    QRegularExpressionMatchIterator it = reference.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(last, m.capturedStart() - last);
        const QString name = m.captured(1);
        QString decoded;
        if (name.startsWith(u'#')) {
            bool ok = false;
            const bool hex = name.size() > 1 && (name.at(1) == u'x' || name.at(1) == u'X');
            const uint code = hex ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok, 10);
            const char32_t c = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF)
                                   ? char32_t(code) : char32_t(0xFFFD);
            decoded = QString::fromUcs4(&c, 1);
        } else if (const auto common = commonReferences().constFind(name); common != commonReferences().constEnd()) {
            decoded = *common;
        } else {
            decoded = QTextDocumentFragment::fromHtml(m.captured(0)).toPlainText();
            if (decoded.isEmpty() || decoded == m.captured(0)) {
                decoded = m.captured(0);
            }
        }
        out += decoded;
        last = m.capturedEnd();
    }
    out += QStringView(text).mid(last);
    return out;
}

QString hashHMACSHA1BySecretKey(const QString &s, const QString &secret)
{
    if (!isAscii(s) || !isAscii(secret)) {
        return {};
    }
    const QByteArray data = s.toLatin1();
    const QByteArray key = secret.toLatin1();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!HMAC(EVP_sha1(), key.constData(), int(key.size()),
              reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), digest,
              &digestLength)) {
        return {};
    }
    return base64EncodedWith64CharacterLines(
        QByteArray(reinterpret_cast<const char *>(digest), int(digestLength)));
}

QString base64EncodedWith64CharacterLines(const QByteArray &bytes)
{
    const QByteArray flat = bytes.toBase64();
    QByteArray out;
    out.reserve(flat.size() + flat.size() / 64 * 2);
    for (qsizetype i = 0; i < flat.size(); i += 64) {
        if (i > 0) {
            out += "\r\n";
        }
        out += flat.mid(i, 64);
    }
    return QString::fromLatin1(out);
}

QString stringByBase64EncodeString(const QString &s)
{
    return base64EncodedWith64CharacterLines(s.toUtf8());
}

QString theMIMETypeByPathExtension(const QString &extension)
{
    if (extension.isEmpty()) {
        return {};
    }
    const QMimeDatabase db; // a handle on the shared, locked database: cheap to make
    const QList<QMimeType> types = db.mimeTypesForFileName(QStringLiteral("x.") + extension);
    if (types.isEmpty() || types.first().isDefault()) {
        return {};
    }
    return types.first().name();
}

QString MD5Hash(const QString &s)
{
    QByteArray bytes = s.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper());
}

QString stringByReturnURLStyleStringWithMaxLength(const QString &s, qsizetype maxLength)
{
    icu::Transliterator *transliterator = slugTransliterator();
    if (!transliterator) {
        return {};
    }
    icu::UnicodeString text = toIcu(s);
    transliterator->transliterate(text);
    QString result = stringByTrimmingEmptyCharacters(fromIcu(text));
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (isWhitespaceOrNewline(result.at(i).unicode())) {
            result[i] = u'-';
        }
    }
    if (maxLength >= 0 && result.size() > maxLength) {
        qsizetype cut = maxLength;
        if (cut > 0 && result.at(cut - 1).isHighSurrogate()) {
            --cut; // never leave half a character behind
        }
        result.truncate(cut);
    }
    return result;
}

QString documentTitleRemoveMark(const QString &s)
{
    if (s.isEmpty()) {
        return QStringLiteral("");
    }
    if (s.at(0) != u'#') {
        return s;
    }
    qsizetype i = 0;
    while (i < s.size() && s.at(i) == u'#') {
        ++i;
    }
    if (i < s.size() && s.at(i) == u' ') {
        ++i;
    }
    // A closed heading's closing sequence: blanks, then a run of "#" that ends the line (trailing
    // blanks allowed). A "#" that ends a word ("C#") is text.
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    qsizetype end = s.size();
    while (end > i && isBlank(s.at(end - 1))) {
        --end;
    }
    qsizetype run = end;
    while (run > i && s.at(run - 1) == u'#') {
        --run;
    }
    if (run == end || (run > i && !isBlank(s.at(run - 1)))) {
        return s.mid(i);
    }
    while (run > i && isBlank(s.at(run - 1))) {
        --run;
    }
    return s.mid(i, run - i);
}

QString stringByURLEncodedString(const QString &s)
{
    static const char allowed[] = "!$&'()*+,-./:=@_~";
    const QByteArray utf8 = s.toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    static const char hex[] = "0123456789ABCDEF";
    for (char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || (c != 0 && std::strchr(allowed, c));
        if (plain) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xf];
        }
    }
    return QString::fromLatin1(out);
}

QString stringByTrimmingEmptyCharacters(const QString &s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isWhitespaceOrNewline(s.at(start).unicode())) {
        ++start;
    }
    while (end > start && isWhitespaceOrNewline(s.at(end - 1).unicode())) {
        --end;
    }
    return s.mid(start, end - start);
}

std::optional<QString> readFileContentWithPath(const QString &path, int maxLine, qsizetype length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QString text;
    int lines = 0;
    while (true) {
        const QByteArray line = FileHandleExt::readLineWithDelimiter(file, QStringLiteral("\n"));
        if (line.isEmpty()) {
            break;
        }
        ++lines;
        // Every valid ASCII line is valid UTF-8 too, so one check decides both.
        if (isValidUtf8(line)) {
            text += QString::fromUtf8(line);
        }
        if (text.size() > length || lines >= maxLine) {
            break;
        }
    }
    file.close();
    if (maxLine == 1) {
        qsizetype end = 0;
        while (end < text.size()) {
            const char16_t c = text.at(end).unicode();
            if (c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2029) {
                break;
            }
            ++end;
        }
        text.truncate(end);
    }
    return text;
}

qsizetype countWordByStringTokenizer(const QString &text)
{
    if (text.isEmpty()) {
        return 0;
    }
    // Creating a break iterator costs more than counting a short text: keep one per thread and
    // locale (counts run on the main thread and on workers).
    thread_local std::string cachedLocale;
    thread_local std::unique_ptr<icu::BreakIterator> cached;
    const icu::Locale &locale = icu::Locale::getDefault();
    if (!cached || cachedLocale != locale.getName()) {
        UErrorCode status = U_ZERO_ERROR;
        cached.reset(icu::BreakIterator::createWordInstance(locale, status));
        if (U_FAILURE(status)) {
            cached.reset();
        }
        if (!cached) {
            return 0;
        }
        cachedLocale = locale.getName();
    }
    icu::BreakIterator *words = cached.get();
    const icu::UnicodeString icuText = toIcu(text);
    words->setText(icuText);
    qsizetype count = 0;
    words->first();
    for (int32_t end = words->next(); end != icu::BreakIterator::DONE; end = words->next()) {
        if (words->getRuleStatus() != UBRK_WORD_NONE) {
            ++count;
        }
    }
    return count;
}

bool appendStringToFile(const QString &s, const QString &path, const QByteArray &encoding)
{
    // Encode first: a string the charset cannot represent is not written at all.
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding.constData(), &status);
    if (U_FAILURE(status)) {
        return false;
    }
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const icu::UnicodeString text = toIcu(s);
    QByteArray bytes(qsizetype(UCNV_GET_MAX_BYTES_FOR_STRING(text.length(), ucnv_getMaxCharSize(converter))), Qt::Uninitialized);
    const int32_t written = ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                                            text.getBuffer(), text.length(), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) {
        return false;
    }
    bytes.truncate(written);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return false;
    }
    const bool ok = file.write(bytes) == bytes.size();
    file.close();
    return ok && file.error() == QFile::NoError;
}

} // namespace StringExt
