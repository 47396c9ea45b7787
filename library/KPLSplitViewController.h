#pragma once

#include "library/KPLSplitViewItem.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSplitter>

class QVariantAnimation;
class QTimer;

// The panes of a main window side by side: tree | list | editor area (the external-folders window
// has no list). Items carry their own collapsed flags; a collapsed pane takes no width. With an
// autosave name the widths are kept in the settings under "splitView/<name>" and come back when
// the name is set.
//
// It emits didResizeSubviews after the panes were resized (the window re-lays out its editor area).
//
// The window may be made as narrow as the content pane allows: when the shown panes don't fit
// at their narrowest, the tree collapses, then the list (panesCollapsedToFit); a pane just
// expanded is the last to give way.
class KPLSplitViewController : public QSplitter
{
    Q_OBJECT
public:
    // The width change of an animated collapse or expand.
    static constexpr int kAnimationMilliseconds = 200;

    explicit KPLSplitViewController(QWidget *parent = nullptr);
    ~KPLSplitViewController() override;

    // Adds a pane at the right; the item belongs to the split view.
    KPLSplitViewItem *addSplitViewItem(QWidget *view, KPLSplitViewItem::Behavior behavior);
    const QList<KPLSplitViewItem *> &splitViewItems() const { return m_items; }
    // Sorts the items into their roles (a later item of a role replaces an earlier one) and makes
    // the tree and list collapse by constraints; called when the panes have been added.
    void viewDidLoad();

    KPLSplitViewItem *catItem() const { return m_catItem; }
    KPLSplitViewItem *listItem() const { return m_listItem; }
    KPLSplitViewItem *contentItem() const { return m_contentItem; }

    // Collapses or expands the tree item (animated when asked).
    void toggleSidebar(bool animated);

    QString autosaveName() const { return m_autosaveName; }
    // Sets the name and restores the widths saved under it.
    void setAutosaveName(const QString &name);
    static QString settingsKeyForAutosaveName(const QString &name);
    // Writes the current widths now (normally done shortly after they change).
    void saveWidths();

    bool isAnimating() const;

    // As narrow as the content pane: the tree and the list collapse where they don't fit.
    QSize minimumSizeHint() const override;

signals:
    void didResizeSubviews();
    // Side panes were collapsed because the shown panes did not fit the width.
    void panesCollapsedToFit();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    // The width the shown panes need at their narrowest, with the handles between them.
    int narrowestWidth() const;
    static int narrowestWidthOf(const QWidget *view);
    // Widens the content pane to its narrowest width at the other panes' cost, as far as they
    // allow.
    void giveTheContentItsWidth();
    // Collapses side panes (the tree first, then the list; `last` last) until the rest fits.
    void collapseSidePanesThatDoNotFit(KPLSplitViewItem *last = nullptr);
    void applyCollapsed(KPLSplitViewItem *item, bool animated);
    void subviewsDidResize();
    void scheduleSave();
    // Side panes that `widths` (the widths before a squeeze) show wider than they are now
    // remember their width from before the first squeeze.
    void rememberSqueezedWidths(const QList<int> &widths);

    QList<KPLSplitViewItem *> m_items;
    QPointer<KPLSplitViewItem> m_catItem, m_listItem, m_contentItem;
    QString m_autosaveName;
    QTimer *m_saveTimer = nullptr;
    QPointer<QVariantAnimation> m_animation;
    bool m_restoring = false;
    // Side panes the window made narrower than the user left them; their last widths hold the
    // widths they had before, to come back at.
    QSet<KPLSplitViewItem *> m_squeezed;
};
