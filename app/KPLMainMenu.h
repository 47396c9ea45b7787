#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

// The main menu: one set of menus, shown by the menu bar of every main window. Built from one
// table of items (tag, title key, action, shortcut); each item carries its tag (property "tag")
// and its action (property "selector"). Choosing an item sends its action along the responder
// chain (ActionDispatcher); an item is enabled when something in the chain answers it, checked
// again when its menu opens and, for items with a key, when the focus moves.
class KPLMainMenu : public QObject
{
    Q_OBJECT
public:
    explicit KPLMainMenu(QObject *parent = nullptr);
    ~KPLMainMenu() override;

    // The top-level menus, in menu-bar order: File, Edit, Actions, View, Window, Help. There is no
    // application menu: Quit ends File, Preferences... ends Edit, About Vorn ends Help.
    const QList<QMenu *> &menus() const { return m_menus; }
    QList<QAction *> topLevelActions() const;
    QMenu *helpMenu() const { return m_menus.value(m_menus.size() - 1); }

    // Every item, depth first, with its title path ("View/Dark Mode"; "-" for a separator).
    struct Entry {
        QAction *item = nullptr;
        QString path;
    };
    QList<Entry> entries() const;
    // The first item with this tag / action / title path; null when there is none.
    QAction *itemWithTag(int tag) const;
    QAction *itemWithSelector(const QString &selector) const;
    QAction *itemAtPath(const QString &path) const;

    // Adds "Check for Updates..." to the Help menu, just before "About Vorn"; at most once.
    QAction *insertCheckForUpdatesItem();

    // Puts the menus into the menu bar of `window` (a QMainWindow); once per window.
    void installOnWindow(QWidget *window);
    // Installs the menus on every main window (a window with a registered window controller) as
    // it is shown, and on those shown already.
    void installOnMainWindows();
    // Gives a window without the menu bar the Quit key (not dialogs and popups).
    void installQuitKeyOn(QWidget *window);

    // Enables the items of `menu` (and the check marks their validation sets).
    void validateMenu(QMenu *menu);
    // Gives the menu-bar titles and the items of every menu of the layout their mnemonic letters
    // (Alt+F opens File, N then chooses New); again after titles changed. A menu marks its items
    // anew each time it opens too.
    void markMnemonics();
    static void markMnemonics(QMenu *menu);
    // Enables every item that has a key (so a key of an item nothing answers does nothing).
    void validateKeyedItems();

    // The recent documents listed under "Open Recent", newest first.
    void setRecentDocumentsSource(std::function<QStringList()> source) { m_recentSource = std::move(source); }

    // Sends the item's action along the responder chain; false when nothing answered.
    static bool trigger(QAction *item);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QMenu *addMenu(const QString &title, int tag);
    void fillOpenRecent(QMenu *menu);

    QList<QMenu *> m_menus;
    // The submenus of the layout that it fills itself (not those filled elsewhere).
    QList<QPointer<QMenu>> m_submenus;
    QPointer<QMenu> m_openRecent;
    QPointer<QAction> m_checkForUpdates;
    std::function<QStringList()> m_recentSource;
    bool m_watchingWindows = false;
};
