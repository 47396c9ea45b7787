#pragma once

#include <QTableView>

#include <functional>

// The table of the site menu. Its rows can be dragged only within itself: a drop always goes above
// the row under the pointer (after the last row below them) and is handed to `onDrop` with the
// dragged rows; the table never removes rows itself after a drag.
class KPLSiteMenuTableView : public QTableView
{
    Q_OBJECT
public:
    explicit KPLSiteMenuTableView(QWidget *parent = nullptr);

    std::function<void(const QList<int> &rows, int proposedRow)> onDrop;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool accepts(const QDropEvent *event) const;
};
