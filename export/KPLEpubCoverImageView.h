#pragma once

#include <QImage>
#include <QLabel>
#include <QString>

class QMimeData;

// The cover well of the EPUB export sheet: it shows the book's cover and takes an image dropped on
// it, an image file or image data. Once an image was dropped, generated covers no longer replace
// it (`isCanChangeImage` false) until the sheet sets up a new source. Main thread only.
class KPLEpubCoverImageView : public QLabel
{
    Q_OBJECT
public:
    // The generated cover's size in pixels.
    static constexpr int kCoverWidth = 900;
    static constexpr int kCoverHeight = 1180;

    explicit KPLEpubCoverImageView(QWidget *parent = nullptr);

    // Generated covers may replace the shown image.
    bool isCanChangeImage() const { return m_isCanChangeImage; }
    void setIsCanChangeImage(bool can) { m_isCanChangeImage = can; }

    // The image shown, at its own size; null when there is none.
    const QImage &image() const { return m_image; }
    void setImage(const QImage &image);

    // The cover drawn from the book's name and author: 900 x 1180 px, white; the name bold 50 px,
    // centred and wrapped in a column of 804 px whose first line starts at y = 384; the author
    // 28 px, centred, 73 px below the name; DejaVu Serif. The same texts give the same pixels.
    // Any thread.
    static QImage coverImageWithName(const QString &name, const QString &author);

    // True when a drop of `data` would give an image: image data, or a local file that reads as one.
    static bool canTakeMimeData(const QMimeData *data);
    // The image of a drop: image data first, else the first local file that reads as an image.
    static QImage imageFromMimeData(const QMimeData *data);

signals:
    // An image was dropped and is shown.
    void imageDropped();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showScaled();

    QImage m_image;
    bool m_isCanChangeImage = true;
};
