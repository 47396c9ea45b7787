#include "RichTextDocument.h"

#include "RichTextBlockStyle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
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

void RichTextDocument::readPage(const QByteArray &page, const QStringList &fontFamilies)
{
    const QString family = firstInstalledFamily(fontFamilies);
    QFont font(family);
    font.setPointSizeF(RichTextBlockStyle::kNormalPoints);
    setDefaultFont(font);
    // Nothing here is undone: no undo stack to grow while reading and styling.
    setUndoRedoEnabled(false);
    setHtml(QString::fromUtf8(page));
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
