#include "editor/tabs/LITabButton.h"

#include "editor/tabs/LITabCell.h"
#include "editor/tabs/LITabControl.h"
#include "editor/tabs/LITabModel.h"

#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>

LITabButton::LITabButton(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setCell(std::make_unique<LITabCell>());
}

LITabButton::~LITabButton() = default;

void LITabButton::setCell(std::unique_ptr<LITabCell> cell)
{
    m_cell = std::move(cell);
    m_cell->setControlView(this);
    constrainSizeWithCell(m_cell.get());
    update();
}

QString LITabButton::title() const
{
    return m_cell->title();
}

void LITabButton::setTitle(const QString &title)
{
    m_cell->setTitle(title);
    setText(title);
}

bool LITabButton::showsMenu() const
{
    return m_cell->showsMenu();
}

void LITabButton::setShowsMenu(bool showsMenu)
{
    m_cell->setShowsMenu(showsMenu);
}

int LITabButton::borderMask() const
{
    return m_cell->borderMask();
}

void LITabButton::setBorderMask(int mask)
{
    m_cell->setBorderMask(mask);
}

QColor LITabButton::borderColor() const
{
    return m_cell->borderColor();
}

void LITabButton::setBorderColor(const QColor &color)
{
    m_cell->setBorderColor(color);
}

QColor LITabButton::backgroundColor() const
{
    return m_cell->backgroundColor();
}

void LITabButton::setBackgroundColor(const QColor &color)
{
    m_cell->setBackgroundColor(color);
}

QColor LITabButton::titleColor() const
{
    return m_cell->titleColor();
}

void LITabButton::setTitleColor(const QColor &color)
{
    m_cell->setTitleColor(color);
}

QColor LITabButton::titleHighlightColor() const
{
    return m_cell->titleHighlightColor();
}

void LITabButton::setTitleHighlightColor(const QColor &color)
{
    m_cell->setTitleHighlightColor(color);
}

QImage LITabButton::image() const
{
    return m_cell->image();
}

void LITabButton::setImage(const QImage &image)
{
    m_cell->setImage(image);
}

double LITabButton::minWidth() const
{
    return m_cell->minWidth();
}

void LITabButton::setMinWidth(double width)
{
    m_cell->setMinWidth(width);
}

double LITabButton::maxWidth() const
{
    return m_cell->maxWidth();
}

void LITabButton::setMaxWidth(double width)
{
    m_cell->setMaxWidth(width);
}

void LITabButton::setTabState(qint64 state)
{
    if (m_tabState != state) {
        m_tabState = state;
        m_cell->setTabState(state);
    }
    if (m_tabControl) {
        m_tabControl->tabButtonStateDidChange(this, state);
    }
}

void LITabButton::sendAction(QMouseEvent *event)
{
    if (m_action) {
        m_action(this, event);
    }
}

bool LITabButton::isHighlighted() const
{
    return m_pressed || (m_menu && m_menu->isVisible());
}

void LITabButton::cancelPress()
{
    m_pressed = false;
    if (m_repeatTimer) {
        m_repeatTimer->stop();
    }
    update();
}

void LITabButton::constrainSizeWithCell(LITabCell *cell)
{
    setMinimumWidth(cell->minWidth() > 0 ? int(std::ceil(cell->minWidth())) : 0);
    setMaximumWidth(cell->maxWidth() > 0 ? int(std::floor(cell->maxWidth())) : QWIDGETSIZE_MAX);
    updateGeometry();
}

