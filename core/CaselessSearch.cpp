#include "core/CaselessSearch.h"

#include <QStringView>

#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>

namespace {

const UNormalizer2 *nfd()
{
    static const UNormalizer2 *instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2 *n = unorm2_getNFDInstance(&status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    return instance;
}

bool asciiOnly(QStringView s)
{
    const char16_t *p = s.utf16();
    char16_t any = 0;
    for (qsizetype i = 0, n = s.size(); i < n; ++i) {
        any |= p[i];
    }
    return any < 0x80;
}

inline char16_t asciiLower(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
}

// The code point at `i` (an unpaired surrogate stands for itself) and its length in units.
inline char32_t codePointAt(const char16_t *p, qsizetype i, qsizetype n, int *units)
{
    const char16_t c = p[i];
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
        *units = 2;
        return QChar::surrogateToUcs4(c, p[i + 1]);
    }
    *units = 1;
    return c;
}

inline bool isMark(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0;
}

inline bool isDroppedMark(char32_t c)
{
    const int8_t type = u_charType(UChar32(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK;
}

// A growable UTF-16 buffer that lives on the stack for the usual short pieces.
class Buffer
{
public:
    char16_t *data() { return m_heap.empty() ? m_stack.data() : m_heap.data(); }
    int capacity() const { return m_heap.empty() ? int(m_stack.size()) : int(m_heap.size()); }
    void reserve(int units)
    {
        if (units > capacity()) {
            m_heap.assign(size_t(units), 0);
        }
    }

private:
    std::array<char16_t, 64> m_stack{};
    std::vector<char16_t> m_heap;
};

// Runs an ICU transformation from `in` into `out`, growing `out` once when it was too small.
// Returns the length written, -1 on failure.
template <class F>
int transform(const char16_t *in, int length, Buffer &out, F &&f)
{
    UErrorCode status = U_ZERO_ERROR;
    int written = f(in, length, out.data(), out.capacity(), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.reserve(written);
        status = U_ZERO_ERROR;
        written = f(in, length, out.data(), out.capacity(), &status);
    }
    return U_SUCCESS(status) ? written : -1;
}

int normalizeNfd(const char16_t *in, int length, Buffer &out)
{
    return transform(in, length, out, [](const char16_t *s, int n, char16_t *d, int cap, UErrorCode *st) {
        return unorm2_normalize(nfd(), reinterpret_cast<const UChar *>(s), n, reinterpret_cast<UChar *>(d), cap, st);
    });
}

int foldCase(const char16_t *in, int length, Buffer &out)
{
    return transform(in, length, out, [](const char16_t *s, int n, char16_t *d, int cap, UErrorCode *st) {
        return u_strFoldCase(reinterpret_cast<UChar *>(d), cap, reinterpret_cast<const UChar *>(s), n,
                             U_FOLD_CASE_DEFAULT, st);
    });
}

// Removes non-spacing and enclosing marks in place; the new length.
int dropMarks(char16_t *s, int length)
{
    int out = 0;
    for (int i = 0; i < length;) {
        int units = 0;
        const char32_t c = codePointAt(s, i, length, &units);
        if (!isDroppedMark(c)) {
            for (int k = 0; k < units; ++k) {
                s[out++] = s[i + k];
            }
        }
        i += units;
    }
    return out;
}

// Appends the folding of one character (a base and its combining marks) to `out`.
void foldSegment(const char16_t *seg, int length, CaselessSearch::Accents accents, QString &out)
{
    const bool dropping = accents == CaselessSearch::Accents::Ignored;
    // A single code point without a decomposition and unchanged by case folding folds to itself.
    int units = 0;
    const char32_t first = codePointAt(seg, 0, length, &units);
    if (units == length && !u_hasBinaryProperty(UChar32(first), UCHAR_CHANGES_WHEN_CASEFOLDED)) {
        UChar probe[8];
        UErrorCode status = U_ZERO_ERROR;
        if (unorm2_getDecomposition(nfd(), UChar32(first), probe, 8, &status) < 0) {
            if (!(dropping && isDroppedMark(first))) {
                out.append(reinterpret_cast<const QChar *>(seg), length);
            }
            return;
        }
    }
    Buffer a;
    Buffer b;
    int n = normalizeNfd(seg, length, a);
    if (n < 0) {
        out.append(reinterpret_cast<const QChar *>(seg), length);
        return;
    }
    if (dropping) {
        n = dropMarks(a.data(), n);
    }
    const int decomposed = n;
    n = foldCase(a.data(), decomposed, b);
    if (n < 0) {
        out.append(reinterpret_cast<const QChar *>(a.data()), decomposed);
        return;
    }
    const int folded = n;
    n = normalizeNfd(b.data(), folded, a);
    if (n < 0) {
        out.append(reinterpret_cast<const QChar *>(b.data()), folded);
        return;
    }
    if (dropping) {
        n = dropMarks(a.data(), n);
    }
    out.append(reinterpret_cast<const QChar *>(a.data()), n);
}

inline bool hasBoundaryBefore(char32_t c)
{
    // Everything below the combining diacritical marks starts a character of its own.
    return c < 0x300 || unorm2_hasBoundaryBefore(nfd(), UChar32(c));
}

} // namespace

// ---- Key ----

CaselessSearch::Key::Key(const QString &key, Accents accents) : m_accents(accents)
{
    m_folded = fold(key, accents);
    m_ascii = asciiOnly(m_folded);
}

// ---- Text ----

CaselessSearch::Text::Text(const QString &text, Accents accents) : m_original(text), m_accents(accents)
{
    const qsizetype n = text.size();
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    m_ascii = asciiOnly(text);
    if (m_ascii || !nfd()) {
        m_ascii = true;
        return;
    }
    m_folded.reserve(n + n / 8 + 8);
    m_map.reserve(size_t(n + n / 8 + 9));
    qsizetype i = 0;
    while (i < n) {
        const qsizetype start = i;
        int units = 0;
        const char32_t c = codePointAt(p, i, n, &units);
        i += units;
        if (c < 0x80) {
            int nextUnits = 0;
            if (i >= n || hasBoundaryBefore(codePointAt(p, i, n, &nextUnits))) {
                m_map.push_back(qint32(start));
                m_folded.append(QChar(asciiLower(char16_t(c))));
                continue;
            }
        }
        // The rest of the character: the code points that have no boundary before them.
        while (i < n) {
            int nextUnits = 0;
            const char32_t d = codePointAt(p, i, n, &nextUnits);
            if (hasBoundaryBefore(d)) {
                break;
            }
            i += nextUnits;
        }
        const qsizetype before = m_folded.size();
        foldSegment(p + start, int(i - start), accents, m_folded);
        const qsizetype added = m_folded.size() - before;
        if (added > 0) {
            m_map.push_back(qint32(start));
            m_map.insert(m_map.end(), size_t(added - 1), -1);
        }
    }
    m_map.push_back(qint32(n));
    // A text may be kept for many searches: it holds no spare room.
    m_folded.squeeze();
    m_map.shrink_to_fit();
}

CaselessSearch::Text::Text(const QByteArray &ascii, Accents accents) : m_bytes(ascii), m_accents(accents)
{
    m_ascii = true;
}

bool CaselessSearch::Text::isAscii(const QByteArray &bytes)
{
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    uchar any = 0;
    for (qsizetype i = 0, n = bytes.size(); i < n; ++i) {
        any |= p[i];
    }
    return any < 0x80;
}

QString CaselessSearch::Text::original() const
{
    return m_bytes.isNull() ? m_original : QString::fromLatin1(m_bytes);
}

bool CaselessSearch::Text::next(const Key &key, qsizetype from, qsizetype *foldedStart) const
{
    if (key.isEmpty() || key.m_accents != m_accents || (m_ascii && !key.m_ascii)) {
        return false;
    }
    if (!m_bytes.isNull()) {
        // The key is ASCII and folded (lower case): compare each byte lower-cased.
        const char *h = m_bytes.constData();
        const qsizetype n = m_bytes.size();
        const qsizetype m = key.m_folded.size();
        const char16_t *k = reinterpret_cast<const char16_t *>(key.m_folded.utf16());
        const char first = char(k[0]);
        for (qsizetype i = std::max<qsizetype>(from, 0); i + m <= n; ++i) {
            if (char(asciiLower(char16_t(uchar(h[i])))) != first) {
                continue;
            }
            qsizetype j = 1;
            while (j < m && char(asciiLower(char16_t(uchar(h[i + j])))) == char(k[j])) {
                ++j;
            }
            if (j == m) {
                *foldedStart = i;
                return true;
            }
        }
        return false;
    }
    if (m_ascii) {
        // The key is ASCII and folded: letter case aside, the original holds it as it is.
        const qsizetype at = QStringView(m_original).indexOf(QStringView(key.m_folded), from, Qt::CaseInsensitive);
        if (at < 0) {
            return false;
        }
        *foldedStart = at;
        return true;
    }
    const QStringView haystack(m_folded);
    const qsizetype keyLength = key.m_folded.size();
    while (true) {
        const qsizetype at = haystack.indexOf(QStringView(key.m_folded), from, Qt::CaseSensitive);
        if (at < 0) {
            return false;
        }
        const qint32 start = m_map[size_t(at)];
        const qint32 end = m_map[size_t(at + keyLength)];
        bool ok = start >= 0 && end >= 0;
        if (ok && m_accents == Accents::Significant && end < m_original.size()) {
            int units = 0;
            ok = !isMark(codePointAt(reinterpret_cast<const char16_t *>(m_original.utf16()), end, m_original.size(), &units));
        }
        if (ok) {
            *foldedStart = at;
            return true;
        }
        from = at + 1;
    }
}

CaselessSearch::Range CaselessSearch::Text::toOriginal(qsizetype foldedStart, qsizetype foldedLength) const
{
    if (m_ascii) {
        return {foldedStart, foldedLength};
    }
    const qsizetype start = m_map[size_t(foldedStart)];
    const qsizetype end = m_map[size_t(foldedStart + foldedLength)];
    return {start, end - start};
}

QList<CaselessSearch::Range> CaselessSearch::Text::findAll(const Key &key, qsizetype limit) const
{
    QList<Range> hits;
    qsizetype cursor = 0;
    Range hit;
    while ((limit < 0 || hits.size() < limit) && findNext(key, &cursor, &hit)) {
        hits.append(hit);
    }
    return hits;
}

bool CaselessSearch::Text::findNext(const Key &key, qsizetype *cursor, Range *hit) const
{
    qsizetype at = 0;
    if (*cursor < 0 || !next(key, *cursor, &at)) {
        *cursor = -1;
        return false;
    }
    *hit = toOriginal(at, key.m_folded.size());
    // The cursor is the folded position right after the hit.
    *cursor = at + key.m_folded.size();
    return true;
}

QString CaselessSearch::Text::folded() const
{
    if (!m_ascii) {
        return m_folded;
    }
    QString lower = original();
    char16_t *d = reinterpret_cast<char16_t *>(lower.data());
    for (qsizetype i = 0, n = lower.size(); i < n; ++i) {
        d[i] = asciiLower(d[i]);
    }
    return lower;
}

qsizetype CaselessSearch::Text::footprint() const
{
    return m_bytes.size() + (m_original.size() + m_folded.size()) * qsizetype(sizeof(QChar))
        + qsizetype(m_map.size() * sizeof(qint32));
}

bool CaselessSearch::Text::contains(const Key &key) const
{
    qsizetype at = 0;
    return next(key, 0, &at);
}

// ---- One-shot forms ----

bool CaselessSearch::contains(const QString &text, const QString &key, Accents accents)
{
    return Text(text, accents).contains(Key(key, accents));
}

QList<CaselessSearch::Range> CaselessSearch::findAll(const QString &text, const QString &key, Accents accents)
{
    return Text(text, accents).findAll(Key(key, accents));
}

QString CaselessSearch::fold(const QString &s, Accents accents)
{
    return Text(s, accents).folded();
}
