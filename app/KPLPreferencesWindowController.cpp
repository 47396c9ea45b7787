#include "app/KPLPreferencesWindowController.h"

#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"

#include "app/KPLBasePreferencesViewController.h"
#include "app/KPLWindowCloseKeys.h"
#include "platform/WindowPlacement.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

KPLPreferencesWindowController::KPLPreferencesWindowController(const QList<KPLBasePreferencesViewController *> &panes,
                                                               const QString &title, QObject *parent)
    : QObject(parent), m_panes(panes)
{
    for (KPLBasePreferencesViewController *pane : m_panes) {
        pane->setParent(this);
    }
    m_window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                        | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    m_window->setObjectName(windowObjectName());
    m_window->setWindowTitle(title);

    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window's size is the shown pane's, not the largest pane's.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    m_toolbar = new QToolBar(m_window);
    m_toolbar->setObjectName(QStringLiteral("preferencesToolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_items = new QActionGroup(m_toolbar);
    m_items->setExclusive(true);
    for (int index = 0; index < m_panes.size(); ++index) {
        KPLBasePreferencesViewController *pane = m_panes.at(index);
        auto *item = new QAction(pane->toolbarItemImage(), KPLMnemonicSafe(pane->toolbarItemLabel()), m_items);
        item->setObjectName(pane->viewIdentifier());
        // The toolbar shows the icon text, where "&" would mark a mnemonic ("Library & Backup").
        item->setIconText(KPLMnemonicSafe(pane->toolbarItemLabel()));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, index] { selectPaneAtIndex(index); });
        m_toolbar->addAction(item);
    }
    layout->addWidget(m_toolbar);

    // A pane taller or wider than the screen scrolls inside the window, which stays on the screen.
    auto *scroll = new QScrollArea(m_window);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    m_stack = new QStackedWidget(scroll);
    scroll->setWidget(m_stack);
    layout->addWidget(scroll, 1);
    KPLWindowCloseKeys::install(m_window);
}

KPLPreferencesWindowController::~KPLPreferencesWindowController()
{
    // The panes go while their views still exist; the views go with the window.
    const QList<KPLBasePreferencesViewController *> panes = m_panes;
    m_panes.clear();
    qDeleteAll(panes);
    delete m_window;
}

void KPLPreferencesWindowController::showWindow()
{
    if (m_panes.isEmpty()) {
        return;
    }
    if (m_selected < 0) {
        m_selected = 0;
    }
    const bool wasVisible = m_window->isVisible();
    presentPane(m_selected);
    if (!wasVisible) {
        m_window->show();
    }
    if (m_window->isMinimized()) {
        m_window->showNormal();
    }
    m_window->raise();
    m_window->activateWindow();
    m_panes.at(m_selected)->viewDidAppear();
    emit windowShown();
}

void KPLPreferencesWindowController::selectPaneAtIndex(int index)
{
    if (index < 0 || index >= m_panes.size()) {
        return;
    }
    m_selected = index;
    m_items->actions().at(index)->setChecked(true);
    if (m_window->isVisible()) {
        presentPane(index);
        m_panes.at(index)->viewDidAppear();
    }
    emit paneSelected(index);
}

void KPLPreferencesWindowController::presentPane(int index)
{
    KPLBasePreferencesViewController *pane = m_panes.at(index);
    m_items->actions().at(index)->setChecked(true);
    QWidget *view = pane->view();
    if (m_stack->indexOf(view) < 0) {
        m_stack->addWidget(view);
    }
    pane->viewWillAppear();
    view->installEventFilter(this);
    // The wheel over a drop-down scrolls the pane: the drop-down takes it only while it holds the
    // focus (given by a click or Tab, never by the wheel).
    for (QComboBox *dropDown : view->findChildren<QComboBox *>()) {
        if ((dropDown->focusPolicy() & Qt::WheelFocus) == Qt::WheelFocus) {
            dropDown->setFocusPolicy(Qt::StrongFocus);
        }
        dropDown->installEventFilter(this);
    }
    m_stack->setCurrentWidget(view);
    // The stack holds the shown pane only: a stack is as large as its largest page, and the
    // scroll area would keep a larger pane's size and hide this one's controls behind scroll bars.
    for (int i = m_stack->count() - 1; i >= 0; --i) {
        if (QWidget *other = m_stack->widget(i); other != view) {
            m_stack->removeWidget(other);
        }
    }
    fitWindowToPane(view);
}

void KPLPreferencesWindowController::fitWindowToPane(QWidget *view)
{
    QSize content = view->sizeHint().expandedTo(view->minimumSizeHint()).expandedTo(view->minimumSize());
    if (view->maximumSize() != QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) {
        content = content.boundedTo(view->maximumSize());
    }
    const QSize bar = m_toolbar->sizeHint();
    const QSize wanted(qMax(content.width(), bar.width()), bar.height() + content.height());
    m_window->setFixedSize(wanted.boundedTo(WindowPlacement::roomOnScreen(m_window)));
}

bool KPLPreferencesWindowController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *dropDown = qobject_cast<QComboBox *>(watched);
        if (dropDown && !dropDown->hasFocus()) {
            // Left unaccepted, the wheel goes on to the widgets around it.
            event->ignore();
            return true;
        }
    }
    // Once the layouts have settled, from the event loop; one fit for a burst of requests.
    if (event->type() == QEvent::LayoutRequest && watched == m_stack->currentWidget() && !m_fitPending) {
        m_fitPending = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_fitPending = false;
                if (QWidget *view = m_stack->currentWidget(); view && m_window) {
                    fitWindowToPane(view);
                    WindowPlacement::fitToScreen(m_window);
                }
            },
            Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

bool KPLPreferencesWindowController::isResizable() const
{
    return m_window->minimumSize() != m_window->maximumSize();
}

bool KPLPreferencesWindowController::isSelectedPanePresentingSheet()
{
    if (!m_window->isVisible()) {
        return false;
    }
    // A sheet is a window-modal dialog over the preferences window.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (top != m_window && top->isVisible() && top->windowModality() == Qt::WindowModal
            && top->parentWidget() && top->parentWidget()->window() == m_window) {
            return true;
        }
    }
    return false;
}

void KPLPreferencesWindowController::setExtensionPaneCurrentCat(const std::shared_ptr<KPLCatTreeItem> &item)
{
    if (KPLBasePreferencesViewController *pane = m_panes.value(4)) {
        pane->setCurrentCat(item);
    }
    emit extensionPaneCatChanged(item);
}
