#include "upload/core/KPLImageLinkRewriter.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct Replacement {
    qsizetype start;
    qsizetype length;
    QString text;
};

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

// The characters a URL path holds as they are.
bool isPathCharacter(QChar c)
{
    if (c.unicode() >= 128) {
        return false;
    }
    if (c.isLetterOrNumber()) {
        return true;
    }
    return QStringLiteral("!$&'()*+,-./:=@_~").contains(c);
}

QString percentDecoded(const QString &text)
{
    if (!text.contains(QLatin1Char('%'))) {
        return text;
    }
    QByteArray bytes;
    const QByteArray utf8 = text.toUtf8();
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '%' && i + 2 < utf8.size() && isHex(QChar(utf8[i + 1])) && isHex(QChar(utf8[i + 2]))) {
            bytes.append(char(QByteArray::fromHex(utf8.mid(i + 1, 2)).at(0)));
            i += 2;
        } else {
            bytes.append(utf8[i]);
        }
    }
    const QString decoded = QString::fromUtf8(bytes);
    return decoded.contains(QChar::ReplacementCharacter) && !text.contains(QChar::ReplacementCharacter) ? text : decoded;
}

QString entitiesRead(QString text)
{
    if (!text.contains(QLatin1Char('&'))) {
        return text;
    }
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&#x27;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

QString backslashesRead(const QString &text)
{
    if (!text.contains(QLatin1Char('\\'))) {
        return text;
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1].unicode() < 128 && text[i + 1].isPunct()) {
            ++i;
        } else if (text[i] == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1].isSymbol() && text[i + 1].unicode() < 128) {
            ++i;
        }
        out.append(text[i]);
    }
    return out;
}

QString htmlAttributeEscaped(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    out.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    out.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    out.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return out;
}

// Sources by their comparable form.
QHash<QString, QString> comparable(const KPLImageLinkRewriter::Sources &sources)
{
    QHash<QString, QString> remote;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty()) {
            remote.insert(KPLImageLinkRewriter::normalizedTarget(it.key()), it.value());
        }
    }
    return remote;
}

QString applied(const QString &text, QList<Replacement> replacements)
{
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement &a, const Replacement &b) { return a.start > b.start; });
    QString out = text;
    qsizetype lastStart = text.size() + 1;
    for (const Replacement &r : replacements) {
        if (r.start + r.length > lastStart) {
            continue; // overlaps one already made
        }
        out.replace(r.start, r.length, r.text);
        lastStart = r.start;
    }
    return out;
}

// ---- Markdown structure: what is code -----------------------------------------------------------

struct Range {
    qsizetype start;
    qsizetype end; // exclusive
};

// Fenced code blocks and code spans: no image lives inside them.
QList<Range> codeRanges(const QString &text)
{
    QList<Range> ranges;
    qsizetype pos = 0;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    qsizetype fenceStart = -1;
    qsizetype paragraphStart = -1; // start of the current run of non-code lines
    auto spansIn = [&](qsizetype from, qsizetype to) {
        // Code spans: a run of backticks closed by a run of the same length.
        qsizetype i = from;
        while (i < to) {
            if (text[i] == QLatin1Char('\\')) {
                i += 2;
                continue;
            }
            if (text[i] != QLatin1Char('`')) {
                ++i;
                continue;
            }
            qsizetype run = 0;
            while (i + run < to && text[i + run] == QLatin1Char('`')) {
                ++run;
            }
            qsizetype j = i + run;
            bool closed = false;
            while (j < to) {
                if (text[j] != QLatin1Char('`')) {
                    ++j;
                    continue;
                }
                qsizetype other = 0;
                while (j + other < to && text[j + other] == QLatin1Char('`')) {
                    ++other;
                }
                if (other == run) {
                    ranges.append({i, j + other});
                    i = j + other;
                    closed = true;
                    break;
                }
                j += other;
            }
            if (!closed) {
                i += run;
            }
        }
    };
    while (pos <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), pos);
        if (end < 0) {
            end = text.size();
        }
        const QString line = text.mid(pos, end - pos);
        qsizetype indent = 0;
        while (indent < line.size() && indent < 4 && line[indent] == QLatin1Char(' ')) {
            ++indent;
        }
        if (fenceStart >= 0) {
            qsizetype run = 0;
            while (indent + run < line.size() && line[indent + run] == fenceChar) {
                ++run;
            }
            if (indent < 4 && run >= fenceLength && line.mid(indent + run).trimmed().isEmpty()) {
                ranges.append({fenceStart, end});
                fenceStart = -1;
            }
        } else if (indent < 4 && indent < line.size()
                   && (line[indent] == QLatin1Char('`') || line[indent] == QLatin1Char('~'))) {
            const QChar c = line[indent];
            qsizetype run = 0;
            while (indent + run < line.size() && line[indent + run] == c) {
                ++run;
            }
            if (run >= 3 && !(c == QLatin1Char('`') && line.mid(indent + run).contains(QLatin1Char('`')))) {
                if (paragraphStart >= 0) {
                    spansIn(paragraphStart, pos);
                    paragraphStart = -1;
                }
                fenceChar = c;
                fenceLength = run;
                fenceStart = pos;
            } else if (paragraphStart < 0) {
                paragraphStart = pos;
            }
        } else if (line.trimmed().isEmpty()) {
            if (paragraphStart >= 0) {
                spansIn(paragraphStart, pos);
                paragraphStart = -1;
            }
        } else if (paragraphStart < 0) {
            paragraphStart = pos;
        }
        pos = end + 1;
    }
    if (fenceStart >= 0) {
        ranges.append({fenceStart, text.size()});
    } else if (paragraphStart >= 0) {
        spansIn(paragraphStart, text.size());
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.start < b.start; });
    return ranges;
}

