#include "editor/KPLPictureTextAttachmentHandler.h"

#include "editor/KPLPictrueTextAttachment.h"

#include "platform/TextDocumentLayout.h"

#include <QPainter>
#include <QTextDocument>

#include <cmath>

double KPLPictureTextAttachmentHandler::lineWidth(QTextDocument *document)
{
    if (auto *layout = qobject_cast<TextDocumentLayout *>(document ? document->documentLayout() : nullptr)) {
        return layout->containerWidth();
    }
    return document ? document->textWidth() : 0;
}

QSizeF KPLPictureTextAttachmentHandler::intrinsicSize(QTextDocument *document, int, const QTextFormat &format)
{
    const auto attachment = KPLPictrueTextAttachment::fromFormat(format);
    if (!attachment || !attachment->attachmentCell()) {
        return QSizeF(0, 0);
    }
    // A hair narrower than the line, so rounding never pushes it past the line's end.
    const double line = lineWidth(document);
    return QSizeF(std::max(0.0, std::floor(line) - 1), attachment->attachmentCell()->cellFrame(line).height());
}

void KPLPictureTextAttachmentHandler::drawObject(QPainter *painter, const QRectF &rect, QTextDocument *document,
                                                 int, const QTextFormat &format)
{
    const auto attachment = KPLPictrueTextAttachment::fromFormat(format);
    if (!attachment || !attachment->attachmentCell()) {
        return;
    }
    KPLPictureTextAttachmentCell *cell = attachment->attachmentCell().get();
    // Measured from the text container's left edge, whatever the paragraph's indents.
    QPointF origin = rect.topLeft();
    if (auto *layout = qobject_cast<TextDocumentLayout *>(document ? document->documentLayout() : nullptr)) {
        origin.setX(layout->textContainerOrigin().x());
    }
    const QRectF target = cell->pictureRect(origin, lineWidth(document));
    const QSize pixels = (target.size() * painter->device()->devicePixelRatioF()).toSize();
    const QImage &picture = cell->picture(attachment->pictrueFullPath(), pixels);
    if (!picture.isNull()) {
        painter->drawImage(target, picture);
    }
}
