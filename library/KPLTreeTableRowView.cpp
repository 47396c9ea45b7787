#include "library/KPLTreeTableRowView.h"

#include <QPainter>

QColor KPLTreeTableRowView::selectionColor(bool dark, bool emphasized)
{
    double grey = 0;
    if (dark) {
        grey = emphasized ? 0.88 : 0.91;
    } else {
        grey = emphasized ? 0.38 : 0.18;
    }
    return QColor::fromRgbF(float(grey), float(grey), float(grey), 0.15f);
}

bool KPLTreeTableRowView::drawSelection(QPainter *painter, const QRect &bounds, const QRect &dirty, bool selected,
                                        bool emphasized, bool dark, SelectionHighlightStyle style,
                                        const QPalette &palette)
{
    if (!selected || style == SelectionHighlightStyle::None) {
        return false;
    }
    const QRect area = dirty.intersected(bounds);
    if (area.isEmpty()) {
        return false;
    }
    const QColor fill = style == SelectionHighlightStyle::Regular ? selectionColor(dark, emphasized)
                                                                  : palette.color(QPalette::Highlight);
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->fillRect(area, fill);
    painter->restore();
    return true;
}

bool KPLTreeTableRowView::drawSelectionInRect(QPainter *painter, const QRect &dirty) const
{
    return drawSelection(painter, bounds, dirty, selected, emphasized, m_isDarkTheme, selectionHighlightStyle, palette);
}
