// Renders light and dark tab bars with an unconfirmed tab and checks what a user would see: the
// fills of current and other tabs, and an unconfirmed title that is grey and leans to the right
// where the same title of a confirmed tab stands upright.
// The pictures are kept as tab-bar-light.png and tab-bar-dark.png in the test's build folder.
#include "tests/editor/TabTestSupport.h"

#include "app/KPLAppearance.h"
#include "editor/tabs/LITabCell.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QMap>

#include <cmath>

namespace {

int distance(QRgb a, const QColor &b)
{
    return std::abs(qRed(a) - b.red()) + std::abs(qGreen(a) - b.green()) + std::abs(qBlue(a) - b.blue());
}

bool near(const QColor &a, const QColor &b, int tolerance)
{
    return distance(a.rgb(), b) <= tolerance;
}

// A title's ink inside `area`.
struct Ink {
    int pixels = 0;
    QColor strongest;           // the pixel furthest from the fill
    QMap<int, double> rowMeans; // where the ink of each row lies on average
};

Ink inkOf(const QImage &image, const QRect &area, const QColor &fill)
{
    Ink ink;
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = distance(image.pixel(x, y), fill);
            if (d > strongest) {
                strongest = d;
                ink.strongest = QColor(image.pixel(x, y));
            }
        }
    }
    // Rows weigh each pixel by how far it is from the fill: a grey title and a dark one of the
    // same glyphs then give the same positions.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        double sum = 0;
        double weight = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            const int d = distance(image.pixel(x, y), fill);
            if (d > 0) {
                sum += double(x - area.left()) * d;
                weight += d;
            }
            if (d > 60) {
                ++ink.pixels;
            }
        }
        if (weight > 0) {
            ink.rowMeans.insert(y, sum / weight);
        }
    }
    return ink;
}

// How far the first title leans right of the second, in px per row: the slope of the difference
// of their rows' ink positions, going up.
double leanOf(const Ink &title, const Ink &reference)
{
    QList<QPointF> points;
    for (auto it = title.rowMeans.cbegin(); it != title.rowMeans.cend(); ++it) {
        if (reference.rowMeans.contains(it.key())) {
            points.append(QPointF(it.key(), it.value() - reference.rowMeans.value(it.key())));
        }
    }
    if (points.size() < 3) {
        return 0;
    }
    double mx = 0, my = 0;
    for (const QPointF &p : points) {
        mx += p.x() / points.size();
        my += p.y() / points.size();
    }
    double cov = 0, var = 0;
    for (const QPointF &p : points) {
        cov += (p.x() - mx) * (p.y() - my);
        var += (p.x() - mx) * (p.x() - mx);
    }
    return -cov / var;
}

} // namespace

TEST(TabBarScreenshot, UnconfirmedTabIsGreyAndItalicInLightAndDark)
{
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        TabTest::Source source(3);
        source.titles = {{1, QStringLiteral("Current")}, {2, QStringLiteral("Unconfirmed")}, {3, QStringLiteral("Unconfirmed")}};
        LITabControl bar;
        bar.resize(700, 30);
        bar.show();
        bar.updateUIWithDarkMode(dark);
        bar.setDataSource(&source);
        bar.setSelectedItem(1);
        bar.setButtonStateWithItem(2, -1);
        TabTest::settle();
        const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image.size(), QSize(700, 30));
        image.save(QDir::current().filePath(dark ? QStringLiteral("tab-bar-dark.png") : QStringLiteral("tab-bar-light.png")));

        const QColor currentFill = dark ? QColor::fromRgbF(0.18f, 0.18f, 0.18f) : QColor(Qt::white);
        const QColor otherFill = LITabCell::defaultBackgroundColor(dark);
        EXPECT_TRUE(near(image.pixel(100, 3), currentFill, 3)) << QColor(image.pixel(100, 3)).name().toStdString();
        EXPECT_TRUE(near(image.pixel(300, 3), otherFill, 3)) << QColor(image.pixel(300, 3)).name().toStdString();
        // Neighbouring tabs are parted by a border column.
        EXPECT_TRUE(near(image.pixel(426, 15), LITabCell::defaultBorderColor(dark), 3));

        // Tab 2 is unconfirmed, tab 3 is confirmed and carries the same title.
        const Ink unconfirmed = inkOf(image, QRect(223, 4, 190, 22), otherFill);
        const Ink confirmed = inkOf(image, QRect(436, 4, 190, 22), otherFill);
        ASSERT_GT(unconfirmed.pixels, 50);
        ASSERT_GT(confirmed.pixels, 50);
        EXPECT_TRUE(near(unconfirmed.strongest, LITabCell::defaultTitleHighlightColor(dark), 60))
            << unconfirmed.strongest.name().toStdString();
        EXPECT_TRUE(near(confirmed.strongest, LITabCell::defaultTitleColor(dark), 60))
            << confirmed.strongest.name().toStdString();
        // Upright titles of different colours measure within a hundredth; italic ones about 0.1.
        EXPECT_GT(leanOf(unconfirmed, confirmed), 0.05);

        // Once confirmed it looks like any other tab.
        bar.setButtonStateWithItem(2, 0);
        TabTest::settle();
        const QImage after = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const Ink now = inkOf(after, QRect(223, 4, 190, 22), otherFill);
        EXPECT_TRUE(near(now.strongest, LITabCell::defaultTitleColor(dark), 60)) << now.strongest.name().toStdString();
        EXPECT_NEAR(leanOf(now, confirmed), 0.0, 0.02);
    }
}

// In the dark look the tab bar's empty part and the other tabs are a dark grey beside the
// window's own, never black.
TEST(TabBarScreenshot, TheEmptyPartOfTheBarIsNotBlackInTheDarkLook)
{
    TabTest::Source source(1);
    source.titles = {{1, QStringLiteral("Current")}};
    LITabControl bar;
    bar.resize(700, 30);
    bar.show();
    bar.updateUIWithDarkMode(true);
    bar.setDataSource(&source);
    bar.setSelectedItem(1);
    TabTest::settle();
    const QImage image = bar.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor window = KPLAppearance::palette(true).color(QPalette::Window);
    const QColor empty(image.pixel(600, 15));
    EXPECT_LE(std::abs(empty.lightness() - window.lightness()), 20) << empty.name().toStdString();
}
