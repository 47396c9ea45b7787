#pragma once

#include "app/AppOwners.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppDelegate;
class KPLBaseWindowControllerInterface;
class KPLMainMenu;
class QAction;
class QMenu;
class QWidget;

// The parts of the main menu that depend on settings and files: the View toggles' check marks,
// the List Style, editor-theme and preview style-sheet submenus, the Publish menu (also the editor
// toolbar's share menu), the actions behind them and the settings handler that keeps their check
// marks (and the backup interval and quick-note item) in step with the settings. It owns the main
// menu; the delegate `app` gives it the folders, the accounts, the backup and the quick note.
class DynamicMenus : public QObject
{
    Q_OBJECT
public:
    explicit DynamicMenus(AppDelegate &app, QObject *parent = nullptr);
    ~DynamicMenus() override;

    // The main menu of every main window, made on first use.
    KPLMainMenu *mainMenu();
    // The main menu's item with that outlet name (object name) or tag; null when there is none
    // (or no main menu yet).
    QAction *menuOutlet(const QString &name);
    QAction *menuOutlet(int tag);

    // Once, at the end of launch: the View toggles' check marks, the holders' titles, the List
    // Style, Publish, editor-theme and preview style-sheet submenus, and the copies of the settings
    // the settings handler compares with. Observes the publishing accounts from then on.
    void setupUIData();
    // Fills the List Style submenu: "Default Style" 0, "Two Line Style" 1, "Title Only Style" 2
    // (tags), the one equal to documentListDisplayType checked.
    void setupListStyleMenu();
    // Fills the Editor Dark Themes and Editor Light Themes submenus with the themes of the themes
    // folder, the chosen ones checked (again once the first run installed the themes).
    void setupEditorThemesMenus();
    // A new menu titled "Publish", owned by the caller (see AppDelegate::theMainPublishMenus).
    QMenu *theMainPublishMenus(QWidget *responder = nullptr);
    // The accounts changed: the main menu's Publish submenu is built again, or, while it is open,
    // once it next opens.
    void thePublishingManagerServicesDidChanged();
    // Check marks of one submenu: exactly the items titled with the setting's name.
    void setupEditorDarkThemesMenuState();
    void setupEditorLightThemesMenuState();
    void setupPreviewCSSMenuState();
    // Every settings change: the backup interval, the three theme check marks, the quick-note
    // status item and the Dark Mode mark follow the settings that differ from the copies.
    void preferencesChangeNotification();

    // The submenus' actions (the sender is the menu item).
    void changeListStyleAction(QObject *sender);
    void changeEditorDarkThemesAction(QObject *sender);
    void changeEditorLightThemesAction(QObject *sender);
    void changePreviewCSSAction(QObject *sender);
    // Runs `action` with `sender` on the main window the item `sender` was triggered for (the front
    // main window for an item without one); nothing without a main window.
    using MainWindowAction = void (KPLBaseWindowControllerInterface::*)(QObject *sender);
    void requestMainWindowAction(MainWindowAction action, QObject *sender);

    // The enabling of an item whose action these menus answer (and the "Always on Top" mark,
    // whichever item); nullopt for any other item.
    std::optional<bool> validate(QAction *item);
    // The main window of a menu action: the key window's controller; null when the key window is
    // no main window (or there is none).
    static KPLBaseWindowControllerInterface *mainWindowController();

private:
    // The owners of the delegate handed over.
    AppOwners owners() const { return AppOwners::of(&m_app); }
    void fillPublishMenu(QMenu *menu);
    void refillMainPublishMenu();

    AppDelegate &m_app;
    KPLMainMenu *m_mainMenu = nullptr;
    QHash<QString, QPointer<QAction>> m_menuOutlets;
    // The settings last applied to the menus (empty until first compared) and the backup interval.
    std::optional<QString> m_prfsPreviewCSSName;
    std::optional<QString> m_prfsEditorDarkThemesName;
    std::optional<QString> m_prfsEditorLightThemesName;
    bool m_prfsIsEnableDailyQuickNote = false;
    bool m_prfsIsDarkMode = false;
    qint64 m_backupPerMinutes = 0;
    bool m_observesPublishingServices = false;
    bool m_mainPublishMenuStale = false;
};
