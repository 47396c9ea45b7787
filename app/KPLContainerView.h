#pragma once

#include <QColor>
#include <QWidget>

// A view that fills itself with its background colour (white until one is set).
class KPLContainerView : public QWidget
{
    Q_OBJECT
public:
    explicit KPLContainerView(QWidget *parent = nullptr);

    QColor bgColor() const { return m_bgColor; }
    // Stores the colour and redraws, even when it is the same colour.
    void setBgColor(const QColor &color);

protected:
    // Every request to redraw the view passes here.
    virtual void setNeedsDisplay();
    void paintEvent(QPaintEvent *event) override;
    // Fills `rect` with the background colour.
    void drawBackground(QPainter &painter, const QRect &rect) const;

private:
    QColor m_bgColor = Qt::white;
};
