/*
 * Runs a window for files opened by path, with a sidebar next to a tabbed editor area.
 * windowDidLoad() creates both panes, so the methods that use them either load the window first or
 * check the pointers. theWindowStates() writes the window's state into a map and
 * setupTheWindowTabsAndTreeState() applies such a record once; the two share their key names, so a
 * key has to be changed in both.
 */
#include "KPLExternalStandInWindowController.h"

#include "KPLSplitViewController.h"

#include "KPLEditorTabItem.h"
#include "KPLEditorViewController.h"
#include "KPLEditorWrapViewController.h"
#include "tabs/LITabControl.h"
#include "app/KPLDocument.h"
#include "app/WindowRectText.h"
#include "core/MyPreferences.h"

#include <QFileInfo>
#include <QMainWindow>

KPLExternalStandInWindowController::KPLExternalStandInWindowController(QObject *parent) : KPLBaseWindowController(parent)
{
}

KPLExternalStandInWindowController::~KPLExternalStandInWindowController() = default;

// The controller has no parent and deletes itself after windowDidClose, so a caller must neither
// delete it nor keep a bare pointer past the closing. deleteLater() waits for the event loop,
// which lets the other slots of that signal still find it alive.
KPLExternalStandInWindowController *KPLExternalStandInWindowController::windowControllerByStoryboard()
{
    auto *controller = new KPLExternalStandInWindowController;
    // Nothing else holds the window: it goes once it is closed.
    connect(controller, &KPLBaseWindowController::windowDidClose, controller, &QObject::deleteLater);
    return controller;
}

void KPLExternalStandInWindowController::installAsExternalWindowControllerMaker()
{
    KPLDocument::setExternalWindowControllerMaker([]() -> QObject * { return windowControllerByStoryboard(); });
}

void KPLExternalStandInWindowController::windowDidLoad()
{
    KPLBaseWindowController::windowDidLoad();
    splitViewController()->setAutosaveName(QStringLiteral("extSplitView"));
    m_sidebar = new KPLBaseTreeViewController;
    m_sidebar->setIsTreeViewReady(true);
    setTreeViewVC(m_sidebar);
    splitViewController()->addSplitViewItem(m_sidebar, KPLSplitViewItem::Behavior::Sidebar);

    m_area = new KPLEditorWrapViewController;
    m_area->setExternalTreeViewVC(m_sidebar);
    setEditorWrapViewVC(m_area);
    splitViewController()->addSplitViewItem(m_area, KPLSplitViewItem::Behavior::Default);
    // The sidebar was added first and so has index 0. value(0) also gives 0 for an empty list, so
    // the default widths apply whenever the sidebar has no width yet.
    if (splitViewController()->sizes().value(0) <= 0) {
        splitViewController()->setSizes({200, 700});
    }
    setupBaseUI();
    m_area->setupAllUI();
}

void KPLExternalStandInWindowController::addNewOrReplaceTabByUUID(qint64, const QString &externalPath, bool isReplace,
                                                                  bool isDisplay)
{
    // Comes first because m_area is null until windowDidLoad() has run. The id is ignored: tabs
    // here are told apart by path.
    loadWindow();
    if (m_area) {
        m_area->addNewOrReplaceExternalTabByPath(externalPath, isReplace, isDisplay);
    }
}

QVariantMap KPLExternalStandInWindowController::theWindowStates()
{
    KPLDocument *doc = theDoc();
    QVariantList tabs;
    if (m_area) {
        for (const KPLEditorTabItem *item : m_area->editorViewsArr()) {
            // A tab whose editor was not created yet passes on the layout it was given, so saving
            // does not reset it; 0 stands for none.
            const qint64 layout = item->VC() ? item->VC()->editorAreaViewState() : item->editorAreaState().value_or(0);
            // An untitled document's placeholder is no path.
            const QString path = QFileInfo(item->path()).isAbsolute() ? item->path() : QString();
            tabs.append(QVariantMap{{QStringLiteral("fullPath"), path}, {QStringLiteral("editorAreaState"), layout}});
        }
    }
    const QRectF winRect = window() ? QRectF(window()->geometry()) : QRectF();
    return QVariantMap{
        {QStringLiteral("type"), QStringLiteral("ext")},
        {QStringLiteral("currentDocPath"),
         doc && doc->fileURL().isLocalFile() ? doc->fileURL().toLocalFile() : QString()},
        {QStringLiteral("openedTabs"), tabs},
        {QStringLiteral("winRect"), WindowRectText::toText(winRect)},
        {QStringLiteral("paneState"), paneState()},
        {QStringLiteral("pw1"), m_sidebar ? double(m_sidebar->width()) : 0.0},
        {QStringLiteral("categoriesState"), QVariantMap()},
        {QStringLiteral("isShowInfoSide"), isShowInfoPopoverInOpen()},
    };
}

void KPLExternalStandInWindowController::setupTheWindowTabsAndTreeState()
{
    const QVariantMap record = windowStatesData();
    // Returning here leaves the flag unset, so a later call can still restore once there is a
    // record and an editor area.
    if (record.isEmpty() || isWindowStateIsInited() || !m_area) {
        return;
    }
    setIsWindowStateIsInited(true);
    setPaneCatWidth(record.value(QStringLiteral("pw1")).toDouble());
    updateSplitViewCatAndListWidth();
    // A missing key would read as 0 and be applied like a saved state, so the panes are then left
    // alone.
    if (record.contains(QStringLiteral("paneState"))) {
        setupPaneWithPaneState(record.value(QStringLiteral("paneState")).toLongLong());
    }
    // The call below is a toggle: without the last test it would hide an outline that already
    // shows.
    if (record.value(QStringLiteral("isShowInfoSide")).toBool() && prfs()->documentOutlineDisplayType() != 0
        && !isShowInfoPopoverInOpen()) {
        toggleShowOrHideOutlineView(nullptr);
    }
    const QString current = record.value(QStringLiteral("currentDocPath")).toString();
    for (const QVariant &entry : record.value(QStringLiteral("openedTabs")).toList()) {
        const QVariantMap tab = entry.toMap();
        const QString path = tab.value(QStringLiteral("fullPath")).toString();
        // Skips files that have gone since the saving, and the empty paths written for untitled
        // documents. If the current document is among them, no tab is added as the displayed one.
        if (path.isEmpty() || !QFileInfo(path).isFile()) {
            continue;
        }
        m_area->addNewOrReplaceExternalTabByPath(path, false, path == current,
                                                 tab.value(QStringLiteral("editorAreaState")).toLongLong());
    }
    // The flag is set after all tabs are in and before the reload, so it is in place when
    // reloadData() runs; the tab bar's visibility is checked last, against the restored tabs.
    m_area->setIsTabControllFirstReloadData(true);
    m_area->tabControl()->reloadData();
    m_area->checkTabControlHideORVisible();
}
