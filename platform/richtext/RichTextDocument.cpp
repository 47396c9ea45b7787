#include "RichTextDocument.h"

#include "RichTextBlockStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>

RichTextDocument::RichTextDocument(const QString &baseFolder, const QString &rootFolder, QObject *parent)
    : QTextDocument(parent), m_root(rootFolder)
{
    if (!baseFolder.isEmpty()) {
        QString folder = QDir::cleanPath(baseFolder);
        if (!folder.endsWith(QLatin1Char('/'))) {
            folder += QLatin1Char('/');
        }
        setBaseUrl(QUrl::fromLocalFile(folder));
    }
}

QString RichTextDocument::firstInstalledFamily(const QStringList &families)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString &family : families) {
        if (installed.contains(family, Qt::CaseInsensitive)) {
            return family;
        }
    }
    return families.isEmpty() ? QStringLiteral("sans-serif") : families.last();
}

bool RichTextDocument::isInsideRoot(const QString &path, const QString &root)
{
    if (path.isEmpty() || root.isEmpty()) {
        return false;
    }
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    const QString canonicalPath = QFileInfo(path).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonicalPath.isEmpty()) {
        return false;
    }
    return canonicalPath.startsWith(canonicalRoot.endsWith(QLatin1Char('/')) ? canonicalRoot
                                                                             : canonicalRoot + QLatin1Char('/'));
}

QByteArray RichTextDocument::dataUrlBytes(const QUrl &url)
{
    // data:[<type>][;base64],<data>
    const QByteArray text = url.toEncoded(QUrl::FullyEncoded);
    const qsizetype comma = text.indexOf(',');
    if (comma < 0) {
        return {};
    }
    const QByteArray head = text.mid(5, comma - 5);
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    if (head.endsWith(";base64")) {
        return QByteArray::fromBase64(payload);
    }
    return payload;
}

QVariant RichTextDocument::loadResource(int type, const QUrl &name)
{
    if (type != QTextDocument::ImageResource) {
        return {};
    }
    QByteArray bytes;
    if (name.scheme() == QLatin1String("data")) {
        bytes = dataUrlBytes(name);
    } else if (name.isLocalFile()) {
        const QString path = name.toLocalFile();
        if (!isInsideRoot(path, m_root)) {
            return {};
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        bytes = file.readAll();
    } else {
        return {};
    }
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        return {};
    }
    return bytes;
}

namespace {

// Elements that lay out as blocks: white space between their tags shows nothing on a page.
const char kBlockTags[] = "address|article|aside|blockquote|body|dd|div|dl|dt|figcaption|figure|footer|h[1-6]|head|"
                          "header|hr|html|li|main|nav|ol|p|pre|section|table|tbody|td|tfoot|th|thead|tr|ul";

const QRegularExpression &betweenBlocks()
{
    static const QRegularExpression pattern(
        QStringLiteral("(</?(?:%1)\\b[^>]*>)[ \\t\\r\\n\\f]+(?=</?(?:%1)\\b)").arg(QLatin1String(kBlockTags)),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The line break that ends the last line of a preformatted block.
const QRegularExpression &lastLineBreakOfPre()
{
    static const QRegularExpression pattern(QStringLiteral("\\r?\\n((?:</code\\s*>)?</pre\\s*>)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &deletedText()
{
    static const QRegularExpression pattern(QStringLiteral("<(/?)del\\b"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &inputElement()
{
    static const QRegularExpression pattern(QStringLiteral("<input\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &checkboxType()
{
    static const QRegularExpression pattern(QStringLiteral("\\stype\\s*=\\s*[\"']?checkbox[\"'\\s/>]"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

const QRegularExpression &checkedAttribute()
{
    static const QRegularExpression pattern(QStringLiteral("\\schecked(?=[\\s=/>])"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The page as Qt's HTML reader should see it to give the text a browser shows. The reader keeps
// white space between blocks, and at the end of the page, as a space at the end of the block
// before (in code too), makes the line break that ends a code block's last line an empty line of
// its own, knows strike-through only as <s>, and drops form fields, so a task's checkbox becomes a
// ballot box (☑ or ☐).
QString readablePage(QString html)
{
    html.replace(betweenBlocks(), QStringLiteral("\\1"));
    while (!html.isEmpty() && QStringView(u" \t\r\n\f").contains(html.back())) {
        html.chop(1);
    }
    html.replace(lastLineBreakOfPre(), QStringLiteral("\\1"));
    html.replace(deletedText(), QStringLiteral("<\\1s"));
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    for (auto it = inputElement().globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString tag = match.captured();
        if (!tag.contains(checkboxType())) {
            continue;
        }
        out += QStringView(html).mid(copied, match.capturedStart() - copied);
        out += tag.contains(checkedAttribute()) ? QChar(0x2611) : QChar(0x2610);
        copied = match.capturedEnd();
    }
    out += QStringView(html).mid(copied);
    return out;
}

} // namespace

void RichTextDocument::readPage(const QByteArray &page, const QStringList &fontFamilies)
{
    const QString family = firstInstalledFamily(fontFamilies);
    QFont font(family);
    font.setPointSizeF(RichTextBlockStyle::kNormalPoints);
    setDefaultFont(font);
    // Nothing here is undone: no undo stack to grow while reading and styling.
    setUndoRedoEnabled(false);
    setHtml(readablePage(QString::fromUtf8(page)));
    applyStyles(family);
}

void RichTextDocument::applyStyles(const QString &family)
{
    QTextBlockFormat spacing;
    spacing.setLineHeight(RichTextBlockStyle::kLineSpacing * 100, QTextBlockFormat::ProportionalHeight);
    QTextCharFormat normal;
    normal.setFontPointSize(RichTextBlockStyle::kNormalPoints);
    normal.setFontFamilies(QStringList{family});
    QTextCharFormat normalCode;
    normalCode.setFontPointSize(RichTextBlockStyle::kNormalPoints);
    // Runs in a monospace family (code) keep it; the others take the page's family.
    struct Run {
        int position;
        int length;
    };
    QList<Run> fixedRuns;
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const RichTextBlockStyle style = RichTextBlockStyle::of(block);
        QTextCursor at(block);
        at.mergeBlockFormat(spacing);
        at.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        if (style.kind == RichTextBlockStyle::Kind::Code) {
            at.mergeCharFormat(normalCode);
            continue;
        }
        fixedRuns.clear();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat current = fragment.charFormat();
            if (current.fontFixedPitch() || current.fontFamilies().toStringList().contains(QStringLiteral("monospace"))) {
                fixedRuns.append({fragment.position(), fragment.length()});
            }
        }
        if (style.kind == RichTextBlockStyle::Kind::Heading) {
            QTextCharFormat heading = normal;
            heading.setFontWeight(QFont::Bold);
            heading.setFontPointSize(RichTextBlockStyle::headingPoints(style.headingLevel));
            at.mergeCharFormat(heading);
        } else {
            at.mergeCharFormat(normal);
        }
        for (const Run &run : fixedRuns) {
            QTextCursor range(this);
            range.setPosition(run.position);
            range.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
            QTextCharFormat mono;
            mono.setFontFamilies(QStringList{QStringLiteral("monospace")});
            mono.setFontFixedPitch(true);
            range.mergeCharFormat(mono);
        }
    }
    cursor.endEditBlock();
}
