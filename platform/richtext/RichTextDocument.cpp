#include "platform/richtext/RichTextDocument.h"

#include "platform/richtext/RichTextBlockStyle.h"
#include "platform/richtext/RichTextHtmlReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextImageFormat>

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

void RichTextDocument::useFullImageAddresses()
{
    struct Picture {
        int position = 0;
        int length = 0;
        QTextImageFormat format;
    };
    QList<Picture> pictures;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat()) {
                continue;
            }
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const QUrl name(format.name());
            const QUrl full = baseUrl().resolved(name);
            if (!name.isRelative() || !full.isLocalFile() || !resource(QTextDocument::ImageResource, name).isValid()) {
                continue;
            }
            format.setName(full.toString(QUrl::FullyEncoded));
            pictures.append({fragment.position(), fragment.length(), format});
        }
    }
    QTextCursor cursor(this);
    for (const Picture &picture : std::as_const(pictures)) {
        cursor.setPosition(picture.position);
        cursor.setPosition(picture.position + picture.length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(picture.format);
    }
}

void RichTextDocument::readPage(const QByteArray &page, const QStringList &fontFamilies)
{
    const QString family = firstInstalledFamily(fontFamilies);
    QFont font(family);
    font.setPointSizeF(RichTextBlockStyle::kNormalPoints);
    setDefaultFont(font);
    // Nothing here is undone: no undo stack to grow while reading and styling.
    setUndoRedoEnabled(false);
    RichTextHtmlReader::read(*this, page, family);
}
