#include "publish/core/MarkdownLinkTargets.h"

#include "hoedown/buffer.h"
#include "hoedown/escape.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct Span {
    qsizetype start;
    qsizetype length;
    QString text;
};

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

QString percentEscaped(const QString &text, const QString &characters)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (characters.contains(c)) {
            out += QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    return out;
}

// The remote address written as a target of the same form.
QString writtenTarget(const QString &remote, bool bracketed)
{
    return bracketed ? QLatin1Char('<') + percentEscaped(remote, QStringLiteral("<>\n\r")) + QLatin1Char('>')
                     : percentEscaped(remote, QStringLiteral(" ()<>\t\n\r"));
}

bool names(const QString &target, const QString &source)
{
    return !target.isEmpty() && (target == source || MarkdownLinkTargets::htmlFormOfTarget(target) == source);
}

// Fenced code blocks: [start, end) ranges of the text that hold no targets.
QList<QPair<qsizetype, qsizetype>> fencedBlocks(const QString &text)
{
    static const QRegularExpression fence(QStringLiteral("^ {0,3}(`{3,}|~{3,})"));
    QList<QPair<qsizetype, qsizetype>> blocks;
    qsizetype lineStart = 0;
    qsizetype blockStart = -1;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0) {
            lineEnd = text.size();
        }
        const QString line = text.mid(lineStart, lineEnd - lineStart);
        const QRegularExpressionMatch match = fence.match(line);
        if (blockStart < 0) {
            if (match.hasMatch()) {
                blockStart = lineStart;
                fenceChar = match.captured(1).at(0);
                fenceLength = match.capturedLength(1);
            }
        } else if (match.hasMatch() && match.captured(1).at(0) == fenceChar && match.capturedLength(1) >= fenceLength
                   && line.mid(match.capturedEnd(1)).trimmed().isEmpty()) {
            blocks.append({blockStart, lineEnd});
            blockStart = -1;
        }
        if (lineEnd >= text.size()) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    if (blockStart >= 0) {
        blocks.append({blockStart, text.size()}); // an unclosed fence runs to the end
    }
    return blocks;
}

// An inline target right after "](" at `from`: its span (without angle brackets) and whether it
// was in brackets; false when no target of a link follows.
bool inlineTarget(const QString &s, qsizetype from, qsizetype end, qsizetype *start, qsizetype *length,
                  qsizetype *after, bool *bracketed)
{
    qsizetype j = from;
    while (j < end && (s[j] == QLatin1Char(' ') || s[j] == QLatin1Char('\t'))) {
        ++j;
    }
    qsizetype k = j;
    if (j < end && s[j] == QLatin1Char('<')) {
        k = j + 1;
        while (k < end && s[k] != QLatin1Char('>') && s[k] != QLatin1Char('\n') && s[k] != QLatin1Char('<')) {
            ++k;
        }
        if (k >= end || s[k] != QLatin1Char('>')) {
            return false;
        }
        *start = j + 1;
        *length = k - j - 1;
        *bracketed = true;
        ++k;
    } else {
        int depth = 0;
        while (k < end) {
            const QChar c = s[k];
            if (c == QLatin1Char('\\') && k + 1 < end) {
                k += 2;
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
            ++k;
        }
        *start = j;
        *length = k - j;
        *bracketed = false;
    }
    qsizetype m = k;
    while (m < end && s[m].isSpace()) {
        ++m;
    }
    if (m >= end || !QStringLiteral(")\"'(").contains(s[m])) {
        return false;
    }
    *after = k;
    return *length > 0;
}

// Inline targets of s[begin, end), code spans skipped.
void collectInlineTargets(const QString &s, qsizetype begin, qsizetype end, const QString &source,
                          const QString &remote, QList<Span> *spans)
{
    qsizetype i = begin;
    while (i < end) {
        const QChar c = s[i];
        if (c == QLatin1Char('\\')) {
            i += 2;
            continue;
        }
        if (c == QLatin1Char('`')) {
            qsizetype run = 0;
            while (i + run < end && s[i + run] == QLatin1Char('`')) {
                ++run;
            }
            const QString ticks(run, QLatin1Char('`'));
            qsizetype close = i + run;
            qsizetype found = -1;
            while ((close = s.indexOf(ticks, close)) >= 0 && close < end) {
                qsizetype closeRun = 0;
                while (close + closeRun < end && s[close + closeRun] == QLatin1Char('`')) {
                    ++closeRun;
                }
                if (closeRun == run) {
                    found = close;
                    break;
                }
                close += closeRun;
            }
            i = found >= 0 ? found + run : i + run;
            continue;
        }
        if (c == QLatin1Char(']') && i + 1 < end && s[i + 1] == QLatin1Char('(')) {
            qsizetype start = 0;
            qsizetype length = 0;
            qsizetype after = 0;
            bool bracketed = false;
            if (inlineTarget(s, i + 2, end, &start, &length, &after, &bracketed)) {
                if (names(s.mid(start, length), source)) {
                    const qsizetype from = bracketed ? start - 1 : start;
                    const qsizetype to = bracketed ? start + length + 1 : start + length;
                    spans->append({from, to - from, writtenTarget(remote, bracketed)});
                }
                i = after;
                continue;
            }
        }
        ++i;
    }
}

} // namespace

