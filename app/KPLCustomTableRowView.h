#pragma once

#include <QColor>
#include <QPalette>
#include <QStyledItemDelegate>

#include <optional>

class QPainter;

// Draws the selection of a table's rows as a light tint instead of the style's solid highlight:
// the palette's highlight colour at 15 % while the table has the keyboard focus, a neutral grey
// at 15 % otherwise. Tables with another highlight style (a source list) keep the style's
// selection. Install it as the item delegate of a table view.
class KPLCustomTableRowView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum SelectionHighlightStyle { HighlightStyleNone = -1, HighlightStyleRegular = 0, HighlightStyleSourceList = 1 };
    static constexpr double kSelectionOpacity = 0.15;

    explicit KPLCustomTableRowView(QObject *parent = nullptr);

    SelectionHighlightStyle selectionHighlightStyle() const { return m_style; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style) { m_style = style; }

    // The fill of a selected row: none when the row is not selected; otherwise the tint of an
    // emphasized row (its table has the focus) or of a row of a table without the focus.
    static std::optional<QColor> selectionFill(bool selected, bool emphasized, const QPalette &palette);
    // Fills the part of `dirty` that lies in `rowBounds` with `color`, composing over what is
    // there.
    static void drawSelectionInRect(QPainter *painter, const QRect &dirty, const QRect &rowBounds, const QColor &color);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    SelectionHighlightStyle m_style = HighlightStyleRegular;
};
