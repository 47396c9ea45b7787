#include "upload/core/MarkdownLinkTargets.h"

#include "hoedown/buffer.h"
#include "hoedown/escape.h"
#include "hoedown/html_blocks.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace {

using Target = MarkdownLinkTargets::Target;
using Kind = MarkdownLinkTargets::Kind;

struct Replacement {
    qsizetype start;
    qsizetype length;
    QString text;
};

struct Range {
    qsizetype start;
    qsizetype end; // exclusive
};

bool isHex(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= '!' && u <= '/') || (u >= ':' && u <= '@') || (u >= '[' && u <= '`') || (u >= '{' && u <= '~');
}

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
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

// ---- Code: where no target lives ---------------------------------------------------------------

// The columns of a line's leading blanks (a tab reaches the next multiple of four), up to four.
int leadingColumns(const QString &line)
{
    int columns = 0;
    for (qsizetype i = 0; i < line.size() && columns < 4; ++i) {
        if (line[i] == QLatin1Char(' ')) {
            ++columns;
        } else if (line[i] == QLatin1Char('\t')) {
            columns = 4;
        } else {
            break;
        }
    }
    return columns;
}

// Whether a line begins a list item: up to three spaces, then "-", "+", "*" or a number with "."
// or ")", then a blank or the line's end.
bool startsListItem(const QString &line)
{
    static const QRegularExpression item(QStringLiteral("^ {0,3}(?:[-+*]|[0-9]{1,9}[.)])(?:[ \t]|$)"));
    return item.match(line).hasMatch();
}

// The element name of a line that opens an HTML block ("<div ...>" at its start, a block element
// not closed on the same line), or empty.
QString openedHtmlBlock(const QString &line)
{
    static const QRegularExpression open(QStringLiteral("^<([A-Za-z][A-Za-z0-9-]*)"));
    const QRegularExpressionMatch match = open.match(line);
    if (!match.hasMatch()) {
        return QString();
    }
    const QString name = match.captured(1);
    const QByteArray latin = name.toLatin1();
    if (!hoedown_block_tag_lookup(latin.constData(), size_t(latin.size()))) {
        return QString();
    }
    return line.contains(QStringLiteral("</") + name, Qt::CaseInsensitive) ? QString() : name;
}

