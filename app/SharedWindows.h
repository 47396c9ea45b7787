#pragma once

#include <QList>

#include <memory>

class HigherLibraryMakers;
class KPLAbout;
class KPLBasePreferencesViewController;
class KPLCatTreeItem;
class KPLPreferencesWindowController;
class QObject;

// The windows of which a run has one, whichever main window asks: the preferences window of the
// five panes and the About window. Each is made on first use and kept for the run. Main thread
// only.
class SharedWindows
{
public:
    // The panes of higher libraries come from `makers`; the About window is a child of
    // `aboutParent`.
    SharedWindows(const HigherLibraryMakers &makers, QObject *aboutParent);
    ~SharedWindows();

    // ---- Preferences window ----
    // Titled "Preferences", made on first use.
    KPLPreferencesWindowController *preferencesWindowController();
    // The five panes in window order, made now: General, then the makers' panes of indexes 1 to
    // 4; a pane without a maker is the application's own (Themes, Library & Backup) or a stand-in
    // with the pane's identity and an empty view (Publishing, Extension).
    QList<KPLBasePreferencesViewController *> makePreferencePanes() const;
    // True when the window of the selected pane has a sheet open (makes the window).
    bool checkPreferencesCurrentViewControllerIsSheet();
    // Shows the preferences window and selects pane `index`, unless the pane shown has a sheet
    // open; true when the pane was selected.
    bool openPreferencesPane(int index);
    // Shows the preferences window with its pane unchanged.
    void showPreferences();
    // Selects the Extension pane (index 4) as openPreferencesPane does and hands it the site
    // `item` (when not null) to show.
    void openExtensionPaneWithCatTree(const std::shared_ptr<KPLCatTreeItem> &item);

    // ---- About window ----
    // Null until first shown.
    KPLAbout *aboutWC() const { return m_aboutWC; }
    // Makes the About window once and shows it.
    void showAboutVorn();

private:
    const HigherLibraryMakers &m_makers;
    QObject *m_aboutParent;
    std::shared_ptr<KPLPreferencesWindowController> m_preferencesWindowController;
    KPLAbout *m_aboutWC = nullptr;
};
