// The focus can be seen: a control reached by the keys wears a ring that stands out from the
// window in both looks, a click gives no ring, and the ring goes with the focus.
#include "app/KPLAppearance.h"
#include "app/KPLFocusStyle.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

double luminance(const QColor &c)
{
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Pixels of `widget`'s picture within a few levels of `color`.
int pixelsOf(QWidget *widget, const QColor &color)
{
    const QImage image = widget->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            count += std::abs(p.red() - color.red()) + std::abs(p.green() - color.green()) + std::abs(p.blue() - color.blue()) < 24;
        }
    }
    return count;
}

} // namespace

TEST(FocusStyle, TheRingStandsOutFromWindowsAndFieldsInBothLooks)
{
    for (bool dark : {false, true}) {
        const QPalette palette = KPLAppearance::palette(dark);
        const QColor ring = KPLFocusStyle::ringColor(palette);
        EXPECT_GE(contrast(ring, palette.color(QPalette::Window)), 4.5) << dark;
        EXPECT_GE(contrast(ring, palette.color(QPalette::Base)), 4.5) << dark;
        EXPECT_GE(contrast(ring, palette.color(QPalette::Button)), 3.0) << dark;
        EXPECT_GE(contrast(ring, palette.color(QPalette::Highlight)), 3.0) << dark;
    }
}

TEST(FocusStyle, ControlsReachedByTheKeysWearTheRingAndClickedOnesDoNot)
{
    KPLAppearance::apply(false);
    ASSERT_TRUE(qobject_cast<KPLFocusStyle *>(QApplication::style()));
    const QColor ring = KPLFocusStyle::ringColor(QApplication::palette());

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *first = new QPushButton(QStringLiteral("First"));
    auto *button = new QPushButton(QStringLiteral("Export…"));
    auto *check = new QCheckBox(QStringLiteral("Show the item count"));
    auto *tool = new QToolButton;
    tool->setText(QStringLiteral("+"));
    tool->setFocusPolicy(Qt::StrongFocus);
    for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(button), static_cast<QWidget *>(check),
                       static_cast<QWidget *>(tool)}) {
        layout->addWidget(w);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(VornTest::waitUntil([&] { return window.isActiveWindow(); }, 5000));

    for (QWidget *control : {static_cast<QWidget *>(button), static_cast<QWidget *>(check), static_cast<QWidget *>(tool)}) {
        SCOPED_TRACE(control->metaObject()->className());
        // A click: the focus without the ring.
        window.setAttribute(Qt::WA_KeyboardFocusChange, false);
        first->setFocus(Qt::MouseFocusReason);
        control->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(control->hasFocus());
        EXPECT_LT(pixelsOf(control, ring), 4);
        // Tab: the ring, all round.
        first->setFocus(Qt::TabFocusReason);
        control->setFocus(Qt::TabFocusReason);
        window.setAttribute(Qt::WA_KeyboardFocusChange, true);
        EXPECT_GT(pixelsOf(control, ring), control == check ? 40 : 2 * (control->width() + control->height()));
        // It goes with the focus.
        first->setFocus(Qt::TabFocusReason);
        EXPECT_LT(pixelsOf(control, ring), 4);
    }
}
