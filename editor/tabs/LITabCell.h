#pragma once

#include "editor/tabs/LITabDataSource.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>

class LITabButton;
class LITabControl;
class QMenu;
class QMouseEvent;
class QPainter;
class QWidget;

// The state and painting of one button of the tab bar: a tab (its item, title, tab state, whether
// it is current and shows its close image) or one of the bar's image buttons (more tabs, scroll).
// It paints the fill and border strips, the title (grey and italic for an unconfirmed tab), the
// image and the close image, and decides whether a press closes the tab or selects it.
// Main thread only.
class LITabCell
{
public:
    // Border strips (`borderMask`): the top edge, the left edge, the right edge. Tab and more-tabs
    // buttons also carry the value 8, which draws nothing.
    enum BorderEdge { BorderTop = 1, BorderLeft = 2, BorderRight = 4, BorderNone = 8 };

    // A light cell with an empty title.
    LITabCell();
    LITabCell(const QString &title, bool isDark);
    ~LITabCell();

    // A cell that looks like this one (title, font, image, item, width bounds, borders, colours,
    // close-image, current and tab state, theme), not shown in any button yet.
    std::unique_ptr<LITabCell> copy() const;

    // The default colours of the light or dark look.
    static QColor defaultBorderColor(bool dark);
    static QColor defaultBackgroundColor(bool dark);
    static QColor defaultTitleColor(bool dark);
    static QColor defaultTitleHighlightColor(bool dark);

    // The close image (10 x 10 px, tinted dark grey), made once.
    static QImage popupImage();

    // The widget that shows this cell; setters that change the look repaint it.
    QWidget *controlView() const { return m_controlView; }
    void setControlView(QWidget *view) { m_controlView = view; }

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    LITabItem representedObject() const { return m_representedObject; }
    void setRepresentedObject(const LITabItem &item) { m_representedObject = item; }
    // Whether the tab offers a menu; only such tabs show the close image and close on a click.
    bool hasMenu() const { return m_hasMenu; }
    void setHasMenu(bool hasMenu) { m_hasMenu = hasMenu; }
    bool isSelectable() const { return m_selectable; }
    void setSelectable(bool selectable) { m_selectable = selectable; }

    bool showsMenu() const { return m_showsMenu; }
    void setShowsMenu(bool showsMenu);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    int borderMask() const { return m_borderMask; }
    void setBorderMask(int mask);
    QColor borderColor() const { return m_borderColor; }
    void setBorderColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor titleColor() const { return m_titleColor; }
    void setTitleColor(const QColor &color);
    QColor titleHighlightColor() const { return m_titleHighlightColor; }
    void setTitleHighlightColor(const QColor &color);
    // Width bounds of the button (214 each by default); 0 or less means no bound.
    double minWidth() const { return m_minWidth; }
    void setMinWidth(double width);
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double width);
    bool isCurrentTab() const { return m_isCurrentTab; }
    void setIsCurrentTab(bool current);
    qint64 tabState() const { return m_tabState; }
    void setTabState(qint64 state);
    bool isDarkTheme() const { return m_isDarkTheme; }
    void setIsDarkTheme(bool dark) { m_isDarkTheme = dark; }

    // Geometry, in the control view's coordinates.
    QRectF popupRectWithFrame(const QRectF &frame) const;
    QSizeF cellSizeForBounds(const QRectF &bounds) const;
    QRectF titleRectForBounds(const QRectF &frame) const;
    QRectF editingRectForBounds(const QRectF &bounds) const;

    // The title's font and colour: the title colour and the font, or for an unconfirmed tab the
    // title highlight colour and the italic font.
    QFont titleFont() const;
    QColor titleDrawColor() const;
    // The colour the fill is drawn in: current tabs are lighter (dark) or white (light).
    QColor fillColor() const;

    // A left press on the button: a press in the close area of a tab with a menu posts one close
    // request for the tab's item and does not select; anything else sends the button's action.
    void trackMouse(QMouseEvent *event, const QRectF &frame, LITabButton *view);
    // The data source's menu for this cell's item through the enclosing tab bar, or null.
    QMenu *menuForEvent(QWidget *view) const;

    // Paints the whole cell into `frame`. `highlighted` is the pressed look of image buttons.
    void drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted);
    void drawBezelWithFrame(QPainter &painter, const QRectF &frame);
    void drawImage(QPainter &painter, const QRectF &frame, bool highlighted) const;
    QRectF drawTitle(QPainter &painter, const QRectF &frame) const;

    // The nearest tab bar among `view` and its parents, or null.
    static LITabControl *enclosingTabControlInView(QWidget *view);

private:
    void redisplay();
    void widthBoundsChanged();

    QWidget *m_controlView = nullptr;
    QString m_title;
    QFont m_font;
    QImage m_image;
    LITabItem m_representedObject;
    bool m_hasMenu = false;
    bool m_selectable = true;
    bool m_showsMenu = false;
    double m_borderWidth = 1.0;
    int m_borderMask = 0;
    QColor m_borderColor;
    QColor m_backgroundColor;
    QColor m_titleColor;
    QColor m_titleHighlightColor;
    double m_minWidth = 214.0;
    double m_maxWidth = 214.0;
    bool m_isCurrentTab = false;
    qint64 m_tabState = 0;
    bool m_isDarkTheme = false;
};