bool insideAny(const QList<Range> &ranges, qsizetype position)
{
    auto it = std::upper_bound(ranges.begin(), ranges.end(), position,
                               [](qsizetype p, const Range &r) { return p < r.start; });
    if (it == ranges.begin()) {
        return false;
    }
    --it;
    return position >= it->start && position < it->end;
}

// The destination of an inline image whose "(" is at `open`: its range without angle brackets.
bool inlineDestination(const QString &text, qsizetype open, qsizetype *start, qsizetype *length)
{
    qsizetype i = open + 1;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t') || text[i] == QLatin1Char('\n'))) {
        ++i;
    }
    if (i >= text.size()) {
        return false;
    }
    if (text[i] == QLatin1Char('<')) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), i + 1);
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), i + 1);
        if (close < 0 || (lineEnd >= 0 && lineEnd < close)) {
            return false;
        }
        *start = i + 1;
        *length = close - i - 1;
        return true;
    }
    qsizetype j = i;
    int depth = 0;
    while (j < text.size()) {
        const QChar c = text[j];
        if (c == QLatin1Char('\\') && j + 1 < text.size()) {
            j += 2;
            continue;
        }
        if (c.isSpace()) {
            break;
        }
        if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')')) {
            if (depth == 0) {
                break;
            }
            --depth;
        }
        ++j;
    }
    if (j == i) {
        return false;
    }
    *start = i;
    *length = j - i;
    return true;
}

// The "]" closing the bracket opened at `open`, brackets nested and escapes skipped; -1 when none
// closes it within the paragraph.
qsizetype closingBracket(const QString &text, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\\')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            ++depth;
        } else if (c == QLatin1Char(']')) {
            if (--depth == 0) {
                return i;
            }
        } else if (c == QLatin1Char('\n') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
            return -1;
        }
    }
    return -1;
}

void imgSourceReplacements(const QString &text, const QHash<QString, QString> &remote, const QList<Range> &code,
                           QList<Replacement> *out)
{
    static const QRegularExpression tag(QStringLiteral("<img\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression src(QStringLiteral("\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'=<>`]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch element = it.next();
        if (insideAny(code, element.capturedStart())) {
            continue;
        }
        const QRegularExpressionMatch attribute = src.match(element.captured(0));
        if (!attribute.hasMatch()) {
            continue;
        }
        int group = 1;
        while (group <= 3 && attribute.capturedStart(group) < 0) {
            ++group;
        }
        const QString value = attribute.captured(group);
        const auto found = remote.constFind(KPLImageLinkRewriter::normalizedTarget(value));
        if (found == remote.cend()) {
            continue;
        }
        QString url = htmlAttributeEscaped(KPLImageLinkRewriter::encodedStringWithURLString(found.value()));
        if (group == 2) {
            url.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
        } else if (group == 3) {
            url = QLatin1Char('"') + url + QLatin1Char('"');
        }
        out->append({element.capturedStart() + attribute.capturedStart(group), attribute.capturedLength(group), url});
    }
}

} // namespace

