#include "core/net/SecretRemover.h"

#include "core/net/ServerText.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// How many encodings deep a secret is still known: the form its request carried it in (percent-
// or form-encoded, XML-escaped), and that form encoded once more by a server that quotes the
// request.
constexpr int kEncodingDepth = 2;

// The positions of a text where a form of a character (or of a run of them) read from a position
// may end: the forms are few, and some end at the same place.
using Ends = QVarLengthArray<qsizetype, 8>;

void addEnd(Ends &ends, qsizetype end)
{
    if (!ends.contains(end)) {
        ends.append(end);
    }
}

int hexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') {
        return u - u'0';
    }
    if (u >= u'A' && u <= u'F') {
        return u - u'A' + 10;
    }
    if (u >= u'a' && u <= u'f') {
        return u - u'a' + 10;
    }
    return -1;
}

// The UTF-8 bytes of a character; their number.
int utf8Of(char32_t c, uchar (&bytes)[4])
{
    if (c < 0x80) {
        bytes[0] = uchar(c);
        return 1;
    }
    if (c < 0x800) {
        bytes[0] = uchar(0xC0 | (c >> 6));
        bytes[1] = uchar(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        bytes[0] = uchar(0xE0 | (c >> 12));
        bytes[1] = uchar(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = uchar(0x80 | (c & 0x3F));
        return 3;
    }
    bytes[0] = uchar(0xF0 | (c >> 18));
    bytes[1] = uchar(0x80 | ((c >> 12) & 0x3F));
    bytes[2] = uchar(0x80 | ((c >> 6) & 0x3F));
    bytes[3] = uchar(0x80 | (c & 0x3F));
    return 4;
}

// Whether a form of a character may begin with `unit` other than the character itself: every
// encoded form begins with "%", "&" or "+".
bool beginsEncodedForm(QChar unit)
{
    return unit == QLatin1Char('%') || unit == QLatin1Char('&') || unit == QLatin1Char('+');
}

// The named XML reference of a character that XML escapes; empty for any other.
QLatin1String xmlEntityOf(char32_t c)
{
    switch (c) {
    case U'&': return QLatin1String("&amp;");
    case U'<': return QLatin1String("&lt;");
    case U'>': return QLatin1String("&gt;");
    case U'"': return QLatin1String("&quot;");
    case U'\'': return QLatin1String("&apos;");
    default: return QLatin1String();
    }
}

// Reads the forms of characters in one text.
class FormReader
{
public:
    explicit FormReader(const QString &text) : m_text(text) {}

    // Where `c`, written from `at` as itself or in a form at most `depth` encodings deep, may end.
    void character(qsizetype at, char32_t c, int depth, Ends &ends) const
    {
        if (at >= m_text.size()) {
            return;
        }
        if (c > 0xFFFF) {
            if (at + 1 < m_text.size() && m_text.at(at).isHighSurrogate() && m_text.at(at + 1).isLowSurrogate()
                && QChar::surrogateToUcs4(m_text.at(at), m_text.at(at + 1)) == c) {
                addEnd(ends, at + 2);
            }
        } else if (m_text.at(at).unicode() == c) {
            addEnd(ends, at + 1);
        }
        if (depth == 0 || !beginsEncodedForm(m_text.at(at))) {
            return;
        }
        percentEncoded(at, c, depth, ends);
        if (c == U' ') {
            character(at, U'+', depth - 1, ends);
        }
        if (const QLatin1String entity = xmlEntityOf(c); !entity.isEmpty()) {
            run(at, entity, depth - 1, ends);
        }
        characterReference(at, c, depth, ends);
    }

    // Where the run `written` (ASCII) may end, each of its characters in a form at most `depth`
    // encodings deep.
    void run(qsizetype at, QLatin1String written, int depth, Ends &ends) const
    {
        Ends current{at};
        for (const char c : written) {
            Ends next;
            for (const qsizetype from : current) {
                character(from, char32_t(uchar(c)), depth, next);
            }
            current = next;
            if (current.isEmpty()) {
                return;
            }
        }
        for (const qsizetype end : current) {
            addEnd(ends, end);
        }
    }

private:
    // Each UTF-8 byte of `c` as "%" and two hex digits (in either letter case), the "%" itself
    // in a form one encoding less deep.
    void percentEncoded(qsizetype at, char32_t c, int depth, Ends &ends) const
    {
        uchar bytes[4];
        const int count = utf8Of(c, bytes);
        Ends current{at};
        for (int i = 0; i < count; ++i) {
            const int value = bytes[i];
            Ends next;
            for (const qsizetype from : current) {
                Ends afterPercent;
                character(from, U'%', depth - 1, afterPercent);
                for (const qsizetype digits : afterPercent) {
                    if (digits + 2 <= m_text.size() && hexDigitValue(m_text.at(digits)) == value >> 4
                        && hexDigitValue(m_text.at(digits + 1)) == (value & 0xF)) {
                        addEnd(next, digits + 2);
                    }
                }
            }
            current = next;
            if (current.isEmpty()) {
                return;
            }
        }
        for (const qsizetype end : current) {
            addEnd(ends, end);
        }
    }

    // "&#" and the decimal number of `c`, or "&#x" and its hex number, then ";": "&", "#" and ";"
    // each in a form one encoding less deep.
    void characterReference(qsizetype at, char32_t c, int depth, Ends &ends) const
    {
        Ends afterAmpersand;
        character(at, U'&', depth - 1, afterAmpersand);
        for (const qsizetype hashAt : afterAmpersand) {
            Ends afterHash;
            character(hashAt, U'#', depth - 1, afterHash);
            for (qsizetype pos : afterHash) {
                int base = 10;
                if (pos < m_text.size() && (m_text.at(pos) == QLatin1Char('x') || m_text.at(pos) == QLatin1Char('X'))) {
                    base = 16;
                    ++pos;
                }
                char32_t value = 0;
                qsizetype digits = 0;
                for (; pos < m_text.size(); ++pos, ++digits) {
                    const int digit = hexDigitValue(m_text.at(pos));
                    if (digit < 0 || digit >= base || value > 0x10FFFF) {
                        break;
                    }
                    value = value * char32_t(base) + char32_t(digit);
                }
                if (digits > 0 && value == c) {
                    character(pos, U';', depth - 1, ends);
                }
            }
        }
    }

    const QString &m_text;
};

// Where a form of `secret` written from `at` ends; -1 when none is written there.
qsizetype secretEnd(const FormReader &reader, qsizetype at, const QList<char32_t> &secret)
{
    Ends current{at};
    for (const char32_t c : secret) {
        Ends next;
        for (const qsizetype from : current) {
            reader.character(from, c, kEncodingDepth, next);
        }
        current = next;
        if (current.isEmpty()) {
            return -1;
        }
    }
    return *std::max_element(current.cbegin(), current.cend());
}

// The code points of `text`; a lone surrogate stays a character of its own.
QList<char32_t> charactersOf(const QString &text)
{
    QList<char32_t> characters;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const QChar unit = text.at(at);
        if (unit.isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()) {
            characters << QChar::surrogateToUcs4(unit, text.at(at + 1));
            ++at;
        } else {
            characters << unit.unicode();
        }
    }
    return characters;
}

} // namespace

