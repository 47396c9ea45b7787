#include "app/KPLFocusStyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

// Keyboard focus on a control: the control holds it and the window's last focus change came from
// the keys (a click on a button gives it the focus too, without a ring).
bool showsKeyboardFocus(const QStyleOption *option)
{
    return option && (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_KeyboardFocusChange)
           && (option->state & QStyle::State_Enabled);
}

} // namespace

KPLFocusStyle::KPLFocusStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("vorn-fusion"));
}

void KPLFocusStyle::install()
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || qobject_cast<KPLFocusStyle *>(QApplication::style())) {
        return;
    }
    QApplication::setStyle(new KPLFocusStyle);
}

QColor KPLFocusStyle::ringColor(const QPalette &palette)
{
    // Both stand at more than 4.5 : 1 against their look's window and field colours.
    return palette.color(QPalette::Window).lightness() < 128 ? QColor(0x7a, 0xb0, 0xff) : QColor(0x1f, 0x5f, 0xc8);
}

void KPLFocusStyle::drawRing(QPainter *painter, const QRectF &rect, const QPalette &palette)
{
    if (!painter || rect.width() < 4 || rect.height() < 4) {
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(ringColor(palette), 2);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(rect.adjusted(1, 1, -1, -1), 3, 3);
    painter->restore();
}

void KPLFocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    if (element == PE_FrameFocusRect) {
        // Check boxes and radio buttons reached by the keys, and the current row of a focused item
        // view however the focus came: the ring around it.
        if (showsKeyboardFocus(option)
            || (option && (option->state & State_HasFocus) && qobject_cast<const QAbstractItemView *>(widget))) {
            drawRing(painter, option->rect, option->palette);
        }
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KPLFocusStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton && showsKeyboardFocus(option)) {
        drawRing(painter, option->rect, option->palette);
    }
}

void KPLFocusStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                                       const QWidget *widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if ((control == CC_ToolButton || control == CC_ComboBox) && showsKeyboardFocus(option)) {
        drawRing(painter, option->rect, option->palette);
    }
}
