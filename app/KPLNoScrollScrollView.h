#pragma once

#include <QScrollArea>

// A scroll area that scrolls by the wheel, and shows its scroll bars, only while
// `isScrollViewCanScroll` is set; otherwise the wheel passes to the enclosing view, so an outer
// list scrolls instead. A new view neither scrolls nor shows scroll bars.
class KPLNoScrollScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit KPLNoScrollScrollView(QWidget *parent = nullptr);

    bool isScrollViewCanScroll() const { return m_isScrollViewCanScroll; }
    void setIsScrollViewCanScroll(bool canScroll);
    // Both scroll bars shown exactly while the view may scroll.
    void hideScrollers();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_isScrollViewCanScroll = false;
};
