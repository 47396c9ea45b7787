#include "core/ImageExt.h"

#include "tests/support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

QImage imageAt(int width, int height, double dpi)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::red);
    if (dpi > 0) {
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
    }
    return image;
}

} // namespace

TEST(ImageSize, BestSizeIsThePointSizeOnlyForHighResolutionImages)
{
    struct Case { double dpi; double width; double height; bool scaled; } cases[] = {
        {144, 100, 50, true},   // 200 x 100 pixels at 144 dpi are 100 x 50 points
        {120, 120, 60, true},
        {72, 200, 100, false},
        {36, 200, 100, false},  // points larger than pixels: the pixel size
        {0, 200, 100, false},   // no resolution of its own: 72 dpi
    };
    for (const Case &c : cases) {
        const QImage image = imageAt(200, 100, c.dpi);
        EXPECT_EQ(ImageExt::sizeOfImageRealSize(image), QSize(200, 100));
        bool scaled = false;
        const QSizeF best = ImageExt::sizeOfImageBestSize(image, &scaled);
        EXPECT_NEAR(best.width(), c.width, 0.05) << c.dpi;
        EXPECT_NEAR(best.height(), c.height, 0.05) << c.dpi;
        EXPECT_EQ(scaled, c.scaled) << c.dpi;
    }
    // An untouched flag stays as it was.
    bool flag = true;
    ImageExt::sizeOfImageBestSize(imageAt(10, 10, 72), &flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(ImageExt::sizeOfImageRealSize(QImage()), QSize(0, 0));
}

TEST(ImageTint, ColoursOnlyTheOpaquePartsKeepingTheirAlpha)
{
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    image.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    image.setPixelColor(2, 0, QColor(0, 0, 255, 128));

    const QImage tinted = ImageExt::imageWithTintColor(image, QColor(0, 200, 0));
    ASSERT_EQ(tinted.size(), image.size());
    EXPECT_EQ(tinted.pixelColor(0, 0), QColor(0, 200, 0, 255));
    EXPECT_EQ(tinted.pixelColor(1, 0).alpha(), 0);
    const QColor half = tinted.pixelColor(2, 0);
    EXPECT_EQ(half.alpha(), 128);
    EXPECT_NEAR(half.green(), 200, 2);
    EXPECT_NEAR(half.red(), 0, 2);
    EXPECT_NEAR(half.blue(), 0, 2);
    // The source is left as it was.
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0, 255));
}

TEST(ImageEncoding, WritesJpegAndPngThatReadBack)
{
    QImage image(16, 8, QImage::Format_RGB32);
    image.fill(QColor(10, 120, 230));
    image.setPixelColor(3, 3, Qt::white);

    const QByteArray jpeg = ImageExt::convertImageToJpegImageData(image);
    ASSERT_TRUE(jpeg.startsWith("\xff\xd8\xff"));
    const QImage fromJpeg = QImage::fromData(jpeg, "JPEG");
    ASSERT_EQ(fromJpeg.size(), image.size());
    EXPECT_NEAR(fromJpeg.pixelColor(10, 6).blue(), 230, 4); // quality 99

    const QByteArray png = ImageExt::convertImageToPngImageData(image);
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32), image);

    const QString jpegPath = VornTest::homePath() + QStringLiteral("/out.jpg");
    const QString pngPath = VornTest::homePath() + QStringLiteral("/out.png");
    ImageExt::saveAsJpegWithPath(image, jpegPath);
    ImageExt::saveAsPngWithPath(image, pngPath);
    EXPECT_EQ(VornTest::readFile(jpegPath), jpeg);
    EXPECT_EQ(VornTest::readFile(pngPath), png);

    EXPECT_TRUE(ImageExt::convertImageToPngImageData(QImage()).isEmpty());
}
