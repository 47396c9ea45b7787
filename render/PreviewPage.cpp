#include "render/PreviewPage.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace std::string_view_literals;

bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\f' || u == u'\r';
}

bool isAsciiAlpha(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

template <size_t N>
bool among(std::string_view name, const std::array<std::string_view, N> &names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements with no content and no end tag.
constexpr std::array kVoid{"area"sv, "base"sv, "basefont"sv, "bgsound"sv, "br"sv, "col"sv, "embed"sv, "hr"sv,
                           "img"sv, "image"sv, "input"sv, "keygen"sv, "link"sv, "meta"sv, "param"sv, "source"sv,
                           "track"sv, "wbr"sv};
// Elements whose content is text up to their end tag.
constexpr std::array kRawText{"style"sv, "xmp"sv, "iframe"sv, "noembed"sv, "noframes"sv, "textarea"sv, "title"sv,
                              "script"sv};
// Tags the parser treats in ways a cut could change (they reach outside the element, or change how
// everything after them is read).
constexpr std::array kRefused{"html"sv, "head"sv, "body"sv, "frameset"sv, "frame"sv, "plaintext"sv, "template"sv,
                              "noscript"sv, "isindex"sv};
// Start tags that close an open paragraph.
constexpr std::array kClosesParagraph{
    "address"sv, "article"sv, "aside"sv,  "blockquote"sv, "center"sv, "details"sv, "dialog"sv, "dir"sv,
    "div"sv,     "dl"sv,      "fieldset"sv, "figcaption"sv, "figure"sv, "footer"sv, "header"sv, "hgroup"sv,
    "main"sv,    "menu"sv,    "nav"sv,    "ol"sv,         "p"sv,      "search"sv, "section"sv, "summary"sv,
    "ul"sv,      "h1"sv,      "h2"sv,     "h3"sv,         "h4"sv,     "h5"sv,     "h6"sv,      "pre"sv,
    "listing"sv, "form"sv,    "table"sv,  "hr"sv,         "xmp"sv,    "li"sv,     "dd"sv,      "dt"sv};
// Elements that end the search for an open paragraph or button.
constexpr std::array kScopeLimit{"applet"sv, "caption"sv, "html"sv, "table"sv, "td"sv, "th"sv, "marquee"sv,
                                 "object"sv, "template"sv, "button"sv};
// Elements that end the search for an open list item (the parser's special elements but address,
// div and p).
constexpr std::array kListItemLimit{
    "applet"sv, "area"sv,    "article"sv, "aside"sv,   "base"sv,     "basefont"sv, "bgsound"sv, "blockquote"sv,
    "body"sv,   "br"sv,      "button"sv,  "caption"sv, "center"sv,   "col"sv,      "colgroup"sv, "details"sv,
    "dir"sv,    "dl"sv,      "embed"sv,   "fieldset"sv, "figcaption"sv, "figure"sv, "footer"sv,  "form"sv,
    "frame"sv,  "frameset"sv, "h1"sv,     "h2"sv,      "h3"sv,       "h4"sv,       "h5"sv,      "h6"sv,
    "head"sv,   "header"sv,  "hgroup"sv,  "hr"sv,      "html"sv,     "iframe"sv,   "img"sv,     "input"sv,
    "keygen"sv, "link"sv,    "listing"sv, "main"sv,    "marquee"sv,  "menu"sv,     "meta"sv,    "nav"sv,
    "noembed"sv, "noframes"sv, "noscript"sv, "object"sv, "ol"sv,     "param"sv,    "plaintext"sv, "pre"sv,
    "script"sv, "search"sv,  "section"sv, "select"sv,  "source"sv,   "style"sv,    "summary"sv, "table"sv,
    "tbody"sv,  "td"sv,      "template"sv, "textarea"sv, "tfoot"sv,  "th"sv,       "thead"sv,   "title"sv,
    "tr"sv,     "track"sv,   "ul"sv,      "wbr"sv,     "xmp"sv};
// Parts of a table: only inside the table context they belong to.
constexpr std::array kTableParts{"caption"sv, "colgroup"sv, "col"sv, "thead"sv, "tbody"sv, "tfoot"sv, "tr"sv,
                                 "td"sv, "th"sv};
// HTML tags that end SVG or MathML content.
constexpr std::array kLeavesForeign{
    "b"sv,  "big"sv, "blockquote"sv, "body"sv, "br"sv,  "center"sv, "code"sv, "dd"sv,   "div"sv,   "dl"sv,
    "dt"sv, "em"sv,  "embed"sv,      "h1"sv,   "h2"sv,  "h3"sv,     "h4"sv,   "h5"sv,   "h6"sv,    "head"sv,
    "hr"sv, "i"sv,   "img"sv,        "li"sv,   "listing"sv, "menu"sv, "meta"sv, "nobr"sv, "ol"sv,   "p"sv,
    "pre"sv, "ruby"sv, "s"sv,        "small"sv, "span"sv, "strong"sv, "strike"sv, "sub"sv, "sup"sv, "table"sv,
    "tt"sv, "u"sv,   "ul"sv,         "var"sv,  "font"sv};

struct Tag {
    std::string name; // lower case
    bool end = false;
    bool selfClosing = false;
    qsizetype next = 0; // just past the '>'
    QString classValue; // the class attribute, when asked for
};

// Reads the tag at `pos` ("<" or "</" followed by a letter) as the HTML tokenizer does; nothing when
// the text ends inside it.
std::optional<Tag> readTag(QStringView s, qsizetype pos, bool wantClass = false)
{
    const qsizetype n = s.size();
    Tag tag;
    qsizetype i = pos + 1;
    if (i < n && s[i] == u'/') {
        tag.end = true;
        ++i;
    }
    while (i < n && !isSpace(s[i]) && s[i] != u'/' && s[i] != u'>') {
        const char16_t u = s[i].unicode();
        tag.name += u < 128 ? char(u >= u'A' && u <= u'Z' ? u + 32 : u) : '?';
        ++i;
    }
    while (i < n) {
        const QChar c = s[i];
        if (c == u'>') {
            tag.next = i + 1;
            return tag;
        }
        if (isSpace(c)) {
            ++i;
            continue;
        }
        if (c == u'/') {
            ++i;
            if (i < n && s[i] == u'>') {
                tag.selfClosing = true;
            }
            continue;
        }
        const qsizetype nameStart = i;
        ++i; // the first character of a name may be '='
        while (i < n && !isSpace(s[i]) && s[i] != u'/' && s[i] != u'>' && s[i] != u'=') {
            ++i;
        }
        const QStringView attribute = s.mid(nameStart, i - nameStart);
        while (i < n && isSpace(s[i])) {
            ++i;
        }
        if (i < n && s[i] == u'=') {
            ++i;
            while (i < n && isSpace(s[i])) {
                ++i;
            }
            qsizetype valueStart = i, valueEnd = i;
            if (i < n && (s[i] == u'"' || s[i] == u'\'')) {
                const qsizetype close = s.indexOf(s[i], i + 1);
                if (close < 0) {
                    return std::nullopt;
                }
                valueStart = i + 1;
                valueEnd = close;
                i = close + 1;
            } else {
                while (i < n && !isSpace(s[i]) && s[i] != u'>') {
                    ++i;
                }
                valueEnd = i;
            }
            if (wantClass && attribute.compare(QLatin1String("class"), Qt::CaseInsensitive) == 0 && tag.classValue.isNull()) {
                tag.classValue = s.mid(valueStart, valueEnd - valueStart).toString();
            }
        }
    }
    return std::nullopt;
}

struct OpenElement {
    std::string name;
    bool foreign = false; // SVG or MathML
};

class Cutter
{
public:
    explicit Cutter(QStringView s) : m_s(s) {}

    std::optional<QVector<PreviewPage::Block>> run()
    {
        if (m_s.contains(QChar(0))) {
            return std::nullopt;
        }
        const qsizetype n = m_s.size();
        qsizetype pos = 0;
        while (pos < n) {
            const qsizetype lt = m_s.indexOf(u'<', pos);
            const qsizetype textEnd = lt < 0 ? n : lt;
            if (textEnd > pos && !text(m_s.mid(pos, textEnd - pos))) {
                return std::nullopt;
            }
            if (lt < 0) {
                break;
            }
            pos = markup(lt);
            if (pos < 0) {
                return std::nullopt;
            }
        }
        if (!m_stack.empty()) {
            return std::nullopt;
        }
        if (n > m_blockStart) {
            addBlock(n);
        }
        return m_blocks;
    }

private:
    const OpenElement *current() const { return m_stack.empty() ? nullptr : &m_stack.back(); }
    bool currentIs(std::string_view name) const { return current() && !current()->foreign && current()->name == name; }
    bool inTableContext() const
    {
        static constexpr std::array kTable{"table"sv, "tbody"sv, "thead"sv, "tfoot"sv, "tr"sv, "colgroup"sv};
        return current() && !current()->foreign && among(current()->name, kTable);
    }
    bool anyOpen(std::string_view name) const
    {
        return std::any_of(m_stack.begin(), m_stack.end(), [&](const OpenElement &e) { return !e.foreign && e.name == name; });
    }
    // An open `name` the parser would reach from the current node before a scope limit.
    bool inScope(std::string_view name) const
    {
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
            if (it->foreign) {
                return false;
            }
            if (it->name == name) {
                return true;
            }
            if (among(it->name, kScopeLimit)) {
                return false;
            }
        }
        return false;
    }
    bool openListItem(std::initializer_list<std::string_view> names) const
    {
        for (auto it = m_stack.rbegin(); it != m_stack.rend(); ++it) {
            if (it->foreign) {
                return false;
            }
            if (std::find(names.begin(), names.end(), it->name) != names.end()) {
                return true;
            }
            if (among(it->name, kListItemLimit)) {
                return false;
            }
        }
        return false;
    }

    bool text(QStringView run)
    {
        if (inTableContext()) {
            // Text in a table is moved out in front of it.
            return std::all_of(run.begin(), run.end(), isSpace);
        }
        if (m_stack.empty() && !m_lastWasText) {
            ++m_nodes;
            m_lastWasText = true;
        }
        return true;
    }

    void topLevelNode()
    {
        if (m_stack.empty()) {
            ++m_nodes;
            m_lastWasText = false;
        }
    }

    void addBlock(qsizetype end)
    {
        PreviewPage::Block block;
        block.start = m_blockStart;
        block.length = end - m_blockStart;
        block.nodes = m_nodes;
        m_blocks.append(block);
        m_blockStart = end;
        m_nodes = 0;
        m_lastWasText = false;
    }

    // An element at the top level ended just before `end`.
    void closedAt(qsizetype end)
    {
        if (m_stack.empty()) {
            addBlock(end);
        }
    }

    // Reads the markup at `lt`; the position after it, or -1 when the body can't be cut.
    qsizetype markup(qsizetype lt)
    {
        const qsizetype n = m_s.size();
        const QChar next = lt + 1 < n ? m_s[lt + 1] : QChar();
        if (next == u'!') {
            if (!m_s.mid(lt).startsWith(QLatin1String("<!--"))) {
                return -1; // doctype, CDATA or bogus comment
            }
            qsizetype end;
            if (m_s.mid(lt + 4).startsWith(u'>')) {
                end = lt + 5;
            } else if (m_s.mid(lt + 4).startsWith(QLatin1String("->"))) {
                end = lt + 6;
            } else {
                const qsizetype plain = m_s.indexOf(QLatin1String("-->"), lt + 4);
                const qsizetype bang = m_s.indexOf(QLatin1String("--!>"), lt + 4);
                if (plain < 0 && bang < 0) {
                    return -1;
                }
                end = plain >= 0 && (bang < 0 || plain < bang) ? plain + 3 : bang + 4;
            }
            topLevelNode();
            return end;
        }
        if (next == u'/') {
            const QChar after = lt + 2 < n ? m_s[lt + 2] : QChar();
            if (after == u'>') {
                return lt + 3; // ignored by the parser
            }
            if (!isAsciiAlpha(after)) {
                return -1; // bogus comment
            }
            const std::optional<Tag> tag = readTag(m_s, lt);
            if (!tag || m_stack.empty() || m_stack.back().name != tag->name) {
                return -1; // a stray or misnested end tag
            }
            m_stack.pop_back();
            closedAt(tag->next);
            return tag->next;
        }
        if (next == u'?') {
            return -1;
        }
        if (!isAsciiAlpha(next)) {
            return text(m_s.mid(lt, 1)) ? lt + 1 : -1;
        }
        const std::optional<Tag> tag = readTag(m_s, lt);
        if (!tag) {
            return -1;
        }
        return current() && current()->foreign ? foreignStart(*tag) : htmlStart(*tag);
    }

    qsizetype foreignStart(const Tag &tag)
    {
        if (among(tag.name, kLeavesForeign)) {
            return -1;
        }
        if (!tag.selfClosing) {
            m_stack.push_back({tag.name, true});
        }
        return tag.next;
    }

    qsizetype htmlStart(const Tag &tag)
    {
        const std::string &name = tag.name;
        if (among(name, kRefused)) {
            return -1;
        }
        const bool tablePart = among(name, kTableParts);
        if (inTableContext()) {
            // A table holds its parts only; anything else is moved out in front of it.
            const std::string &table = current()->name;
            const bool fits = table == "colgroup" ? name == "col"
                              : table == "tr"     ? (name == "td" || name == "th")
                              : table == "table"  ? tablePart
                                                  : (name == "tr" || name == "td" || name == "th");
            if (!fits) {
                return -1;
            }
        } else if (tablePart) {
            return -1; // outside its table: dropped, or closes the cell it is in
        }
        if (anyOpen("select")) {
            const bool fits = (name == "option" && !currentIs("option")) || (name == "optgroup" && currentIs("select"));
            if (!fits) {
                return -1;
            }
        }
        if (among(name, kClosesParagraph) && inScope("p")) {
            return -1;
        }
        if ((name == "li" && openListItem({"li"})) || ((name == "dd" || name == "dt") && openListItem({"dd", "dt"}))) {
            return -1;
        }
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6' && current() && !current()->foreign
            && current()->name.size() == 2 && current()->name[0] == 'h' && current()->name[1] >= '1' && current()->name[1] <= '6') {
            return -1;
        }
        if (((name == "a" || name == "nobr" || name == "form" || name == "select") && anyOpen(name))
            || (name == "button" && inScope("button"))) {
            return -1;
        }
        if ((name == "option" || name == "optgroup") && currentIs("option")) {
            return -1;
        }
        if ((name == "rb" || name == "rt" || name == "rtc" || name == "rp")
            && (currentIs("rb") || currentIs("rt") || currentIs("rtc") || currentIs("rp"))) {
            return -1;
        }

        topLevelNode();
        if (among(name, kVoid)) {
            closedAt(tag.next);
            return tag.next;
        }
        if (among(name, kRawText)) {
            // Text up to the first end tag of the same name.
            const QString endTag = QStringLiteral("</") + QString::fromStdString(name);
            qsizetype at = tag.next;
            while (true) {
                at = m_s.indexOf(endTag, at, Qt::CaseInsensitive);
                if (at < 0) {
                    return -1;
                }
                const qsizetype after = at + endTag.size();
                if (after < m_s.size() && (isSpace(m_s[after]) || m_s[after] == u'/' || m_s[after] == u'>')) {
                    break;
                }
                at = after;
            }
            // Script text with comment markup may hide its end tag; not worth reading.
            if (name == "script" && m_s.mid(tag.next, at - tag.next).contains(QLatin1String("<!--"))) {
                return -1;
            }
            const std::optional<Tag> end = readTag(m_s, at);
            if (!end) {
                return -1;
            }
            closedAt(end->next);
            return end->next;
        }
        if (name == "svg" || name == "math") {
            if (!tag.selfClosing) {
                m_stack.push_back({name, true});
            } else {
                closedAt(tag.next);
            }
            return tag.next;
        }
        m_stack.push_back({name, false});
        return tag.next;
    }

    QStringView m_s;
    std::vector<OpenElement> m_stack;
    QVector<PreviewPage::Block> m_blocks;
    qsizetype m_blockStart = 0;
    int m_nodes = 0;
    bool m_lastWasText = false;
};

