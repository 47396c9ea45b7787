#pragma once

#include <QRect>
#include <QWidget>

// The container of generated rows of labels and input fields (the custom image service's header
// and body rows, extension field editors). Its children are placed by absolute rectangles from the
// top left, y growing downwards; it is as large as its frame says, so a scroll area showing it
// scrolls over all its rows.
class KPLDynamicControllListView : public QWidget
{
    Q_OBJECT
public:
    explicit KPLDynamicControllListView(const QRect &frame, QWidget *parent = nullptr);

    // Moves and resizes the view; the size becomes its fixed size.
    void setFrame(const QRect &frame);
    QRect frame() const { return geometry(); }

    QSize sizeHint() const override { return size(); }
    // Rows are stacked from the top.
    bool isFlipped() const { return true; }
};
