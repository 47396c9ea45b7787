#include "editor/tabs/LITabCell.h"

#include "editor/tabs/LITabButton.h"
#include "editor/tabs/LITabControl.h"
#include "editor/tabs/LITabModel.h"

#include "core/ImageExt.h"
#include "platform/NotificationCenter.h"
#include "platform/ResourceFolder.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QWidget>

namespace {

QColor srgb(double r, double g, double b)
{
    return QColor::fromRgbF(float(r), float(g), float(b), 1.0f);
}

// The grey that template images are tinted with when nothing else is asked for.
QColor darkGray()
{
    return srgb(1.0 / 3.0, 1.0 / 3.0, 1.0 / 3.0);
}

QFont systemFont()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    return font;
}

} // namespace

LITabCell::LITabCell() : LITabCell(QString(), false) { }

LITabCell::LITabCell(const QString &title, bool isDark)
    : m_title(title),
      m_font(systemFont()),
      m_borderColor(defaultBorderColor(isDark)),
      m_backgroundColor(defaultBackgroundColor(isDark)),
      m_titleColor(defaultTitleColor(isDark)),
      m_titleHighlightColor(defaultTitleHighlightColor(isDark)),
      m_isDarkTheme(isDark)
{
}

LITabCell::~LITabCell() = default;

std::unique_ptr<LITabCell> LITabCell::copy() const
{
    auto cell = std::make_unique<LITabCell>(m_title, m_isDarkTheme);
    cell->m_font = m_font;
    cell->m_image = m_image;
    cell->m_representedObject = m_representedObject;
    cell->m_hasMenu = m_hasMenu;
    cell->m_selectable = m_selectable;
    cell->m_tabState = m_tabState;
    cell->m_minWidth = m_minWidth;
    cell->m_maxWidth = m_maxWidth;
    cell->m_borderMask = m_borderMask;
    cell->m_borderWidth = m_borderWidth;
    cell->m_borderColor = m_borderColor;
    cell->m_backgroundColor = m_backgroundColor;
    cell->m_titleColor = m_titleColor;
    cell->m_titleHighlightColor = m_titleHighlightColor;
    cell->m_showsMenu = m_showsMenu;
    cell->m_isCurrentTab = m_isCurrentTab;
    return cell;
}

QColor LITabCell::defaultBorderColor(bool dark)
{
    return dark ? srgb(0.18, 0.18, 0.18) : srgb(1.0, 1.0, 1.0);
}

QColor LITabCell::defaultBackgroundColor(bool dark)
{
    // Dark: a grey a little deeper than the current tab's, not black beside the window's grey.
    return dark ? srgb(0.12, 0.12, 0.12) : srgb(0.95, 0.95, 0.95);
}

QColor LITabCell::defaultTitleColor(bool dark)
{
    return dark ? srgb(0.82, 0.82, 0.82) : srgb(0.15, 0.15, 0.15);
}

QColor LITabCell::defaultTitleHighlightColor(bool dark)
{
    return dark ? srgb(0.49, 0.49, 0.49) : srgb(0.41, 0.41, 0.43);
}

QImage LITabCell::popupImage()
{
    static const QImage image = [] {
        // Drawn at twice the size so it stays sharp on high-density screens.
        QImage drawn(20, 20, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::transparent);
        QSvgRenderer svg(ResourceFolder::filePath(QStringLiteral("images/tabs-close.svg")));
        if (svg.isValid()) {
            QPainter painter(&drawn);
            svg.render(&painter, QRectF(0, 0, 20, 20));
        }
        QImage tinted = ImageExt::imageWithTintColor(drawn, darkGray());
        tinted.setDevicePixelRatio(2.0);
        return tinted;
    }();
    return image;
}

void LITabCell::redisplay()
{
    if (m_controlView) {
        m_controlView->update();
    }
}

void LITabCell::setTitle(const QString &title)
{
    if (m_title != title) {
        m_title = title;
        redisplay();
    }
}

void LITabCell::setFont(const QFont &font)
{
    m_font = font;
    redisplay();
}

void LITabCell::setImage(const QImage &image)
{
    m_image = image;
    redisplay();
}

void LITabCell::setShowsMenu(bool showsMenu)
{
    if (m_showsMenu != showsMenu) {
        m_showsMenu = showsMenu;
        redisplay();
    }
}

void LITabCell::setBorderWidth(double width)
{
    if (m_borderWidth != width) {
        m_borderWidth = width;
        redisplay();
    }
}

void LITabCell::setBorderMask(int mask)
{
    if (m_borderMask != mask) {
        m_borderMask = mask;
        redisplay();
    }
}

void LITabCell::setBorderColor(const QColor &color)
{
    if (m_borderColor != color) {
        m_borderColor = color;
        redisplay();
    }
}

void LITabCell::setBackgroundColor(const QColor &color)
{
    if (m_backgroundColor != color) {
        m_backgroundColor = color;
        redisplay();
    }
}

void LITabCell::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    redisplay();
}

void LITabCell::setTitleHighlightColor(const QColor &color)
{
    m_titleHighlightColor = color;
    redisplay();
}

void LITabCell::widthBoundsChanged()
{
    if (auto *button = qobject_cast<LITabButton *>(m_controlView)) {
        button->constrainSizeWithCell(this);
    }
}

void LITabCell::setMinWidth(double width)
{
    m_minWidth = width;
    widthBoundsChanged();
}

