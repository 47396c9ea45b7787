#include "library/KPLSplitViewItem.h"

KPLSplitViewItem::KPLSplitViewItem(QWidget *viewController, Behavior behavior, QObject *parent)
    : QObject(parent), m_view(viewController), m_behavior(behavior)
{
}

void KPLSplitViewItem::setCollapsed(bool collapsed, bool animated)
{
    if (m_collapsed == collapsed) {
        return;
    }
    m_collapsed = collapsed;
    emit collapsedChanged(animated);
}
