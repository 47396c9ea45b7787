#pragma once

#include <QWidget>

// A plain container whose subviews are stacked from the top (y grows downwards).
class KPLFlippedView : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    bool isFlipped() const { return true; }
};
