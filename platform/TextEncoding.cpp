#include "platform/TextEncoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>

namespace {

struct ConverterCloser {
    void operator()(UConverter *c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

struct DetectorCloser {
    void operator()(UCharsetDetector *d) const { ucsdet_close(d); }
};

// A converter for `name`; with `strict` it stops at the first invalid or unmappable character
// instead of substituting one.
Converter openConverter(const QString &name, bool strict)
{
    UErrorCode status = U_ZERO_ERROR;
    Converter converter(ucnv_open(name.toLatin1().constData(), &status));
    if (U_FAILURE(status) || !converter) {
        return nullptr;
    }
    if (strict) {
        ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
        if (U_FAILURE(status)) {
            return nullptr;
        }
    }
    return converter;
}

std::optional<QString> toUnicode(UConverter *converter, const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        return QString(QStringLiteral(""));
    }
    QString out;
    // A byte never gives more than two UTF-16 units in the converters ICU detects; the loop below
    // grows the buffer for any that does.
    qsizetype capacity = bytes.size() * 2 + 16;
    for (int attempt = 0; attempt < 3; ++attempt) {
        out.resize(capacity);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetToUnicode(converter);
        const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()),
                                             int32_t(out.size()), bytes.constData(),
                                             int32_t(bytes.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = qsizetype(length) + 16;
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        out.resize(length);
        return out;
    }
    return std::nullopt;
}

std::optional<QByteArray> fromUnicode(UConverter *converter, const QString &text)
{
    if (text.isEmpty()) {
        return QByteArray("");
    }
    QByteArray out;
    qsizetype capacity = text.size() * 4 + 16;
    for (int attempt = 0; attempt < 3; ++attempt) {
        out.resize(capacity);
        UErrorCode status = U_ZERO_ERROR;
        ucnv_resetFromUnicode(converter);
        const int32_t length = ucnv_fromUChars(converter, out.data(), int32_t(out.size()),
                                               reinterpret_cast<const UChar *>(text.constData()),
                                               int32_t(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            capacity = qsizetype(length) + 16;
            continue;
        }
        if (U_FAILURE(status)) {
            return std::nullopt;
        }
        out.resize(length);
        return out;
    }
    return std::nullopt;
}

struct Mark {
    const char *bytes;
    int length;
    const char *name;
};

// Longest first: the UTF-32LE mark begins with the UTF-16LE one.
const Mark kMarks[] = {
    {"\xFF\xFE\x00\x00", 4, "UTF-32LE"},
    {"\x00\x00\xFE\xFF", 4, "UTF-32BE"},
    {"\xEF\xBB\xBF", 3, "UTF-8"},
    {"\xFF\xFE", 2, "UTF-16LE"},
    {"\xFE\xFF", 2, "UTF-16BE"},
};

// The detector's confidence (0-100) of a mere guess.
constexpr int32_t kWeakestConfidence = 10;

// True when `bytes` hold at least one well-formed UTF-8 sequence of more than one byte. Text in a
// single-byte encoding hardly ever does (an accented capital followed by a symbol); a UTF-8 file
// with a damaged byte does.
bool holdsMultiByteUtf8(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char lead = data[i];
        const int following = lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
                            : lead >= 0xF0 && lead <= 0xF4                               ? 3
                                                                                         : 0;
        if (following == 0 || i + following >= size) {
            continue;
        }
        bool whole = true;
        for (int k = 1; k <= following; ++k) {
            whole = whole && (data[i + k] & 0xC0) == 0x80;
        }
        if (whole) {
            return true;
        }
    }
    return false;
}

} // namespace

TextEncoding::TextEncoding(const QString &name, bool byteOrderMark)
    : m_name(name)
    , m_byteOrderMark(byteOrderMark && name.startsWith(QLatin1String("UTF-"), Qt::CaseInsensitive))
{
}

QString TextEncoding::displayName() const
{
    if (!isValid()) {
        return QString();
    }
    return m_byteOrderMark ? m_name + QStringLiteral(" with BOM") : m_name;
}

bool TextEncoding::isUnicode() const
{
    return m_name.startsWith(QLatin1String("UTF-"), Qt::CaseInsensitive);
}

QByteArray TextEncoding::byteOrderMark() const
{
    if (!m_byteOrderMark) {
        return QByteArray();
    }
    for (const Mark &mark : kMarks) {
        if (m_name.compare(QLatin1String(mark.name), Qt::CaseInsensitive) == 0) {
            return QByteArray(mark.bytes, mark.length);
        }
    }
    return QByteArray();
}

std::optional<QByteArray> TextEncoding::encodeBody(const QString &text) const
{
    Converter converter = openConverter(m_name, true);
    if (!converter) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = fromUnicode(converter.get(), text);
    if (!bytes) {
        return std::nullopt;
    }
    // Some converters map a character to a neighbour one way only; such a result is not the text.
    std::optional<QString> back = toUnicode(converter.get(), *bytes);
    if (!back || *back != text) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> TextEncoding::decodeBody(const QByteArray &bytes) const
{
    Converter converter = openConverter(m_name, true);
    if (!converter) {
        return std::nullopt;
    }
    std::optional<QString> text = toUnicode(converter.get(), bytes);
    if (!text) {
        return std::nullopt;
    }
    std::optional<QByteArray> back = fromUnicode(converter.get(), *text);
    if (!back || *back != bytes) {
        return std::nullopt;
    }
    return text;
}

std::optional<QByteArray> TextEncoding::encode(const QString &text) const
{
    if (!isValid()) {
        return std::nullopt;
    }
    std::optional<QByteArray> body = encodeBody(text);
    if (!body) {
        return std::nullopt;
    }
    return byteOrderMark() + *body;
}

std::optional<QString> TextEncoding::decode(const QByteArray &bytes) const
{
    if (!isValid()) {
        return std::nullopt;
    }
    const QByteArray mark = byteOrderMark();
    if (!bytes.startsWith(mark)) {
        return std::nullopt;
    }
    return decodeBody(bytes.mid(mark.size()));
}

TextEncoding::Detection TextEncoding::detect(const QByteArray &bytes)
{
    // 1. A byte-order mark names the encoding.
    for (const Mark &mark : kMarks) {
        if (bytes.startsWith(QByteArray::fromRawData(mark.bytes, mark.length))) {
            const TextEncoding encoding(QLatin1String(mark.name), true);
            if (std::optional<QString> text = encoding.decode(bytes)) {
                return {*text, encoding, true};
            }
            // Not valid after its mark: keep the mark's encoding, read what can be read.
            Detection lossy{QString(), encoding, false};
            if (Converter converter = openConverter(encoding.name(), false)) {
                lossy.text = toUnicode(converter.get(), bytes.mid(mark.length)).value_or(QString());
            }
            return lossy;
        }
    }

    // 2. Strict UTF-8; plain ASCII is valid UTF-8 with the very same bytes.
    const TextEncoding utf8Encoding = utf8();
    if (std::optional<QString> text = utf8Encoding.decode(bytes)) {
        return {*text, utf8Encoding, true};
    }

    // 3. ICU's charset detector, most confident match first.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_SUCCESS(status) && detector) {
        ucsdet_setText(detector.get(), bytes.constData(), int32_t(bytes.size()), &status);
        int32_t count = 0;
        const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
        for (int32_t i = 0; U_SUCCESS(status) && i < count; ++i) {
            UErrorCode nameStatus = U_ZERO_ERROR;
            const char *name = ucsdet_getName(matches[i], &nameStatus);
            // A confidence of 10 or less is no evidence: the UTF-16 and the East Asian
            // recognisers give it to bytes they merely do not rule out (four bytes of Latin-1
            // read back as two UTF-16 characters).
            if (U_FAILURE(nameStatus) || !name || qstrcmp(name, "UTF-8") == 0
                || ucsdet_getConfidence(matches[i], &nameStatus) <= kWeakestConfidence) {
                continue;
            }
            const TextEncoding encoding{QLatin1String(name)};
            if (std::optional<QString> text = encoding.decode(bytes)) {
                return {*text, encoding, true};
            }
        }
    }

    // 4. A single-byte encoding that reads every byte back unchanged: a short Western text, which
    //    the detector names nothing for. windows-1252 leaves five bytes unassigned; ISO-8859-1
    //    reads any bytes. UTF-8 with a damaged byte stays UTF-8, read lossily below.
    if (!holdsMultiByteUtf8(bytes)) {
        for (const char *name : {"windows-1252", "ISO-8859-1"}) {
            const TextEncoding encoding{QLatin1String(name)};
            if (std::optional<QString> text = encoding.decode(bytes)) {
                return {*text, encoding, true};
            }
        }
    }

    // 5. Nothing reads the bytes exactly.
    return {QString::fromUtf8(bytes), utf8Encoding, false};
}
