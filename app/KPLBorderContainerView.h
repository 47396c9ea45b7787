#pragma once

#include "app/KPLContainerView.h"

#include <QRectF>

#include <array>

// Edge bits of a border mask: 1 the bottom edge, 2 the left, 4 the right, 8 the top.
enum KPLBorderEdge {
    KPLBorderEdgeBottom = 1,
    KPLBorderEdgeLeft = 2,
    KPLBorderEdgeRight = 4,
    KPLBorderEdgeTop = 8,
};

// A container that also draws a border strip along each edge its mask names, in its border
// colour (white until one is set).
class KPLBorderContainerView : public KPLContainerView
{
    Q_OBJECT
public:
    using Strips = std::array<QRectF, 4>;

    explicit KPLBorderContainerView(QWidget *parent = nullptr);

    // Each setter redraws only when the value changes (a width that is not a number always does).
    int borderMask() const { return m_borderMask; }
    void setBorderMask(int mask);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);

    // Cuts a strip `width` wide along each edge whose bit is set in `mask`, in the order 1, 2, 4,
    // 8, each from the whole rectangle (strips overlap at the corners); other bits are ignored.
    // Fills `strips` from the front and answers how many were cut.
    static int borderStrips(int mask, const QRectF &rect, double width, Strips &strips);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_borderMask = 0;
    double m_borderWidth = 0;
    QColor m_borderColor = Qt::white;
};
