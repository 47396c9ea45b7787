#pragma once

#include "app/AppOwners.h"
#include "library/KPLTreeRowTitle.h"

#include <QImage>
#include <QMenu>
#include <QModelIndex>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class AppDelegate;
class KPLBaseWindowController;
class KPLBaseTreeItem;
class KPLTreeController;
class KPLTreeOutlineView;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The common base of the sidebar trees of the main windows (the library's category tree, the
// external-folders sidebar): the outline with its content, the row icons and titles, the message
// label, the add and categories/tags buttons at the bottom, the top margin that keeps the outline
// clear of the window buttons, and the light or dark look.
class KPLBaseTreeViewController : public QWidget
{
    Q_OBJECT
public:
    explicit KPLBaseTreeViewController(QWidget *parent = nullptr);
    ~KPLBaseTreeViewController() override;

    KPLTreeOutlineView *outlineView() const { return m_outlineView; }
    KPLTreeController *treeController() const { return m_treeController; }
    // Shows another model (the library trees share one); the pane's own stays unused.
    void setTreeController(KPLTreeController *controller);
    QToolButton *addButton() const { return m_addButton; }
    QToolButton *switchCatsAndTagsButton() const { return m_switchCatsAndTagsButton; }
    QLabel *lbMsg() const { return m_lbMsg; }
    // The space between the top of the pane and the outline.
    int treeViewTopMargin() const { return m_topMargin; }

    bool isDarkTheme() const { return m_isDarkTheme; }
    bool isTreeViewReady() const { return m_isTreeViewReady; }
    void setIsTreeViewReady(bool ready) { m_isTreeViewReady = ready; }

    // 18 px in full screen (no window buttons over the pane), else 30 px.
    void updateTreeViewConstraint();
    // The menu the add button pops up. It is not the button's own menu: the style would draw a
    // menu arrow beside the "+".
    void setAddButtonMenu(QMenu *menu);
    QMenu *addButtonMenu() const { return m_addButtonMenu; }
    // Pops up the add button's menu (or the sender's own) at the sender's top-left corner.
    void addCategoryButtonAction(QWidget *sender);
    void reloadTreeData();
    AppDelegate *appDelegate() const;
    // The owners of appDelegate(); empty without one.
    AppOwners owners() const;

    // False for the group and the fixed library items (1, 14, 15, 18, 19).
    static bool checkCatTypeIsDBCatItem(qint64 catType);
    // False for the fixed library items (14, 15, 18, 19).
    static bool checkCatTypeIsDragDropAble(qint64 catType);
    // The icon of a row kind in the current look, kept once per process and look; null for kinds
    // without an icon (the group among them).
    QImage createIconByIconType(qint64 catType) const;
    static QImage iconForType(qint64 catType, bool dark);
    void updateSwitchCatsAndTagsButtonIcon();
    // The images the categories/tags switch shows, plain and pressed.
    QImage switchImage() const { return m_switchImage; }
    QImage switchAlternateImage() const { return m_switchAlternateImage; }
    virtual void updateUIWithDarkMode(bool dark);
    KPLTreeRowTitle getAttributeStringWithCatTreeItem(const KPLBaseTreeItem *item, bool isShowItemCount) const;

    // Hooks for the two trees; nothing here.
    virtual void newDocumentMenuAction(QObject *sender) {}
    virtual void revealFileNavigatorWithURL(const QUrl &url) {}
    // The node of the clicked row (the target of context-menu commands); none here.
    virtual QModelIndex outlineClickedTreeNode() const { return {}; }
    // Whether the rows show their document counts.
    virtual bool isShowItemCount() const { return true; }
    // The height of an item's row in pixels.
    virtual int rowHeightForItem(const KPLBaseTreeItem *item) const { return kRowHeight; }
    static constexpr int kRowHeight = 24;

    // Sets the message label ("" for an empty string).
    void showMessageInfo(const QString &message);
    void hideMessageInfo();

    // The window that shows the pane (set by the window when it takes the pane); null before.
    KPLBaseWindowController *baseWindowController() const;
    void setBaseWindowController(KPLBaseWindowController *window);

private:
    QPointer<KPLBaseWindowController> m_baseWindowController;
    KPLTreeOutlineView *m_outlineView = nullptr;
    KPLTreeController *m_treeController = nullptr;
    QToolButton *m_addButton = nullptr;
    QPointer<QMenu> m_addButtonMenu;
    QToolButton *m_switchCatsAndTagsButton = nullptr;
    QLabel *m_lbMsg = nullptr;
    QVBoxLayout *m_layout = nullptr;
    QImage m_switchImage, m_switchAlternateImage;
    int m_topMargin = 30;
    bool m_isDarkTheme = false;
    bool m_isTreeViewReady = false;
};
