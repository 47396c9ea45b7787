#include "app/KPLCustomTableRowView.h"

#include <QPainter>
#include <QWidget>

KPLCustomTableRowView::KPLCustomTableRowView(QObject *parent) : QStyledItemDelegate(parent) {}

std::optional<QColor> KPLCustomTableRowView::selectionFill(bool selected, bool emphasized, const QPalette &palette)
{
    if (!selected) {
        return std::nullopt;
    }
    QColor color = emphasized ? palette.color(QPalette::Active, QPalette::Highlight)
                              : palette.color(QPalette::Active, QPalette::Mid);
    color.setAlphaF(kSelectionOpacity);
    return color;
}

void KPLCustomTableRowView::drawSelectionInRect(QPainter *painter, const QRect &dirty, const QRect &rowBounds,
                                                const QColor &color)
{
    const QRect area = dirty.intersected(rowBounds);
    if (area.isEmpty()) {
        return;
    }
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillRect(area, color);
    painter->restore();
}

void KPLCustomTableRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (m_style != HighlightStyleRegular) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    // Emphasized while the table has the keyboard focus.
    const bool emphasized = option.widget && option.widget->hasFocus();
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_Selected;
    if (const std::optional<QColor> fill = selectionFill(selected, emphasized, option.palette)) {
        drawSelectionInRect(painter, option.rect, option.rect, *fill);
    }
    QStyledItemDelegate::paint(painter, plain, index);
}