// Fenced and indented code blocks and the code spans of the paragraphs between them, sorted. A
// line indented by four columns is code only where it starts a block: not when it continues a
// paragraph, a list item or an HTML block.
QList<Range> codeRanges(const QString &text)
{
    QList<Range> ranges;
    qsizetype pos = 0;
    QChar fenceChar;
    qsizetype fenceLength = 0;
    qsizetype fenceStart = -1;
    qsizetype paragraphStart = -1; // start of the current run of non-code lines
    qsizetype indentedStart = -1;  // start of the current indented code block
    qsizetype indentedEnd = -1;    // end of its last line that is not blank
    bool inList = false;
    bool previousBlank = true;
    QString htmlBlock; // the element whose HTML block is open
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
        const bool blank = line.trimmed().isEmpty();
        const int columns = leadingColumns(line);
        if (indentedStart >= 0 && !blank && columns < 4) {
            ranges.append({indentedStart, indentedEnd});
            indentedStart = -1;
        }
        const bool inCode = fenceStart >= 0 || indentedStart >= 0;
        if (!inCode && !htmlBlock.isEmpty()) {
            if (line.contains(QStringLiteral("</") + htmlBlock, Qt::CaseInsensitive)) {
                htmlBlock.clear();
            }
        } else if (!inCode && !blank) {
            htmlBlock = openedHtmlBlock(line);
        }
        if (!inCode && !blank && columns < 4) {
            if (startsListItem(line)) {
                inList = true;
            } else if (previousBlank) {
                inList = false;
            }
        }
        if (fenceStart < 0) {
            previousBlank = blank;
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
        } else if (indentedStart >= 0) {
            if (!blank) {
                indentedEnd = end;
            }
        } else if (!blank && columns >= 4 && paragraphStart < 0 && !inList && htmlBlock.isEmpty()) {
            indentedStart = pos;
            indentedEnd = end;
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
        if (end >= text.size()) {
            break;
        }
        pos = end + 1;
    }
    if (fenceStart >= 0) {
        ranges.append({fenceStart, text.size()}); // an unclosed fence runs to the end
    } else if (indentedStart >= 0) {
        ranges.append({indentedStart, indentedEnd});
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

// ---- The scanner -------------------------------------------------------------------------------

// The target of an inline link whose "(" is at `open`: its span (without angle brackets) and the
// position after it. False when what follows is no link target: a target must be followed by
// the closing parenthesis or a title.
bool inlineTarget(const QString &s, qsizetype open, Target *target, qsizetype *after)
{
    const qsizetype end = s.size();
    qsizetype j = open + 1;
    while (j < end && (s[j] == QLatin1Char(' ') || s[j] == QLatin1Char('\t') || s[j] == QLatin1Char('\n'))) {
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
        target->start = j + 1;
        target->length = k - j - 1;
        target->bracketed = true;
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
        target->start = j;
        target->length = k - j;
        target->bracketed = false;
    }
    qsizetype m = k;
    while (m < end && s[m].isSpace()) {
        ++m;
    }
    if (m >= end || !QStringLiteral(")\"'(").contains(s[m])) {
        return false;
    }
    *after = k;
    return target->length > 0;
}

// The element starting with the "<" at `open`: its src and href values (the first of each name)
// and the position after its ">". False when no element starts there.
bool htmlElement(const QString &s, qsizetype open, QList<Target> *out, qsizetype *after)
{
    const qsizetype end = s.size();
    qsizetype i = open + 1;
    if (i >= end || !isAsciiLetter(s[i])) {
        return false;
    }
    while (i < end && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('-')) && s[i].unicode() < 128) {
        ++i;
    }
    const QString element = s.mid(open + 1, i - open - 1).toLower();
    if (i < end && !s[i].isSpace() && s[i] != QLatin1Char('>') && s[i] != QLatin1Char('/')) {
        return false; // "<http:..." and the like are no elements
    }
    QList<Target> found;
    QStringList names;
    while (i < end) {
        while (i < end && s[i].isSpace()) {
            ++i;
        }
        if (i >= end) {
            return false;
        }
        if (s[i] == QLatin1Char('>')) {
            *after = i + 1;
            out->append(found);
            return true;
        }
        if (s[i] == QLatin1Char('/')) {
            ++i;
            continue;
        }
        const qsizetype nameStart = i;
        while (i < end && !s[i].isSpace() && !QStringLiteral("=>/\"'<").contains(s[i])) {
            ++i;
        }
        if (i == nameStart) {
            return false;
        }
        const QString name = s.mid(nameStart, i - nameStart).toLower();
        qsizetype j = i;
        while (j < end && s[j].isSpace()) {
            ++j;
        }
        if (j >= end || s[j] != QLatin1Char('=')) {
            continue; // an attribute without a value
        }
        ++j;
        while (j < end && s[j].isSpace()) {
            ++j;
        }
        if (j >= end) {
            return false;
        }
        Target value;
        value.kind = Kind::HtmlAttribute;
        value.element = element;
        value.attribute = name;
        if (s[j] == QLatin1Char('"') || s[j] == QLatin1Char('\'')) {
            const qsizetype close = s.indexOf(s[j], j + 1);
            if (close < 0) {
                return false;
            }
            value.quote = s[j];
            value.start = j + 1;
            value.length = close - j - 1;
            i = close + 1;
        } else {
            qsizetype k = j;
            while (k < end && !s[k].isSpace() && !QStringLiteral("\"'=<>`").contains(s[k])) {
                ++k;
            }
            if (k == j) {
                return false;
            }
            value.start = j;
            value.length = k - j;
            i = k;
        }
        if ((name == QLatin1String("src") || name == QLatin1String("href")) && !names.contains(name)) {
            names << name;
            found.append(value);
        }
    }
    return false;
}

// Whether the line after the "\n" at `at` is blank: the paragraph ends there.
bool blankLineFollows(const QString &s, qsizetype at)
{
    for (qsizetype i = at + 1; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('\n')) {
            return true;
        }
        if (s[i] != QLatin1Char(' ') && s[i] != QLatin1Char('\t') && s[i] != QLatin1Char('\r')) {
            return false;
        }
    }
    return true;
}

