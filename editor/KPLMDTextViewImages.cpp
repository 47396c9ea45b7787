// The image menu of the text view and the removal of inline images.
#include "editor/KPLMDTextView.h"

#include "editor/KPLPictrueTextAttachment.h"
#include "editor/KPLTextPattern.h"

#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "platform/NotificationCenter.h"
#include "platform/Trash.h"
#include "platform/UrlOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QMenu>

namespace {

enum ImageMenuTag { ActualSize = 1, HalfSize = 2 };

} // namespace

QString KPLMDTextView::byteCountText(qint64 bytes)
{
    if (bytes < 1024) {
        return bytes == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(bytes);
    }
    if (bytes < 1024 * 1024) {
        return QStringLiteral("%1 KB").arg(qRound64(double(bytes) / 1024.0));
    }
    static const char *const units[] = {"MB", "GB", "TB", "PB"};
    double value = double(bytes) / (1024.0 * 1024.0);
    int unit = 0;
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

QString KPLMDTextView::imageInformationText(const QSize &pixels, const QString &path)
{
    QString text = QString::asprintf(KPLLocalizedString(QStringLiteral("Width: %.0f Height: %.0f ")).toUtf8().constData(),
                                     double(pixels.width()), double(pixels.height()));
    const QFileInfo info(path);
    if (!path.isEmpty() && info.exists()) {
        text = KPLFormatString(KPLLocalizedString(QStringLiteral("%@ Size: %@")), {text, byteCountText(info.size())});
    }
    return text;
}

QMenu *KPLMDTextView::rightClickImageMenuWithAttachment(int index, QWidget *parent)
{
    m_clickedAttachmentAtIndex = index;
    auto *menu = new QMenu(KPLLocalizedTitle(QStringLiteral("Image Menu")), parent);
    auto attachment = KPLPictrueTextAttachment::at(document(), index);
    if (!attachment) {
        return menu;
    }
    m_clickedAttachment = attachment;
    menu->addAction(KPLLocalizedTitle(QStringLiteral("set Image to Actual Size")), this,
                    [this] { rightClickedHalfOfSizeImage(ActualSize); });
    menu->addAction(KPLLocalizedTitle(QStringLiteral("set Image to Half of Size")), this,
                    [this] { rightClickedHalfOfSizeImage(HalfSize); });
    menu->addSeparator();
    menu->addAction(KPLLocalizedTitle(QStringLiteral("Open Image...")), this, [this] { rightClickedOpenImage(); });
    menu->addAction(KPLLocalizedTitle(QStringLiteral("Show in Finder...")), this, [this] { rightClickedShowInFinder(); });
    menu->addAction(KPLLocalizedTitle(QStringLiteral("Copy Image")), this, [this] { rightClickedCopyImage(); });
    menu->addAction(KPLLocalizedTitle(QStringLiteral("Delete Image From Disk")), this, [this] { rightClickedDeleteImage(); });
    menu->addSeparator();
    const QSize pixels = attachment->attachmentCell() ? attachment->attachmentCell()->imgSize() : QSize(0, 0);
    QAction *info = menu->addAction(imageInformationText(pixels, attachment->pictrueFullPath()));
    info->setEnabled(false);
    return menu;
}

QMenu *KPLMDTextView::imageMenuAt(const QPoint &viewportPos, QWidget *parent)
{
    const int index = characterIndexAt(viewportPos);
    if (index < 0 || index >= int(document()->characterCount()) - 1
        || document()->characterAt(index) != QChar::ObjectReplacementCharacter) {
        return nullptr;
    }
    return rightClickImageMenuWithAttachment(index, parent);
}

void KPLMDTextView::contextMenuEvent(QContextMenuEvent *event)
{
    if (std::unique_ptr<QMenu> menu{imageMenuAt(event->pos(), this)}) {
        if (!menu->isEmpty()) {
            menu->exec(event->globalPos());
        }
        return;
    }
    QTextEdit::contextMenuEvent(event);
}

void KPLMDTextView::rightClickedHalfOfSizeImage(int tag)
{
    if (!m_clickedAttachment || !m_clickedAttachment->attachmentCell()) {
        return;
    }
    const QString text = string();
    const int i = m_clickedAttachmentAtIndex;
    const int length = int(m_clickedAttachment->markdownText().size());
    if (i - length < 0 || i > text.size()) {
        return;
    }
    static const QString kAltPattern = QStringLiteral("\\!\\[([^\\[]*?)\\]");
    const KPLTextPattern::Match match = KPLTextPattern::shared(kAltPattern).firstMatch(text, i - length, i);
    if (!match.found) {
        return;
    }
    const qint64 width = qint64(double(m_clickedAttachment->attachmentCell()->imgSize().width()) / (tag == ActualSize ? 1.0 : 2.0));
    const QString alt = match.captured(text, 1);
    const int altStart = match.start(1);
    if (alt.isEmpty()) {
        replaceText(QStringLiteral("-w%1").arg(width), TextRange{altStart, 0});
        return;
    }
    // The suffix: a letter of "clmrw" (with a hyphen before it) and a number above 0.
    const QByteArray bytes = alt.toUtf8();
    qint64 number = 0;
    qint64 unit = 1;
    int suffixByte = -1;
    char letter = 0;
    for (qsizetype b = bytes.size() - 1; b >= 0; --b) {
        const char c = bytes.at(b);
        if (c >= '0' && c <= '9') {
            number += qint64(c - '0') * unit;
            if (number > 9000000 || unit > 9000000) {
                break;
            }
            unit *= 10;
            continue;
        }
        if (number > 0 && c != '\0' && std::strchr("clmrw", c)) {
            letter = c;
            suffixByte = int(b);
            if (b > 0 && bytes.at(b - 1) == '-') {
                suffixByte = int(b - 1);
            }
        }
        break;
    }
    if (suffixByte < 0) {
        replaceText(QStringLiteral("-w%1").arg(width), TextRange{match.end(1), 0});
        return;
    }
    // The suffix is ASCII, so its bytes from the end are as many characters.
    const int suffixLength = int(bytes.size()) - suffixByte;
    const QChar written = letter == 'm' ? QLatin1Char('c') : QLatin1Char(letter);
    replaceText(QStringLiteral("-%1%2").arg(written).arg(width), TextRange{match.end(1) - suffixLength, suffixLength});
}

void KPLMDTextView::rightClickedOpenImage()
{
    if (!m_clickedAttachment) {
        return;
    }
    QString root;
    documentBaseFolder(&root);
    UrlOpener::perform(UrlOpener::decide(QUrl::fromLocalFile(m_clickedAttachment->pictrueFullPath()), root), this);
}

void KPLMDTextView::rightClickedShowInFinder()
{
    if (!m_clickedAttachment) {
        return;
    }
    QString root;
    documentBaseFolder(&root);
    const QString path = m_clickedAttachment->pictrueFullPath();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!canonical.isEmpty() && !canonicalRoot.isEmpty()
        && (canonical.startsWith(canonicalRoot + QLatin1Char('/')) || canonical == canonicalRoot)) {
        UrlOpener::reveal(canonical);
    }
}

