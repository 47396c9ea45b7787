#pragma once

#include <QMetaType>
#include <QRect>
#include <QString>
#include <QTreeView>

#include <functional>

#include "librarydb/KPLBaseTreeItem.h"

Q_DECLARE_METATYPE(KPLBaseTreeItem *)

// The tree of a sidebar pane. Its rows' items carry their tree node under `kTreeItemRole` (a
// `KPLBaseTreeItem *`).
//
// Keys: Tab, Shift+Tab and Right emit `tabKeyDown`, `backtabKeyDown` and `rightKeyDown` and do
// nothing else (Right never expands). Return or keypad Enter on a selected row: an external file emits
// `enterKeyDown`; any other row is collapsed when expanded, else expanded. Without a selected row
// they are handled as usual.
//
// It draws its own disclosure arrows (the look's "icArrowRight" / "icArrowBottom" images, the
// "Dark" ones in the dark look) and none for the rows of the outermost level.
class KPLTreeOutlineView : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int kTreeItemRole = Qt::UserRole + 64;
    // The tag that marks the disclosure control of a row; the tree pane finds it by this tag.
    static constexpr int kDisclosureButtonTag = 999;

    explicit KPLTreeOutlineView(QWidget *parent = nullptr);

    bool isDarkTheme() const { return m_isDarkTheme; }
    // Redraws at once, so the shown rows take the new arrows.
    void setIsDarkTheme(bool dark);

    // The disclosure cell of the visible row `row`: empty when its x origin is 15 or less (the
    // outermost level) or the row does not exist.
    QRect frameOfOutlineCellAtRow(int row) const;
    QRect frameOfOutlineCellForIndex(const QModelIndex &index) const;
    // The image the disclosure control shows in the current look.
    QString disclosureImageName(bool expanded) const;
    // Collapses the row's item when it is expanded, else expands it.
    void toggleExpenderItem(const QModelIndex &index);
    // The tree node of a row, or null.
    static KPLBaseTreeItem *treeItemAt(const QModelIndex &index);
    // Called with the dragged rows when a drag of rows starts, and when it has ended.
    void setDragHooks(std::function<void(const QModelIndexList &rows)> began, std::function<void()> ended)
    {
        m_dragBegan = std::move(began);
        m_dragEnded = std::move(ended);
    }

signals:
    // The keys above.
    void tabKeyDown();
    void backtabKeyDown();
    void rightKeyDown();
    void enterKeyDown();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBranches(QPainter *painter, const QRect &rect, const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    bool m_isDarkTheme = false;
    std::function<void(const QModelIndexList &)> m_dragBegan;
    std::function<void()> m_dragEnded;
};
