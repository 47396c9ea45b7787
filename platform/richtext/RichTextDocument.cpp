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
    setHtml(QString::fromUtf8(page));
    applyStyles(family);
}

void RichTextDocument::applyStyles(const QString &family)
{
    QTextCursor cursor(this);
    cursor.beginEditBlock();
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        const RichTextBlockStyle style = RichTextBlockStyle::of(block);
        QTextCursor at(block);
        QTextBlockFormat blockFormat;
        blockFormat.setLineHeight(RichTextBlockStyle::kLineSpacing * 100, QTextBlockFormat::ProportionalHeight);
        at.mergeBlockFormat(blockFormat);
        at.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat chars;
        if (style.kind == RichTextBlockStyle::Kind::Heading) {
            chars.setFontWeight(QFont::Bold);
            chars.setFontPointSize(RichTextBlockStyle::headingPoints(style.headingLevel));
        } else {
            chars.setFontPointSize(RichTextBlockStyle::kNormalPoints);
        }
        if (style.kind != RichTextBlockStyle::Kind::Code) {
            // Runs in a monospace family (inline code) keep it; the others take the page's family.
            struct Run { int position; int length; bool fixed; };
            QList<Run> runs;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat current = fragment.charFormat();
                runs.append({fragment.position(), fragment.length(),
                             current.fontFixedPitch()
                                 || current.fontFamilies().toStringList().contains(QStringLiteral("monospace"))});
            }
            for (const Run &run : runs) {
                QTextCursor range(this);
                range.setPosition(run.position);
                range.setPosition(run.position + run.length, QTextCursor::KeepAnchor);
                QTextCharFormat format = chars;
                if (!run.fixed) {
                    format.setFontFamilies(QStringList{family});
                }
                range.mergeCharFormat(format);
            }
        } else {
            at.mergeCharFormat(chars);
        }
    }
    cursor.endEditBlock();
}