// ---- Writing targets ----------------------------------------------------------------------------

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

// A remote address written as a Markdown target of the same form.
QString writtenTarget(const QString &remote, bool bracketed)
{
    return bracketed ? QLatin1Char('<') + percentEscaped(remote, QStringLiteral("<>\n\r")) + QLatin1Char('>')
                     : percentEscaped(remote, QStringLiteral(" ()<>\t\n\r"));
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

// ---- Reading targets ----------------------------------------------------------------------------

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
        if (text[i] == QLatin1Char('\\') && i + 1 < text.size() && text[i + 1].unicode() < 128
            && (text[i + 1].isPunct() || text[i + 1].isSymbol())) {
            ++i;
        }
        out.append(text[i]);
    }
    return out;
}

// Sources by their comparable form.
QHash<QString, QString> comparable(const MarkdownLinkTargets::Sources &sources)
{
    QHash<QString, QString> remote;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it) {
        if (!it.key().isEmpty() && !it.value().isEmpty()) {
            remote.insert(MarkdownLinkTargets::normalizedTarget(it.key()), it.value());
        }
    }
    return remote;
}

// The replacement of an img element's src by an uploaded image's address, in the value's quoting.
void imgSourceReplacement(const QString &text, const Target &target, const QHash<QString, QString> &remote,
                          QList<Replacement> *out)
{
    if (target.element != QLatin1String("img") || target.attribute != QLatin1String("src")) {
        return;
    }
    const auto found = remote.constFind(MarkdownLinkTargets::normalizedTarget(text.mid(target.start, target.length)));
    if (found == remote.cend()) {
        return;
    }
    QString url = htmlAttributeEscaped(MarkdownLinkTargets::encodedStringWithURLString(found.value()));
    if (target.quote == QLatin1Char('\'')) {
        url.replace(QLatin1Char('\''), QStringLiteral("&#39;"));
    } else if (target.quote.isNull()) {
        url = QLatin1Char('"') + url + QLatin1Char('"');
    }
    out->append({target.start, target.length, url});
}

} // namespace

QList<MarkdownLinkTargets::Target> MarkdownLinkTargets::targets(const QString &markdown)
{
    QList<Target> found;
    const QList<Range> code = codeRanges(markdown);
    qsizetype nextCode = 0;
    struct Opener {
        qsizetype at;
        bool image;
    };
    QList<Opener> openers;
    const qsizetype end = markdown.size();
    qsizetype i = 0;
    while (i < end) {
        while (nextCode < code.size() && code[nextCode].end <= i) {
            ++nextCode;
        }
        if (nextCode < code.size() && code[nextCode].start <= i) {
            i = code[nextCode].end;
            continue;
        }
        const QChar c = markdown[i];
        if (c == QLatin1Char('\\')) {
            i += 2;
        } else if (c == QLatin1Char('\n')) {
            if (blankLineFollows(markdown, i)) {
                openers.clear(); // a bracket never closes across paragraphs
            }
            ++i;
        } else if (c == QLatin1Char('!') && i + 1 < end && markdown[i + 1] == QLatin1Char('[')) {
            openers.append({i + 1, true});
            i += 2;
        } else if (c == QLatin1Char('[')) {
            openers.append({i, false});
            ++i;
        } else if (c == QLatin1Char(']')) {
            if (openers.isEmpty()) {
                ++i;
                continue;
            }
            const Opener opener = openers.takeLast();
            Target target;
            qsizetype after = 0;
            if (i + 1 < end && markdown[i + 1] == QLatin1Char('(') && inlineTarget(markdown, i + 1, &target, &after)) {
                target.kind = opener.image ? Kind::Image : Kind::Link;
                found.append(target);
                i = after;
                continue;
            }
            ++i;
        } else if (c == QLatin1Char('<')) {
            qsizetype after = 0;
            i = htmlElement(markdown, i, &found, &after) ? after : i + 1;
        } else {
            ++i;
        }
    }

    static const QRegularExpression definition(
        QStringLiteral("^ {0,3}\\[(?:[^\\]\\\\\\n]|\\\\.)+\\]:[ \\t]*(?:<([^>\\n]*)>|(\\S+))"),
        QRegularExpression::MultilineOption);
    for (auto it = definition.globalMatch(markdown); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (insideAny(code, match.capturedStart())) {
            continue;
        }
        const int group = match.capturedStart(1) >= 0 ? 1 : 2;
        Target target;
        target.kind = Kind::Definition;
        target.start = match.capturedStart(group);
        target.length = match.capturedLength(group);
        target.bracketed = group == 1;
        found.append(target);
    }
    std::stable_sort(found.begin(), found.end(), [](const Target &a, const Target &b) { return a.start < b.start; });
    return found;
}

