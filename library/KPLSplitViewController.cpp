#include "library/KPLSplitViewController.h"

#include "core/MyPreferences.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>

KPLSplitViewController::KPLSplitViewController(QWidget *parent) : QSplitter(Qt::Horizontal, parent)
{
    setChildrenCollapsible(false);
    setHandleWidth(1);
    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(300);
    connect(m_saveTimer, &QTimer::timeout, this, &KPLSplitViewController::saveWidths);
    connect(this, &QSplitter::splitterMoved, this, [this] {
        // Widths the user chose are the ones to come back at.
        for (KPLSplitViewItem *item : {m_catItem.data(), m_listItem.data()}) {
            if (item && !item->isCollapsed()) {
                m_squeezed.remove(item);
                item->setLastWidth(sizes().value(indexOf(item->viewController())));
            }
        }
        subviewsDidResize();
        scheduleSave();
    });
}

KPLSplitViewController::~KPLSplitViewController()
{
    if (m_saveTimer->isActive()) {
        saveWidths();
    }
}

KPLSplitViewItem *KPLSplitViewController::addSplitViewItem(QWidget *view, KPLSplitViewItem::Behavior behavior)
{
    auto *item = new KPLSplitViewItem(view, behavior, this);
    m_items.append(item);
    addWidget(view);
    setCollapsible(count() - 1, false);
    connect(item, &KPLSplitViewItem::collapsedChanged, this,
            [this, item](bool animated) { applyCollapsed(item, animated); });
    return item;
}

void KPLSplitViewController::viewDidLoad()
{
    for (KPLSplitViewItem *item : m_items) {
        switch (item->behavior()) {
        case KPLSplitViewItem::Behavior::Sidebar:
            m_catItem = item;
            break;
        case KPLSplitViewItem::Behavior::ContentList:
            m_listItem = item;
            break;
        case KPLSplitViewItem::Behavior::Default:
            m_contentItem = item;
            break;
        }
    }
    if (m_listItem) {
        m_listItem->setCollapseBehavior(KPLSplitViewItem::CollapseBehavior::UseConstraints);
    }
    if (m_catItem) {
        m_catItem->setCollapseBehavior(KPLSplitViewItem::CollapseBehavior::UseConstraints);
    }
    if (m_contentItem) {
        setStretchFactor(indexOf(m_contentItem->viewController()), 1);
    }
}

void KPLSplitViewController::toggleSidebar(bool animated)
{
    if (m_catItem) {
        m_catItem->setCollapsed(!m_catItem->isCollapsed(), animated);
    }
}

bool KPLSplitViewController::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void KPLSplitViewController::applyCollapsed(KPLSplitViewItem *item, bool animated)
{
    QWidget *view = item->viewController();
    if (!view) {
        return;
    }
    if (m_animation) {
        // A running change jumps to its end before the next one starts.
        m_animation->setCurrentTime(m_animation->duration());
        m_animation->stop();
        delete m_animation;
    }
    const int index = indexOf(view);
    if (item->isCollapsed()) {
        // A pane the window squeezed keeps the width it had before.
        if (!view->isHidden() && view->width() > 0 && !m_squeezed.contains(item)) {
            item->setLastWidth(sizes().value(index));
        }
    } else {
        m_squeezed.remove(item);
    }
    if (!animated || !isVisible()) {
        view->setVisible(!item->isCollapsed());
        if (!item->isCollapsed() && item->lastWidth() > 0) {
            QList<int> widths = sizes();
            const int grow = item->lastWidth() - widths.value(index);
            const int content = m_contentItem ? indexOf(m_contentItem->viewController()) : -1;
            if (content >= 0 && content != index && grow > 0) {
                widths[index] = item->lastWidth();
                widths[content] = qMax(0, widths[content] - grow);
                setSizes(widths);
            }
        }
        if (!item->isCollapsed()) {
            collapseSidePanesThatDoNotFit(item);
        }
        subviewsDidResize();
        scheduleSave();
        return;
    }
    // Animated: the pane's width moves between 0 and its last width; the content pane takes the rest.
    const int content = m_contentItem ? indexOf(m_contentItem->viewController()) : -1;
    const QList<int> start = sizes();
    const int from = item->isCollapsed() ? start.value(index) : 0;
    const int to = item->isCollapsed() ? 0 : qMax(item->lastWidth(), view->minimumSizeHint().width());
    if (!item->isCollapsed()) {
        QList<int> widths = start;
        widths[index] = 0;
        view->setVisible(true);
        setSizes(widths);
    }
    const QList<int> base = sizes();
    auto *animation = new QVariantAnimation(this);
    animation->setDuration(kAnimationMilliseconds);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QVariantAnimation::valueChanged, this, [this, index, content, base](const QVariant &value) {
        QList<int> widths = base;
        const int delta = value.toInt() - widths[index];
        widths[index] = value.toInt();
        if (content >= 0 && content != index) {
            widths[content] = qMax(0, widths[content] - delta);
        }
        setSizes(widths);
    });
    connect(animation, &QVariantAnimation::finished, this, [this, item, view] {
        view->setVisible(!item->isCollapsed());
        if (!item->isCollapsed()) {
            collapseSidePanesThatDoNotFit(item);
        }
        subviewsDidResize();
        scheduleSave();
    });
    m_animation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KPLSplitViewController::subviewsDidResize()
{
    emit didResizeSubviews();
}