bool runsScripts(QStringView body)
{
    static const QRegularExpression scriptTag(QStringLiteral("<script\\b([^>]*)>"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression typeAttribute(QStringLiteral("\\btype\\s*=\\s*[\"']?([^\"'\\s>]*)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = scriptTag.globalMatch(body);
    while (it.hasNext()) {
        const QRegularExpressionMatch tag = it.next();
        const QRegularExpressionMatch type = typeAttribute.match(tag.capturedView(1));
        const QString kind = type.hasMatch() ? type.captured(1).toLower() : QString();
        // The engine runs every JavaScript type, "text/jscript" and "text/livescript" among them.
        if (kind.isEmpty() || kind.contains(QLatin1String("javascript")) || kind.contains(QLatin1String("ecmascript"))
            || kind.contains(QLatin1String("jscript")) || kind.contains(QLatin1String("livescript"))
            || kind == QLatin1String("module")) {
            return true;
        }
    }
    return false;
}

} // namespace

PreviewPage::PreviewPage(QString html) : m_html(std::move(html))
{
    static const QRegularExpression bodyTag(QStringLiteral("<body(?=[\\s>/])[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch open = bodyTag.match(m_html);
    if (!open.hasMatch()) {
        return;
    }
    const qsizetype start = open.capturedEnd();
    const qsizetype end = m_html.lastIndexOf(QLatin1String("</body>"), -1, Qt::CaseInsensitive);
    if (end < start) {
        return;
    }
    m_hasBody = true;
    m_bodyStart = start;
    m_bodyEnd = end;
    // Put in place of the body, what follows it adds to the body as it does when the page loads.
    m_bodyUtf8 = QStringView(m_html).mid(m_bodyStart).toUtf8();
    m_bodyRunsScripts = runsScripts(body());
    if (!m_bodyRunsScripts) {
        findContainer();
    }
}

std::shared_ptr<const PreviewPage> PreviewPage::make(QString html)
{
    return std::make_shared<const PreviewPage>(std::move(html));
}

QStringView PreviewPage::head() const
{
    return QStringView(m_html).left(m_hasBody ? m_bodyStart : m_html.size());
}

QStringView PreviewPage::body() const
{
    return m_hasBody ? QStringView(m_html).mid(m_bodyStart, m_bodyEnd - m_bodyStart) : QStringView();
}

QStringView PreviewPage::blockText(qsizetype index) const
{
    const Block &block = m_blocks.at(index);
    return QStringView(m_html).mid(block.start, block.length);
}

void PreviewPage::findContainer()
{
    const QStringView b = body();
    qsizetype open = 0;
    while (open < b.size() && isSpace(b[open])) {
        ++open;
    }
    if (!b.mid(open).startsWith(QLatin1String("<div"), Qt::CaseInsensitive)) {
        return;
    }
    const std::optional<Tag> tag = readTag(b, open, true);
    if (!tag || tag->name != "div" || tag->end) {
        return;
    }
    // Only plain class names: the selector is made from them.
    static const QRegularExpression plainClasses(QStringLiteral("^\\s*[A-Za-z_][A-Za-z0-9_-]*(\\s+[A-Za-z_][A-Za-z0-9_-]*)*\\s*$"));
    if (!plainClasses.match(tag->classValue).hasMatch()) {
        return;
    }
    qsizetype close = b.size();
    while (close > 0 && isSpace(b[close - 1])) {
        --close;
    }
    if (!b.left(close).endsWith(QLatin1String("</div>"), Qt::CaseInsensitive)) {
        return;
    }
    close -= 6;
    if (close < tag->next) {
        return;
    }
    const std::optional<QVector<Block>> blocks = cutIntoBlocks(b.mid(tag->next, close - tag->next));
    if (!blocks) {
        return;
    }
    const qsizetype contentStart = m_bodyStart + tag->next;
    m_blocks = *blocks;
    for (Block &block : m_blocks) {
        block.start += contentStart;
        block.hash = qHash(blockText(&block - m_blocks.data()), size_t(block.length));
        m_nodeCount += block.nodes;
    }
    m_containerSelector = QStringLiteral("body > div");
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString &name : tag->classValue.split(spaces, Qt::SkipEmptyParts)) {
        m_containerSelector += QLatin1Char('.') + name;
    }
    m_frameHash = qHash(b.left(tag->next)) ^ (qHash(b.mid(close)) * 31);
    m_hasBlocks = true;
}

std::optional<QVector<PreviewPage::Block>> PreviewPage::cutIntoBlocks(QStringView content)
{
    return Cutter(content).run();
}