void LITabCell::setMaxWidth(double width)
{
    m_maxWidth = width;
    widthBoundsChanged();
}

void LITabCell::setIsCurrentTab(bool current)
{
    if (m_isCurrentTab != current) {
        m_isCurrentTab = current;
        redisplay();
    }
}

void LITabCell::setTabState(qint64 state)
{
    if (m_tabState != state) {
        m_tabState = state;
        redisplay();
    }
}

QRectF LITabCell::popupRectWithFrame(const QRectF &frame) const
{
    return LITabModel::popupRectWithFrame(frame);
}

QSizeF LITabCell::cellSizeForBounds(const QRectF &) const
{
    const QFontMetricsF metrics(titleFont());
    return LITabModel::cellSize(QSizeF(metrics.horizontalAdvance(m_title), metrics.height()), m_hasMenu);
}

QRectF LITabCell::titleRectForBounds(const QRectF &frame) const
{
    return LITabModel::titleRectForBounds(frame, QFontMetricsF(titleFont()).height(), m_hasMenu);
}

QRectF LITabCell::editingRectForBounds(const QRectF &bounds) const
{
    return LITabModel::editingRectForBounds(bounds, QFontMetricsF(titleFont()).height(), m_hasMenu);
}

QFont LITabCell::titleFont() const
{
    QFont font = m_font;
    if (m_tabState == -1) {
        font.setItalic(true);
    }
    return font;
}

QColor LITabCell::titleDrawColor() const
{
    return m_tabState == -1 ? m_titleHighlightColor : m_titleColor;
}

QColor LITabCell::fillColor() const
{
    const bool current = m_image.isNull() && m_isCurrentTab;
    if (current) {
        return m_isDarkTheme ? srgb(0.18, 0.18, 0.18) : srgb(1.0, 1.0, 1.0);
    }
    return defaultBackgroundColor(m_isDarkTheme);
}

void LITabCell::trackMouse(QMouseEvent *event, const QRectF &frame, LITabButton *view)
{
    if (view->tag() != LITabModel::kMoreTabsButtonTag) {
        QMenu *menu = menuForEvent(view);
        const int actions = menu ? int(menu->actions().size()) : 0;
        if (LITabModel::isCloseClick(view->tag(), actions, frame, event->position())) {
            if (LITabControl *control = enclosingTabControlInView(view)) {
                NotificationCenter::defaultCenter().post(LITabControlCloseButtonDidClickedNotification, control,
                                                         {{QStringLiteral("data"), m_representedObject}});
            }
            setShowsMenu(false);
            return;
        }
    }
    view->sendAction(event);
}

QMenu *LITabCell::menuForEvent(QWidget *view) const
{
    LITabControl *control = enclosingTabControlInView(view);
    if (!control || !control->dataSource()) {
        return nullptr;
    }
    return control->dataSource()->tabControlMenuForItem(control, m_representedObject);
}

void LITabCell::drawWithFrame(QPainter &painter, const QRectF &frame, bool highlighted)
{
    drawBezelWithFrame(painter, frame);
    if (!m_image.isNull()) {
        drawImage(painter, frame, highlighted);
    }
    if (!m_title.isEmpty()) {
        drawTitle(painter, frame);
    }
    if (m_showsMenu) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(popupRectWithFrame(frame), popupImage());
        painter.restore();
    }
}

void LITabCell::drawBezelWithFrame(QPainter &painter, const QRectF &frame)
{
    m_backgroundColor = fillColor();
    painter.fillRect(frame, m_backgroundColor);
    const double w = m_borderWidth;
    if (m_borderMask & BorderTop) {
        painter.fillRect(QRectF(frame.left(), frame.top(), frame.width(), w), m_borderColor);
    }
    if (m_borderMask & BorderLeft) {
        painter.fillRect(QRectF(frame.left(), frame.top(), w, frame.height()), m_borderColor);
    }
    if (m_borderMask & BorderRight) {
        painter.fillRect(QRectF(frame.right() - w, frame.top(), w, frame.height()), m_borderColor);
    }
}

void LITabCell::drawImage(QPainter &painter, const QRectF &frame, bool highlighted) const
{
    const QColor tint = highlighted ? (m_isDarkTheme ? srgb(0.49, 0.49, 0.49) : srgb(0.41, 0.41, 0.43)) : darkGray();
    QImage tinted = ImageExt::imageWithTintColor(m_image, tint);
    tinted.setDevicePixelRatio(m_image.devicePixelRatio());
    const QSizeF size = tinted.deviceIndependentSize();
    const QRectF target(frame.center().x() - size.width() / 2, frame.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, tinted);
    painter.restore();
}

QRectF LITabCell::drawTitle(QPainter &painter, const QRectF &frame) const
{
    const QRectF rect = titleRectForBounds(frame);
    const QFont font = titleFont();
    // The title keeps 6 px clear on either side of its rectangle and is cut at its end.
    const QString shown = QFontMetricsF(font).elidedText(m_title, Qt::ElideRight, std::max(0.0, rect.width() - 12));
    painter.save();
    painter.setFont(font);
    painter.setPen(titleDrawColor());
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    return rect;
}

LITabControl *LITabCell::enclosingTabControlInView(QWidget *view)
{
    for (QWidget *w = view; w; w = w->parentWidget()) {
        if (auto *control = qobject_cast<LITabControl *>(w)) {
            return control;
        }
    }
    return nullptr;
}
