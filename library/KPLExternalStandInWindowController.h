#pragma once

#include "KPLBaseWindowController.h"

#include <QVariantMap>

class KPLEditorWrapViewController;

// The window of documents that are not library documents (plain files, the read-me, untitled
// documents) until the external-folders window exists: the main window frame with an empty
// sidebar and an editor area that addresses documents by path. It answers as an external-folders
// window, writes and applies the "ext" state record, and deletes itself once closed.
class KPLExternalStandInWindowController : public KPLBaseWindowController
{
    Q_OBJECT
public:
    explicit KPLExternalStandInWindowController(QObject *parent = nullptr);
    ~KPLExternalStandInWindowController() override;

    // A new controller; its window is made by loadWindow() and not shown yet.
    static KPLExternalStandInWindowController *windowControllerByStoryboard();
    // Makes documents that are not library documents open in such windows.
    static void installAsExternalWindowControllerMaker();

    bool isExternalWindow() const override { return true; }
    KPLEditorWrapViewController *externalEditorArea() const { return m_area; }

    // Adds the tab of `externalPath` (the id is ignored), or selects it.
    void addNewOrReplaceTabByUUID(qint64 uuid, const QString &externalPath, bool isReplace, bool isDisplay) override;

    // The "ext" record: the current document's path (empty without a file), the tabs' paths with
    // their layouts, the frame, the pane state, the sidebar's width, no expanded folders and the
    // info pane.
    QVariantMap theWindowStates() override;
    // Applies the kept record once: panes, the sidebar's width, the info pane and the tabs (the
    // current document's shown), each tab starting in its saved layout.
    void setupTheWindowTabsAndTreeState() override;

    void windowDidLoad() override;

private:
    KPLBaseTreeViewController *m_sidebar = nullptr;
    KPLEditorWrapViewController *m_area = nullptr;
};
