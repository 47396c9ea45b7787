#include "export/KPLEpubCoverImageView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QTextLayout>
#include <QUrl>

namespace {

constexpr int kColumnWidth = 804;
constexpr int kNameTop = 384;
constexpr int kAuthorGap = 73;
constexpr int kNamePixels = 50;
constexpr int kAuthorPixels = 28;

QFont coverFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Lays `text` out centred in the column, wrapping at word boundaries (or anywhere in a word longer
// than the column), and draws it with its first line's top at `top`. Returns the bottom.
qreal drawCentred(QPainter &painter, const QString &text, const QFont &font, qreal top)
{
    if (text.isEmpty()) {
        return top;
    }
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kColumnWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    layout.draw(&painter, QPointF((KPLEpubCoverImageView::kCoverWidth - kColumnWidth) / 2.0, top));
    return top + y;
}

} // namespace

KPLEpubCoverImageView::KPLEpubCoverImageView(QWidget *parent) : QLabel(parent)
{
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setMinimumSize(kCoverWidth / 6, kCoverHeight / 6);
    setFrameShape(QFrame::StyledPanel);
}

void KPLEpubCoverImageView::setImage(const QImage &image)
{
    m_image = image;
    showScaled();
}

void KPLEpubCoverImageView::showScaled()
{
    if (m_image.isNull()) {
        clear();
        return;
    }
    const QSize room = contentsRect().size();
    setPixmap(QPixmap::fromImage(
        m_image.scaled(room.isValid() ? room : QSize(kCoverWidth / 6, kCoverHeight / 6), Qt::KeepAspectRatio,
                       Qt::SmoothTransformation)));
}

void KPLEpubCoverImageView::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    showScaled();
}

QImage KPLEpubCoverImageView::coverImageWithName(const QString &name, const QString &author)
{
    QImage image(kCoverWidth, kCoverHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::black);
    const qreal nameBottom = drawCentred(painter, name, coverFont(kNamePixels, true), kNameTop);
    drawCentred(painter, author, coverFont(kAuthorPixels, false), nameBottom + kAuthorGap);
    painter.end();
    return image;
}

bool KPLEpubCoverImageView::canTakeMimeData(const QMimeData *data)
{
    if (!data) {
        return false;
    }
    if (data->hasImage()) {
        return true;
    }
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile() && QImageReader(url.toLocalFile()).canRead()) {
            return true;
        }
    }
    return false;
}

QImage KPLEpubCoverImageView::imageFromMimeData(const QMimeData *data)
{
    if (!data) {
        return {};
    }
    if (data->hasImage()) {
        const QImage image = qvariant_cast<QImage>(data->imageData());
        if (!image.isNull()) {
            return image;
        }
    }
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile()) {
            continue;
        }
        QImageReader reader(url.toLocalFile());
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (!image.isNull()) {
            return image;
        }
    }
    return {};
}

void KPLEpubCoverImageView::dragEnterEvent(QDragEnterEvent *event)
{
    if (canTakeMimeData(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void KPLEpubCoverImageView::dragMoveEvent(QDragMoveEvent *event)
{
    if (canTakeMimeData(event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void KPLEpubCoverImageView::dropEvent(QDropEvent *event)
{
    const QImage image = imageFromMimeData(event->mimeData());
    if (image.isNull()) {
        // Nothing readable after all: the well keeps what it shows and keeps following the texts.
        event->ignore();
        return;
    }
    setImage(image);
    m_isCanChangeImage = false;
    event->acceptProposedAction();
    emit imageDropped();
}
