#pragma once

#include <QStyledItemDelegate>

// Draws a row of the local-images upload sheet: the image, its local source and remote address
// under their labels, and three buttons: copy the address (tag 13), remove it (tag 1) and open
// it (tag 2). A click on a button emits buttonClicked with the row and the button's tag.
class KPLLocalImagesRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum ButtonTag { RemoveButtonTag = 1, OpenButtonTag = 2, CopyButtonTag = 13 };
    static constexpr int kRowHeight = 64;

    explicit KPLLocalImagesRowDelegate(QObject *parent = nullptr);

    // Where a button is drawn in a row's rectangle; an empty rectangle for another tag.
    static QRect buttonRect(const QRect &rowRect, int tag);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void buttonClicked(int row, int tag);

private:
    QString buttonTitle(int tag) const;
};