namespace MarkdownLinkTargets {

QString htmlFormOfTarget(const QString &target)
{
    QString unescaped;
    unescaped.reserve(target.size());
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target[i] == QLatin1Char('\\') && i + 1 < target.size() && isAsciiPunctuation(target[i + 1])) {
            ++i;
        }
        unescaped += target[i];
    }
    const QByteArray bytes = unescaped.toUtf8();
    hoedown_buffer *buffer = hoedown_buffer_create(64);
    hoedown_href_escape(buffer, reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()));
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(buffer->data), qsizetype(buffer->size));
    hoedown_buffer_free(buffer);
    return html;
}

QString replaceTarget(const QString &markdown, const QString &source, const QString &remote)
{
    if (source.isEmpty() || markdown.isEmpty()) {
        return markdown;
    }
    // The stretches outside fenced code blocks.
    QList<QPair<qsizetype, qsizetype>> open;
    qsizetype from = 0;
    for (const auto &[blockStart, blockEnd] : fencedBlocks(markdown)) {
        open.append({from, blockStart});
        from = blockEnd;
    }
    open.append({from, markdown.size()});

    static const QRegularExpression reference(
        QStringLiteral("^ {0,3}\\[(?:[^\\]\\\\\\n]|\\\\.)+\\]:[ \\t]*(?:<([^>\\n]*)>|(\\S+))"),
        QRegularExpression::MultilineOption);
    static const QRegularExpression attribute(QStringLiteral("\\b(?:src|href)\\s*=\\s*\"([^\"]*)\""),
                                              QRegularExpression::CaseInsensitiveOption);
    QList<Span> spans;
    for (const auto &[begin, end] : open) {
        if (begin >= end) {
            continue;
        }
        collectInlineTargets(markdown, begin, end, source, remote, &spans);
        const QString part = markdown.mid(begin, end - begin);
        for (auto it = reference.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            const int group = match.capturedStart(1) >= 0 ? 1 : 2;
            if (names(match.captured(group), source)) {
                const qsizetype start = begin + match.capturedStart(group) - (group == 1 ? 1 : 0);
                const qsizetype length = match.capturedLength(group) + (group == 1 ? 2 : 0);
                spans.append({start, length, writtenTarget(remote, group == 1)});
            }
        }
        for (auto it = attribute.globalMatch(part); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            if (match.captured(1) == source) {
                spans.append({begin + match.capturedStart(1), match.capturedLength(1), remote.toHtmlEscaped()});
            }
        }
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) { return a.start > b.start; });
    QString result = markdown;
    qsizetype lastStart = result.size() + 1;
    for (const Span &span : spans) {
        if (span.start + span.length > lastStart) {
            continue; // overlaps a later replacement
        }
        result.replace(span.start, span.length, span.text);
        lastStart = span.start;
    }
    return result;
}

} // namespace MarkdownLinkTargets
