#pragma once

#include "KPLTreeTableRowView.h"

// The selection of a document-list row (and of the quick search panel's rows), drawn exactly as
// a sidebar row's.
class KPLListTableRowView
{
public:
    using SelectionHighlightStyle = KPLTreeTableRowView::SelectionHighlightStyle;

    bool isDarkTheme() const { return m_isDarkTheme; }
    void setIsDarkTheme(bool dark) { m_isDarkTheme = dark; }

    QRect bounds;
    bool selected = false;
    bool emphasized = false;
    SelectionHighlightStyle selectionHighlightStyle = SelectionHighlightStyle::Regular;
    QPalette palette;

    bool drawSelectionInRect(QPainter *painter, const QRect &dirty) const
    {
        return KPLTreeTableRowView::drawSelection(painter, bounds, dirty, selected, emphasized, m_isDarkTheme,
                                                  selectionHighlightStyle, palette);
    }

private:
    bool m_isDarkTheme = false;
};
