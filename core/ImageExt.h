#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

// Operations on images. A QImage is one bitmap; its size in points is its size in pixels times 72
// divided by its dots per inch. An image without a resolution of its own (Qt then gives it the
// default one that a new QImage has) counts as 72 dots per inch.
namespace ImageExt {

// The image's size in pixels (an empty size for a null image).
QSize sizeOfImageRealSize(const QImage &image);
// The image's size in points.
QSizeF sizeOfImagePointSize(const QImage &image);
// With R the size in pixels and S the size in points: when R is wider than S, sets *scaled (when
// given) to true and answers S; otherwise answers R and leaves *scaled alone.
QSizeF sizeOfImageBestSize(const QImage &image, bool *scaled);

// JPEG with quality 99 (compression factor 0.99); empty on failure.
QByteArray convertImageToJpegImageData(const QImage &image);
// PNG; empty on failure.
QByteArray convertImageToPngImageData(const QImage &image);
// Write that data to the path.
void saveAsJpegWithPath(const QImage &image, const QString &path);
void saveAsPngWithPath(const QImage &image, const QString &path);

// A copy in which the colour is painted over the whole image with source-atop: only the opaque
// parts take the colour, and they keep their alpha.
QImage imageWithTintColor(const QImage &image, const QColor &color);

// The program's image resource of that name: images/<name>.png, else images/<name>.svg, in the
// resource folder (an SVG drawn at its own size). A null image when there is none.
QImage imageNamed(const QString &name);

} // namespace ImageExt