void KPLSplitViewController::rememberSqueezedWidths(const QList<int> &widths)
{
    if (!isVisible() || m_restoring) {
        return;
    }
    const QList<int> now = sizes();
    for (KPLSplitViewItem *item : {m_catItem.data(), m_listItem.data()}) {
        const int index = item && !item->isCollapsed() ? indexOf(item->viewController()) : -1;
        if (index < 0 || m_squeezed.contains(item) || widths.value(index) <= now.value(index)) {
            continue;
        }
        m_squeezed.insert(item);
        item->setLastWidth(widths.value(index));
    }
}

void KPLSplitViewController::resizeEvent(QResizeEvent *event)
{
    const QList<int> before = sizes();
    QSplitter::resizeEvent(event);
    if (event->size().width() < event->oldSize().width()) {
        rememberSqueezedWidths(before);
    }
    collapseSidePanesThatDoNotFit();
    subviewsDidResize();
}

bool KPLSplitViewController::event(QEvent *event)
{
    const bool done = QSplitter::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        collapseSidePanesThatDoNotFit(); // a pane's narrowest width changed
    }
    return done;
}

QSize KPLSplitViewController::minimumSizeHint() const
{
    QSize hint = QSplitter::minimumSizeHint();
    if (QWidget *content = m_contentItem ? m_contentItem->viewController() : nullptr) {
        hint.setWidth(std::max(content->minimumWidth(), content->minimumSizeHint().width()) + 2 * frameWidth());
    }
    return hint;
}

int KPLSplitViewController::narrowestWidthOf(const QWidget *view)
{
    return std::max(view->minimumWidth(), view->minimumSizeHint().width());
}

int KPLSplitViewController::narrowestWidth() const
{
    int width = 0;
    int shown = 0;
    for (int i = 0; i < count(); ++i) {
        QWidget *view = widget(i);
        if (view->isHidden()) {
            continue;
        }
        width += narrowestWidthOf(view);
        ++shown;
    }
    return width + std::max(0, shown - 1) * handleWidth() + 2 * frameWidth();
}

void KPLSplitViewController::giveTheContentItsWidth()
{
    const int content = m_contentItem ? indexOf(m_contentItem->viewController()) : -1;
    if (content < 0) {
        return;
    }
    QList<int> widths = sizes();
    int missing = narrowestWidthOf(widget(content)) - widths.value(content);
    if (missing <= 0) {
        return;
    }
    const QList<int> before = widths;
    // The list gives first, then the tree, each down to its own narrowest width.
    for (KPLSplitViewItem *item : {m_listItem.data(), m_catItem.data()}) {
        const int index = item && !item->isCollapsed() ? indexOf(item->viewController()) : -1;
        if (index < 0 || missing <= 0) {
            continue;
        }
        const int taken = std::clamp(widths[index] - narrowestWidthOf(widget(index)), 0, missing);
        widths[index] -= taken;
        widths[content] += taken;
        missing -= taken;
    }
    setSizes(widths);
    rememberSqueezedWidths(before);
}

void KPLSplitViewController::collapseSidePanesThatDoNotFit(KPLSplitViewItem *last)
{
    // Sizes of a window not shown yet are not its own; a running change ends in a check.
    if (!isVisible() || isAnimating() || m_restoring) {
        return;
    }
    QList<KPLSplitViewItem *> order{m_catItem, m_listItem};
    if (last && order.removeOne(last)) {
        order.append(last);
    }
    bool collapsed = false;
    for (KPLSplitViewItem *item : order) {
        if (narrowestWidth() <= width()) {
            break;
        }
        if (item && !item->isCollapsed()) {
            item->setCollapsed(true, false);
            collapsed = true;
        }
    }
    giveTheContentItsWidth();
    if (collapsed) {
        emit panesCollapsedToFit();
    }
}

QString KPLSplitViewController::settingsKeyForAutosaveName(const QString &name)
{
    return QStringLiteral("splitView/") + name;
}

void KPLSplitViewController::setAutosaveName(const QString &name)
{
    m_autosaveName = name;
    if (name.isEmpty()) {
        return;
    }
    const QByteArray state = MyPreferences::sharedInstance()->dataForKey(settingsKeyForAutosaveName(name));
    if (state.isEmpty()) {
        return;
    }
    m_restoring = true;
    if (restoreState(state)) {
        for (KPLSplitViewItem *item : m_items) {
            if (QWidget *view = item->viewController()) {
                const bool hidden = view->isHidden();
                if (item->isCollapsed() != hidden) {
                    item->blockSignals(true);
                    item->setCollapsed(hidden);
                    item->blockSignals(false);
                }
            }
        }
    }
    m_restoring = false;
}

void KPLSplitViewController::scheduleSave()
{
    if (!m_autosaveName.isEmpty() && !m_restoring) {
        m_saveTimer->start();
    }
}

void KPLSplitViewController::saveWidths()
{
    m_saveTimer->stop();
    if (m_autosaveName.isEmpty()) {
        return;
    }
    MyPreferences::sharedInstance()->setData(settingsKeyForAutosaveName(m_autosaveName), saveState());
}