QSize LITabButton::sizeHint() const
{
    const QSizeF size = m_cell->cellSizeForBounds(QRectF(rect()));
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QMenu *LITabButton::menuForEvent(QMouseEvent *event)
{
    // The tab menu opens on a right press only: Ctrl stands for Command here.
    if (event->button() != Qt::RightButton) {
        return nullptr;
    }
    const LITabItem item = m_cell->representedObject();
    if (!item.isValid() || !m_tabControl) {
        return nullptr;
    }
    const LITabModel &model = m_tabControl->model();
    int index = m_tabControl->indexOfTabButton(this);
    if (index < 0) {
        index = model.indexOfItem(item);
    }
    if (index < 0) {
        return nullptr;
    }
    if (m_ctMenu) {
        m_ctMenu->deleteLater();
    }
    m_ctMenu = new QMenu(this);
    for (const LITabModel::MenuEntry &entry : model.tabMenu(index)) {
        if (entry.action == LITabModel::MenuAction::Separator) {
            m_ctMenu->addSeparator();
            continue;
        }
        QAction *action = m_ctMenu->addAction(KPLLocalizedTitle(entry.titleKey));
        action->setData(entry.representedObject);
        action->setEnabled(entry.enabled);
        void (LITabButton::*handler)(QAction *) = nullptr;
        switch (entry.action) {
        case LITabModel::MenuAction::Close: handler = &LITabButton::closeCurrentMenuItemAction; break;
        case LITabModel::MenuAction::CloseOthers: handler = &LITabButton::closeOthersMenuItemAction; break;
        case LITabModel::MenuAction::CloseLeft: handler = &LITabButton::closeLeftMenuItemAction; break;
        case LITabModel::MenuAction::CloseRight: handler = &LITabButton::closeRightMenuItemAction; break;
        case LITabModel::MenuAction::ConfirmOpen: handler = &LITabButton::confirmOpenDocMenuItemAction; break;
        case LITabModel::MenuAction::Separator: break;
        }
        connect(action, &QAction::triggered, this, [this, action, handler] { (this->*handler)(action); });
    }
    return m_ctMenu;
}

void LITabButton::postCloseRequests(const QVariant &items)
{
    if (!m_tabControl) {
        return;
    }
    QPointer<LITabControl> control = m_tabControl;
    for (const QVariant &item : items.toList()) {
        if (!control) {
            return;
        }
        NotificationCenter::defaultCenter().post(LITabControlCloseButtonDidClickedNotification, control,
                                                 {{QStringLiteral("data"), item}});
    }
}

void LITabButton::closeCurrentMenuItemAction(QAction *sender)
{
    const QVariant item = sender ? sender->data() : QVariant();
    if (item.isValid() && m_tabControl) {
        NotificationCenter::defaultCenter().post(LITabControlCloseButtonDidClickedNotification, m_tabControl,
                                                 {{QStringLiteral("data"), item}});
    }
}

void LITabButton::closeOthersMenuItemAction(QAction *sender)
{
    if (sender && sender->data().userType() == QMetaType::QVariantList) {
        postCloseRequests(sender->data());
    }
}

void LITabButton::closeLeftMenuItemAction(QAction *sender)
{
    closeOthersMenuItemAction(sender);
}

void LITabButton::closeRightMenuItemAction(QAction *sender)
{
    closeOthersMenuItemAction(sender);
}

void LITabButton::confirmOpenDocMenuItemAction(QAction *sender)
{
    const QVariant item = sender ? sender->data() : QVariant();
    if (!item.isValid() || !m_tabControl) {
        return;
    }
    if (LITabButton *button = m_tabControl->tabButtonWithItem(item)) {
        button->setTabState(1);
    }
    m_tabControl->invalidateRestorableState();
}

void LITabButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    m_cell->drawWithFrame(painter, QRectF(rect()), isHighlighted());
}

void LITabButton::leftPress(QMouseEvent *event)
{
    if (!isEnabled()) {
        return;
    }
    m_pressed = true;
    update();
    QPointer<LITabButton> self(this);
    m_cell->trackMouse(event, QRectF(rect()), this);
    if (self && QApplication::activePopupWidget()) {
        // A menu opened by the press takes the release.
        m_pressed = false;
        update();
    }
    if (self && m_continuous && m_pressed) {
        if (!m_repeatTimer) {
            m_repeatTimer = new QTimer(this);
            connect(m_repeatTimer, &QTimer::timeout, this, [this] {
                m_repeatTimer->setInterval(100);
                QMouseEvent repeat(QEvent::MouseButtonPress, QPointF(-1, -1), mapToGlobal(QPointF(-1, -1)),
                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                sendAction(&repeat);
            });
        }
        m_repeatTimer->start(300);
    }
}

void LITabButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        if (QMenu *menu = menuForEvent(event)) {
            menu->popup(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    leftPress(event);
}

void LITabButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    leftPress(event);
}

void LITabButton::mouseMoveEvent(QMouseEvent *event)
{
    if (m_tabControl && (event->buttons() & Qt::LeftButton)) {
        m_tabControl->tabButtonMouseMoved(this, event);
    }
}

void LITabButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_pressed = false;
    if (m_repeatTimer) {
        m_repeatTimer->stop();
    }
    update();
    if (m_tabControl) {
        m_tabControl->tabButtonMouseReleased(this, event);
    }
}

void LITabButton::enterEvent(QEnterEvent *)
{
    if (m_tracksHover && m_tabControl) {
        m_tabControl->mouseEnteredTab(m_cell->representedObject());
    }
}

void LITabButton::leaveEvent(QEvent *)
{
    if (m_tracksHover && m_tabControl) {
        m_tabControl->mouseExitedTab(m_cell->representedObject());
    }
}