QList<MarkdownLinkTargets::Target> MarkdownLinkTargets::htmlTargets(const QString &html)
{
    QList<Target> found;
    for (qsizetype i = html.indexOf(QLatin1Char('<')); i >= 0;) {
        qsizetype after = 0;
        i = html.indexOf(QLatin1Char('<'), htmlElement(html, i, &found, &after) ? after : i + 1);
    }
    return found;
}

// ---- One source, one address -------------------------------------------------------------------

QString MarkdownLinkTargets::htmlFormOfTarget(const QString &target)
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

QString MarkdownLinkTargets::replaceTarget(const QString &markdown, const QString &source, const QString &remote)
{
    if (source.isEmpty() || markdown.isEmpty()) {
        return markdown;
    }
    QList<Replacement> replacements;
    for (const Target &target : targets(markdown)) {
        const QString written = markdown.mid(target.start, target.length);
        if (target.kind == Kind::HtmlAttribute) {
            if (target.quote == QLatin1Char('"') && written == source) {
                replacements.append({target.start, target.length, remote.toHtmlEscaped()});
            }
            continue;
        }
        if (written.isEmpty() || (written != source && htmlFormOfTarget(written) != source)) {
            continue;
        }
        if (target.bracketed) {
            replacements.append({target.start - 1, target.length + 2, writtenTarget(remote, true)});
        } else {
            replacements.append({target.start, target.length, writtenTarget(remote, false)});
        }
    }
    return applied(markdown, replacements);
}

// ---- Uploaded images ---------------------------------------------------------------------------

QString MarkdownLinkTargets::normalizedTarget(const QString &target)
{
    return percentDecoded(backslashesRead(entitiesRead(target.trimmed())));
}

QString MarkdownLinkTargets::encodedStringWithURLString(const QString &url)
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

QString MarkdownLinkTargets::rewriteMarkdown(const QString &markdown, const Sources &sources)
{
    const QHash<QString, QString> remote = comparable(sources);
    if (remote.isEmpty()) {
        return markdown;
    }
    QList<Replacement> replacements;
    for (const Target &target : targets(markdown)) {
        if (target.kind == Kind::HtmlAttribute) {
            imgSourceReplacement(markdown, target, remote, &replacements);
        } else if (target.kind == Kind::Image || target.kind == Kind::Definition) {
            const auto found = remote.constFind(normalizedTarget(markdown.mid(target.start, target.length)));
            if (found != remote.cend()) {
                replacements.append({target.start, target.length, encodedStringWithURLString(found.value())});
            }
        }
    }
    return applied(markdown, replacements);
}

QString MarkdownLinkTargets::rewriteHTML(const QString &html, const Sources &sources)
{
    const QHash<QString, QString> remote = comparable(sources);
    if (remote.isEmpty()) {
        return html;
    }
    QList<Replacement> replacements;
    for (const Target &target : htmlTargets(html)) {
        imgSourceReplacement(html, target, remote, &replacements);
    }
    return applied(html, replacements);
}
