#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

// One pane of a split view: its widget, its role and a collapsed flag of our own. The flag changes
// at once; the split view may animate the width change that follows.
class KPLSplitViewItem : public QObject
{
    Q_OBJECT
public:
    enum class Behavior { Default, Sidebar, ContentList };
    enum class CollapseBehavior { Default, UseConstraints };

    KPLSplitViewItem(QWidget *viewController, Behavior behavior, QObject *parent = nullptr);

    QWidget *viewController() const { return m_view; }
    Behavior behavior() const { return m_behavior; }
    CollapseBehavior collapseBehavior() const { return m_collapseBehavior; }
    void setCollapseBehavior(CollapseBehavior behavior) { m_collapseBehavior = behavior; }

    bool isCollapsed() const { return m_collapsed; }
    // Stores the flag and asks the split view to apply it (animated when `animated`).
    void setCollapsed(bool collapsed, bool animated = false);

    // The width last shown, kept while collapsed.
    int lastWidth() const { return m_lastWidth; }
    void setLastWidth(int width) { m_lastWidth = width; }

signals:
    void collapsedChanged(bool animated);

private:
    QPointer<QWidget> m_view;
    Behavior m_behavior;
    CollapseBehavior m_collapseBehavior = CollapseBehavior::Default;
    bool m_collapsed = false;
    int m_lastWidth = 0;
};