QString KPLImageLinkRewriter::normalizedTarget(const QString &target)
{
    return percentDecoded(backslashesRead(entitiesRead(target.trimmed())));
}

QString KPLImageLinkRewriter::encodedStringWithURLString(const QString &url)
{
    if (url.isEmpty()) {
        return QString();
    }
    const qsizetype slashes = url.indexOf(QStringLiteral("//"));
    if (slashes < 0) {
        return url;
    }
    qsizetype query = url.lastIndexOf(QLatin1Char('?'));
    if (query < slashes) {
        query = url.size();
    }
    const QString head = url.left(slashes);
    const QString middle = url.mid(slashes, query - slashes);
    const QString tail = url.mid(query);
    QString encoded;
    encoded.reserve(middle.size());
    for (qsizetype i = 0; i < middle.size(); ++i) {
        const QChar c = middle[i];
        if (c == QLatin1Char('%') && i + 2 < middle.size() && isHex(middle[i + 1]) && isHex(middle[i + 2])) {
            encoded.append(c); // an escape already made stays
        } else if (isPathCharacter(c)) {
            encoded.append(c);
        } else {
            QString one = c;
            if (c.isHighSurrogate() && i + 1 < middle.size()) {
                one = middle.mid(i, 2);
                ++i;
            }
            for (const char byte : one.toUtf8()) {
                encoded.append(QStringLiteral("%%1").arg(uchar(byte), 2, 16, QLatin1Char('0')).toUpper());
            }
        }
    }
    return head + encoded + tail;
}

QString KPLImageLinkRewriter::rewriteMarkdown(const QString &markdown, const Sources &sources)
{
    const QHash<QString, QString> remote = comparable(sources);
    if (remote.isEmpty()) {
        return markdown;
    }
    const QList<Range> code = codeRanges(markdown);
    QList<Replacement> replacements;
    auto replace = [&](qsizetype start, qsizetype length) {
        const auto found = remote.constFind(normalizedTarget(markdown.mid(start, length)));
        if (found != remote.cend()) {
            replacements.append({start, length, encodedStringWithURLString(found.value())});
        }
    };

    // Inline images: ![alt](target "title").
    for (qsizetype at = markdown.indexOf(QStringLiteral("![")); at >= 0; at = markdown.indexOf(QStringLiteral("!["), at + 2)) {
        if (insideAny(code, at) || (at > 0 && markdown[at - 1] == QLatin1Char('\\'))) {
            continue;
        }
        const qsizetype close = closingBracket(markdown, at + 1);
        if (close < 0 || close + 1 >= markdown.size() || markdown[close + 1] != QLatin1Char('(')) {
            continue;
        }
        qsizetype start = 0;
        qsizetype length = 0;
        if (inlineDestination(markdown, close + 1, &start, &length)) {
            replace(start, length);
        }
    }

    // Reference definitions: [id]: target "title".
    static const QRegularExpression definition(QStringLiteral("^ {0,3}\\[(?:[^\\]\\\\\\n]|\\\\.)+\\]:[ \\t]*(?:<([^>\\n]*)>|(\\S+))"),
                                               QRegularExpression::MultilineOption);
    for (auto it = definition.globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (insideAny(code, match.capturedStart())) {
            continue;
        }
        const int group = match.capturedStart(1) >= 0 ? 1 : 2;
        replace(match.capturedStart(group), match.capturedLength(group));
    }

    // Images written as HTML.
    imgSourceReplacements(markdown, remote, code, &replacements);
    return applied(markdown, replacements);
}

QString KPLImageLinkRewriter::rewriteHTML(const QString &html, const Sources &sources)
{
    const QHash<QString, QString> remote = comparable(sources);
    if (remote.isEmpty()) {
        return html;
    }
    QList<Replacement> replacements;
    imgSourceReplacements(html, remote, {}, &replacements);
    return applied(html, replacements);
}