void KPLMDTextView::rightClickedCopyImage()
{
    if (!m_clickedAttachment) {
        return;
    }
    QImageReader reader(m_clickedAttachment->pictrueFullPath());
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (!image.isNull()) {
        QApplication::clipboard()->clear();
        QApplication::clipboard()->setImage(image);
    }
}

void KPLMDTextView::rightClickedDeleteImage()
{
    if (!m_clickedAttachment) {
        return;
    }
    const QFileInfo info(m_clickedAttachment->pictrueFullPath());
    if (!info.exists() || info.isDir()) {
        return;
    }
    // The link stays when the file could not be moved: nothing claims it is gone.
    if (owners().isEmpty() || !Trash::moveToTrash(info.filePath())) {
        return;
    }
    // The text may have moved since the menu was made: find the image's character again.
    int position = m_clickedAttachmentAtIndex;
    if (KPLPictrueTextAttachment::at(document(), position) != m_clickedAttachment) {
        position = -1;
        const QString text = string();
        for (qsizetype i = text.indexOf(QChar::ObjectReplacementCharacter); i >= 0 && position < 0;
             i = text.indexOf(QChar::ObjectReplacementCharacter, i + 1)) {
            if (KPLPictrueTextAttachment::at(document(), int(i)) == m_clickedAttachment) {
                position = int(i);
            }
        }
    }
    if (position >= 0) {
        removeInlineImageAt(position, true);
    }
    postAddAttachmentNotification();
}

void KPLMDTextView::removeInlineImageAt(int position, bool withLineBreak)
{
    const auto attachment = KPLPictrueTextAttachment::at(document(), position);
    if (!attachment) {
        return;
    }
    const QString text = string();
    const QString markdown = attachment->markdownText();
    const int length = int(markdown.size());
    TextRange range{position, 1};
    if (position - length >= 0 && QStringView(text).mid(position - length, length) == markdown) {
        range = TextRange{position - length, length + 1};
        if (withLineBreak && position + 2 <= text.size() && text.at(position + 1) == QLatin1Char('\n')) {
            range.length += 1;
        }
    }
    replaceText(QString(), range);
}

void KPLMDTextView::postAddAttachmentNotification()
{
    KPLDocument *doc = theDoc();
    if (!doc || doc->fileURL().isEmpty()) {
        return;
    }
    NotificationCenter::defaultCenter().post(kKPLMDTextViewDidAddAttachmentNotification, nullptr,
                                             QVariantMap{{QStringLiteral("docURL"), doc->fileURL()}});
}
