#pragma once

#include <QColor>
#include <QProxyStyle>

class QPainter;
class QPalette;
class QRectF;

// The program's widget style: Fusion, with a focus that can be seen. The control that takes the
// keys (a button or check box reached by Tab, the current row of a focused list or tree) gets a
// ring in a colour that stands out from the window in both appearances; Fusion's own sign (a
// faint outline in the selection colour) is lost against the light look's pale blue.
class KPLFocusStyle : public QProxyStyle
{
    Q_OBJECT
public:
    KPLFocusStyle();

    // Gives the application this style unless it has it already.
    static void install();
    // The ring's colour for a palette: a blue as dark or as light as the window needs.
    static QColor ringColor(const QPalette &palette);
    // A two-pixel ring just inside `rect`.
    static void drawRing(QPainter *painter, const QRectF &rect, const QPalette &palette);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;
};
