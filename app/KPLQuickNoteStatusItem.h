#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class AppDelegate;
class KPLBaseWindowControllerInterface;
class KPLQuickNotePopover;
class QMenu;
class QMimeData;
class QSystemTrayIcon;
class QWidget;

// The quick note's status icon, its popover and the two global shortcuts.
//
// With the quick note on, an icon shows in the desktop's status area (when it has one): a click
// opens or closes the popover with the note editor, its menu offers the quick note and showing
// every window. Without a status area no icon is made; the shortcut and `vorn --quick-note` still
// open the popover, at the pointer. The quick-note shortcut toggles the popover from any
// application; the quick-search shortcut opens the search panel in the scope of the key window.
// A shortcut the desktop refuses is logged and told once per run (KPLHotKeyFailureNotice).
class KPLQuickNoteStatusItem : public QObject
{
    Q_OBJECT
public:
    // `noteEditorMaker` makes the note editor's widget on first use, which the popover then owns;
    // the editor hears of the popover through the note-editor signals of the item it is given.
    // Without a maker the popover is empty.
    using NoteEditorMaker = std::function<QWidget *(KPLQuickNoteStatusItem *item)>;
    explicit KPLQuickNoteStatusItem(AppDelegate *app, NoteEditorMaker noteEditorMaker = {}, QObject *parent = nullptr);
    ~KPLQuickNoteStatusItem() override;

    // (Re)makes the status icon and registers the quick-note shortcut.
    void addIconToSystemStatusBar();
    // Removes the icon; the quick-note shortcut stays registered (it then opens the popover at the
    // pointer).
    void removeIconToSystemStautsBar();
    // Registers the stored quick-search shortcut, when there is one.
    void setupQuickSearchGlobalHotKey();
    // Closes the popover when it shows, else brings the program forward and shows it.
    void toggleQuickNotePopverAction(QObject *sender);
    // Shows every main window again (also those the popover hid), else opens the main window.
    void quickNoteShowAllWindowAction(QObject *sender);
    // Brings the program forward, then opens the search panel as `openQuickSearchUI` does.
    void openQuickSearchUIInGlobal(QObject *sender);

    // Unregisters the quick-note shortcut, then registers the stored one, when there is one.
    void setupQuickNoteGlobalHotKey();
    // The program comes forward; when it was not the active one, its windows not in full screen
    // are hidden (kept open) so only the popover or the panel shows.
    void focusToAppAndMoveOutAllWindows();
    // The search panel, in the key window's scope, in front.
    void openQuickSearchUI(QObject *sender);
    // A drop for the quick note: the popover opens and the note takes what was dropped.
    bool performDragOperation(const QMimeData *data);

    struct SearchScope {
        bool isLibrary = true;
        QUrl url;
    };
    // The scope of the key window's controller: a library window's library, an external-folders
    // window's selected folder (empty when none is selected), else the main library.
    static SearchScope searchScopeForKeyWindow(KPLBaseWindowControllerInterface *keyWindow, AppDelegate *app);

    QSystemTrayIcon *statusBarItem() const { return m_statusBarItem; }
    // The popover, made with its editor on first use.
    KPLQuickNotePopover *quickNotePopover();
    bool isPopoverShown() const;

    // Whether the desktop shows status icons; a test or tool may decide instead.
    static bool isSystemTrayAvailable();
    static void setSystemTrayAvailableForTesting(std::optional<bool> available);

signals:
    // For the note editor: the popover was shown / closed, and something was dropped for the note.
    void noteEditorDidAppear();
    void noteEditorDidDisappear();
    void noteEditorDidReceiveDrop(const QMimeData *data);

private:
    void registerStored(const QString &key, std::function<void()> callback);
    QMenu *statusMenu();

    AppDelegate *m_app;
    QSystemTrayIcon *m_statusBarItem = nullptr;
    QMenu *m_menu = nullptr;
    QPointer<KPLQuickNotePopover> m_popover;
    NoteEditorMaker m_noteEditorMaker;

    QList<QPointer<QWidget>> m_movedOut;
};
