#include "app/KPLBorderContainerView.h"
#include "app/KPLCustomTableRowView.h"
#include "app/KPLNoScrollScrollView.h"
#include "app/KPLWindow.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Counts the view's requests to be redrawn.
class CountingBorderView : public KPLBorderContainerView
{
public:
    int redraws = 0;

protected:
    void setNeedsDisplay() override
    {
        ++redraws;
        KPLBorderContainerView::setNeedsDisplay();
    }
};

QList<QRectF> strips(int mask, const QRectF &rect, double width)
{
    KPLBorderContainerView::Strips table;
    const int count = KPLBorderContainerView::borderStrips(mask, rect, width, table);
    return QList<QRectF>(table.begin(), table.begin() + count);
}

} // namespace

TEST(SmallViews, BorderStripsFollowTheEdgeBitsAndOverlapAtCorners)
{
    const QRectF r(0, 0, 100, 40);
    struct Case {
        int mask;
        double width;
        QList<QRectF> expected;
    };
    const QList<Case> cases{
        {0, 1, {}},
        {1, 1, {QRectF(0, 39, 100, 1)}},  // bottom
        {5, 1, {QRectF(0, 39, 100, 1), QRectF(99, 0, 1, 40)}},  // bottom and right
        {2 | 8, 2, {QRectF(0, 0, 2, 40), QRectF(0, 0, 100, 2)}},  // left and top
        {15, 1, {QRectF(0, 39, 100, 1), QRectF(0, 0, 1, 40), QRectF(99, 0, 1, 40), QRectF(0, 0, 100, 1)}},
        {16 | 32, 1, {}},  // other bits are ignored
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(strips(c.mask, r, c.width), c.expected);
    }

    // Drawn: a one-pixel line along the bottom of a white view, nothing elsewhere.
    KPLBorderContainerView view;
    view.resize(20, 10);
    view.setBorderMask(1);
    view.setBorderWidth(1);
    view.setBorderColor(Qt::red);
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 9), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(5, 8), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(19, 5), QColor(Qt::white));
}

TEST(SmallViews, BorderSettersRedrawOnlyOnChangeButTheBackgroundAlways)
{
    CountingBorderView view;
    view.setBorderMask(5);
    view.setBorderMask(5);
    EXPECT_EQ(view.redraws, 1);
    view.setBorderWidth(1);
    view.setBorderWidth(1);
    EXPECT_EQ(view.redraws, 2);
    view.setBorderWidth(std::nan(""));
    view.setBorderWidth(std::nan(""));
    EXPECT_EQ(view.redraws, 4) << "a width that is not a number always redraws";
    view.setBorderColor(Qt::gray);
    view.setBorderColor(Qt::gray);
    EXPECT_EQ(view.redraws, 5);
    view.setBgColor(Qt::black);
    view.setBgColor(Qt::black);
    EXPECT_EQ(view.redraws, 7);
    EXPECT_EQ(KPLContainerView().bgColor(), QColor(Qt::white));
    EXPECT_EQ(KPLBorderContainerView().borderColor(), QColor(Qt::white));
}

TEST(SmallViews, ANoScrollViewPassesTheWheelOnUntilItMayScroll)
{
    KPLNoScrollScrollView inner;
    inner.resize(180, 100);
    auto *content = new QWidget;
    content->resize(160, 1000);
    inner.setWidget(content);
    inner.show();
    QApplication::processEvents();
    EXPECT_EQ(inner.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(inner.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    // A wheel event the view leaves unaccepted goes on to the enclosing views.
    auto wheel = [&] {
        const QPointF at(50, 50);
        QWheelEvent event(at, inner.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(inner.viewport(), &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(wheel());
    EXPECT_EQ(inner.verticalScrollBar()->value(), 0);

    inner.setIsScrollViewCanScroll(true);
    EXPECT_EQ(inner.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_TRUE(wheel());
    EXPECT_GT(inner.verticalScrollBar()->value(), 0);
}

TEST(SmallViews, AWindowKeepsItsMinimumSizeAndHasNoDocumentButtons)
{
    KPLWindow window;
    window.resize(100, 100);
    EXPECT_EQ(window.size(), QSize(550, 300));
    EXPECT_FALSE(KPLWindow::hasStandardWindowButton(KPLWindow::DocumentIconButton));
    EXPECT_FALSE(KPLWindow::hasStandardWindowButton(KPLWindow::DocumentVersionsButton));
    EXPECT_TRUE(KPLWindow::hasStandardWindowButton(KPLWindow::CloseButton));
    EXPECT_TRUE(KPLWindow::hasStandardWindowButton(KPLWindow::ZoomButton));
}

TEST(SmallViews, SelectedRowsGetALightTintByFocus)
{
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Highlight, QColor(0, 100, 200));
    palette.setColor(QPalette::Active, QPalette::Mid, QColor(128, 128, 128));
    EXPECT_FALSE(KPLCustomTableRowView::selectionFill(false, true, palette));
    const std::optional<QColor> focused = KPLCustomTableRowView::selectionFill(true, true, palette);
    const std::optional<QColor> unfocused = KPLCustomTableRowView::selectionFill(true, false, palette);
    ASSERT_TRUE(focused && unfocused);
    EXPECT_EQ(focused->rgb(), QColor(0, 100, 200).rgb());
    EXPECT_EQ(unfocused->rgb(), QColor(128, 128, 128).rgb());
    EXPECT_NEAR(focused->alphaF(), 0.15, 0.01);
    EXPECT_NEAR(unfocused->alphaF(), 0.15, 0.01);

    // Only the part of the dirty rectangle inside the row is filled.
    QImage image(40, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    KPLCustomTableRowView::drawSelectionInRect(&painter, QRect(0, 0, 40, 40), QRect(0, 10, 40, 10), Qt::black);
    painter.end();
    EXPECT_EQ(image.pixelColor(5, 15), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::white));
}
