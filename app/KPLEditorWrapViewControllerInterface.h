#pragma once

class KPLEditorViewController;
class QObject;
class QWidget;

// What a main window needs of its editor area (the tabs of open documents with their panes).
class KPLEditorWrapViewControllerInterface
{
public:
    virtual ~KPLEditorWrapViewControllerInterface() = default;
    // The area's widget, placed in the window's split view.
    virtual QWidget *editorAreaView() = 0;
    // The pane of the selected tab, or null.
    virtual KPLEditorViewController *editorVC() const = 0;
    // The number of open tabs.
    virtual int openTabCount() const = 0;
    // Shows or hides tab bar and toolbar by the settings and the window's pane state.
    virtual void checkTabControlHideORVisible() = 0;
    // Room on the tab bar's left for the window buttons while only the editor shows.
    virtual void updateTabBarLeftInnerSpace() = 0;
    virtual void updateThemeMode(bool dark) = 0;
    // Docks `view` in a 270-px column (left for outline display type 1, right for 2).
    virtual void showFixedOutlineViewWithView(QWidget *view) = 0;
    virtual void hideFixedOutlineView() = 0;
    // With two or more tabs closes the selected one and answers true; otherwise false.
    virtual bool closeTheCurrentTab() = 0;
    virtual void gotoToNextTabAction(QObject *sender) = 0;
    virtual void gotoToPrevTabAction(QObject *sender) = 0;
    // The text of the shown document takes the keys: at once when a document shows, else when the
    // next one shows (a document the user opened or created is there to be written).
    virtual void focusTextOfShownDocument() = 0;
    // Re-lays out the area after the split view resized.
    virtual void updateAllViewConstraints() = 0;
};
