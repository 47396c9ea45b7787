#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>

class QPainter;

// The selection of a sidebar tree row, in the light or dark look. A row's painter (the pane's
// item delegate) fills one in with the row's state and asks it to draw the selection first.
class KPLTreeTableRowView
{
public:
    enum class SelectionHighlightStyle { None, Regular, SourceList };

    bool isDarkTheme() const { return m_isDarkTheme; }
    void setIsDarkTheme(bool dark) { m_isDarkTheme = dark; }

    // The row's rectangle in the painter's coordinates.
    QRect bounds;
    bool selected = false;
    // The list has the keyboard focus in the active window.
    bool emphasized = false;
    SelectionHighlightStyle selectionHighlightStyle = SelectionHighlightStyle::Regular;
    // The colours of the platform's own selection (styles other than the regular one).
    QPalette palette;

    // Fills `dirty` within the row with the selection colour when the row is selected; the
    // regular style uses the look's translucent grey, the others the palette's highlight.
    // Returns whether anything was drawn.
    bool drawSelectionInRect(QPainter *painter, const QRect &dirty) const;

    // The regular style's fill: an sRGB grey at alpha 0.15.
    static QColor selectionColor(bool dark, bool emphasized);
    // The same drawing for a row in that state, without a row view.
    static bool drawSelection(QPainter *painter, const QRect &bounds, const QRect &dirty, bool selected, bool emphasized,
                              bool dark, SelectionHighlightStyle style, const QPalette &palette);

private:
    bool m_isDarkTheme = false;
};
