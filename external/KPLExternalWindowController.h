#pragma once

#include "library/KPLBaseWindowController.h"

#include "app/KPLExternalWindowControllerInterface.h"

#include <QVariantMap>

class KPLEditorWrapViewController;
class KPLExternalTreeViewController;
class QToolButton;

// The external-folders window: the folder sidebar on the left and the editor area with its tabs on
// the right (no document list). It writes the "ext" state record (the current document's path,
// the tabs' paths and layouts, the frame, the panes, the sidebar's width, the expanded folders
// and the info pane) and applies one once, when both the record and the sidebar's tree are there.
// Deletes itself once closed.
class KPLExternalWindowController : public KPLBaseWindowController, public KPLExternalWindowControllerInterface
{
    Q_OBJECT
public:
    explicit KPLExternalWindowController(QObject *parent = nullptr);
    ~KPLExternalWindowController() override;

    // A new controller; its window is made by loadWindow() and not shown yet.
    static KPLExternalWindowController *windowControllerByStoryboard();

    bool isExternalWindow() const override { return true; }
    // A tab here is titled by its file's name, which edits don't change, and the window has no
    // document list: nothing follows the editor's first line.
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    KPLExternalTreeViewController *sidebar() const { return m_sidebar; }
    KPLEditorWrapViewController *externalEditorArea() const { return m_area; }

    void windowDidLoad() override;

    // ---- State ----
    QVariantMap theWindowStates() override;
    void setupTheWindowTabsAndTreeState() override;
    // Gives the sidebar the remembered width (`paneCatWidth`), when there is one.
    void updateSplitViewCatAndListWidth() override;
    // Applies a record: panes, widths, expanded folders, info pane; with `isRestoreDocs` its tabs,
    // else its frame moved by a cascade step.
    void setupWindowStates(const QVariantMap &record, bool isRestoreDocs);
    // Expands the rows whose paths are keys of `expanded` and collapses the group when its key is
    // missing; descends only towards those paths.
    void setupOutlineViewState(const QVariantMap &expanded);
    // The frame a new window takes from the record's "winRect" (empty when it is too small),
    // moved by the cascade and kept on `screen` (the main screen's available area).
    static QRectF cascadedFrame(const QRectF &saved, const QRectF &screen);

    // ---- Tabs and documents ----
    void addNewOrReplaceTabByUUID(qint64 uuid, const QString &externalPath, bool isReplace, bool isDisplay) override;
    void addNewOrReplaceExternalTabByPath(const QString &path, bool isReplace, bool isDisplay);
    bool addUntitledDocumentTab(KPLDocument *document, bool isDisplay) override;
    // Opens the file in a new external window taking this window's state; the "Error:" alert when
    // it can't be opened.
    void openInNewWindowWithURL(const QUrl &url) override;
    QList<std::shared_ptr<KPLExternalListDataItem>> tabsOpenedDocumentData() override;
    QUrl selectedExternalFolderURL() override;
    Q_INVOKABLE void newDocument(QObject *sender) override;
    // The sidebar's selection follows the shown tab: its file's row is selected when it shows.
    void shownDocumentDidChange() override;
    Q_INVOKABLE void toggleMySidebar(QObject *sender);
    // Puts the caret after "# " of a new document, 0.35 s later.
    void focusTheEditorForEdit();
    void focusTheEditorForEditNow();

    QToolButton *sidebarButton() const { return m_sidebarButton; }

    // The window's look, its sidebar button's icon among it.
    void updateThemeMode() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupSidebarButton();
    // Keeps the button in the top-left corner of the panes, below the menu bar.
    void placeSidebarButton();

    KPLExternalTreeViewController *m_sidebar = nullptr;
    QToolButton *m_sidebarButton = nullptr;
    KPLEditorWrapViewController *m_area = nullptr;
};
