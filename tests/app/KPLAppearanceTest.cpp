#include "app/KPLAppearance.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>

#include <functional>
#include <memory>

namespace {

// How far the ink of `area` stands out: the largest lightness difference between a pixel and
// the area's most frequent colour (its background).
int inkContrast(const QImage &image, const QRect &area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            ++counts[image.pixel(x, y)];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    const int base = QColor(background).lightness();
    int contrast = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        contrast = std::max(contrast, std::abs(QColor(it.key()).lightness() - base));
    }
    return contrast;
}

// One kind of control drawn enabled or disabled: the picture and the part of it that holds text.
struct Drawn {
    QImage image;
    QRect textArea;
};

Drawn drawWidget(QWidget *widget, int inset)
{
    widget->resize(widget->sizeHint().expandedTo(QSize(160, 0)));
    widget->ensurePolished();
    const QImage image = widget->grab().toImage();
    return {image, widget->rect().adjusted(inset, inset, -inset, -inset)};
}

// A menu whose only item is drawn; the pointer is elsewhere, so it is not highlighted.
Drawn drawMenuItem(bool enabled)
{
    QMenu menu;
    QAction *copy = menu.addAction(QStringLiteral("Copy"));
    copy->setShortcut(QKeySequence::Copy);
    copy->setEnabled(enabled);
    menu.popup(QPoint(0, 0));
    VornTest::waitUntil([&] { return menu.isVisible(); });
    const QImage image = menu.grab().toImage();
    const QRect row = menu.actionGeometry(copy).adjusted(2, 2, -2, -2);
    menu.close();
    return {image, row};
}

class Appearance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_palette = QApplication::palette();
        m_style = QApplication::style() ? QApplication::style()->name() : QString();
    }
    void TearDown() override
    {
        if (!m_style.isEmpty()) {
            QApplication::setStyle(QStyleFactory::create(m_style));
        }
        QApplication::setPalette(m_palette);
    }

private:
    QPalette m_palette;
    QString m_style;
};

} // namespace

// Disabled controls and menu items must not look like enabled ones, in either look: the disabled
// colours of the palette differ from the enabled ones, and a disabled control's text is drawn
// with clearly less contrast than the same control enabled.
TEST_F(Appearance, DisabledControlsAndMenuItemsAreDrawnFadedInEveryLook)
{
    struct Control {
        const char *name;
        std::function<Drawn(bool enabled)> draw;
    };
    const QList<Control> controls = {
        {"push button", [](bool enabled) {
             QPushButton button(QStringLiteral("Upload"));
             button.setEnabled(enabled);
             return drawWidget(&button, 6);
         }},
        {"toolbar action", [](bool enabled) {
             QAction paste(QStringLiteral("Paste"));
             paste.setEnabled(enabled);
             QToolButton button;
             button.setToolButtonStyle(Qt::ToolButtonTextOnly);
             button.setDefaultAction(&paste);
             return drawWidget(&button, 4);
         }},
        {"label", [](bool enabled) {
             QLabel label(QStringLiteral("Characters: 104"));
             label.setEnabled(enabled);
             return drawWidget(&label, 0);
         }},
        {"text field", [](bool enabled) {
             QLineEdit field(QStringLiteral("reference"));
             field.setEnabled(enabled);
             return drawWidget(&field, 4);
         }},
        {"menu item", drawMenuItem},
    };
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark look" : "light look");
        const QPalette palette = KPLAppearance::palette(dark);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
            EXPECT_NE(palette.color(QPalette::Disabled, role), palette.color(QPalette::Active, role)) << role;
            EXPECT_EQ(palette.color(QPalette::Inactive, role), palette.color(QPalette::Active, role)) << role;
        }
        KPLAppearance::apply(dark);
        for (const Control &control : controls) {
            const Drawn enabled = control.draw(true);
            const Drawn disabled = control.draw(false);
            const int enabledInk = inkContrast(enabled.image, enabled.textArea);
            const int disabledInk = inkContrast(disabled.image, disabled.textArea);
            EXPECT_GT(enabledInk, 100) << control.name;
            EXPECT_LT(disabledInk, enabledInk - 40) << control.name << ": drawn like an enabled one";
        }
    }
}