SecretRemover::SecretRemover(const QStringList &secrets)
{
    QStringList sorted;
    for (const QString &secret : secrets) {
        if (!secret.isEmpty() && !sorted.contains(secret)) {
            sorted << secret;
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(sorted)) {
        m_secrets << charactersOf(secret);
    }
}

QString SecretRemover::removedFrom(const QString &text) const
{
    QString out = text;
    for (const QList<char32_t> &secret : m_secrets) {
        // Every form of a character begins with the character itself, or with "%", "&" or "+".
        const char32_t first = secret.first();
        const char16_t firstUnit = first > 0xFFFF ? QChar::highSurrogate(first) : char16_t(first);
        const FormReader reader(out);
        QString kept;
        qsizetype copiedTo = 0;
        for (qsizetype at = 0; at < out.size();) {
            const QChar unit = out.at(at);
            const bool mayStart = unit.unicode() == firstUnit || beginsEncodedForm(unit);
            const qsizetype end = mayStart ? secretEnd(reader, at, secret) : -1;
            if (end > at) {
                kept += QStringView(out).mid(copiedTo, at - copiedTo);
                kept += QStringLiteral("…");
                at = copiedTo = end;
            } else {
                ++at;
            }
        }
        if (copiedTo > 0) {
            kept += QStringView(out).mid(copiedTo);
            out = kept;
        }
    }
    return out;
}

QString SecretRemover::shownText(const QString &text) const
{
    return ServerText::shortened(removedFrom(text));
}
