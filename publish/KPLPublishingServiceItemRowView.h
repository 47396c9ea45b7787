#pragma once

#include <QWidget>

// The row of both account lists of the Publishing pane; it holds the row's cell and is redrawn
// when its selection changes.
class KPLPublishingServiceItemRowView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 415;
    static constexpr int kHeight = 45;

    explicit KPLPublishingServiceItemRowView(QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

private:
    bool m_selected = false;
};
