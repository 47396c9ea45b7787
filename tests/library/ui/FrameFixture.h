/*
 * Builds a main window for UI tests and hands it out ready for use. FrameTest::open makes a
 * FrameController, loads its window and, unless told otherwise, shows and activates it. While the
 * window loads, the controller creates the panes and adds them to the split view in the order
 * tree, list, editor area, registering each with its base class; setupBaseUI runs last, over what
 * was added. StandInArea answers the window's calls with plain counters and flags, so a test can
 * set the tab count and read what the window asked for.
 */
#pragma once

// A main window of either kind with a real tree pane, a real document list of three rows (library
// kind) and a stand-in editor area holding one real editor pane and a count of tabs.

#include "library/KPLBaseTreeViewController.h"
#include "library/KPLBaseWindowController.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListViewController.h"
#include "library/KPLSplitViewController.h"
#include "library/KPLTableView.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppOwners.h"
#include "app/KPLDocument.h"
#include "app/KPLEditorWrapViewControllerInterface.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "platform/NotificationCenter.h"
#include "tests/kit/AppDelegateHolder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QPointer>

#include <functional>
#include <memory>

// Runs events until done() holds and returns whether it did within `seconds`. The condition is
// asked before the deadline, so one that holds already succeeds without running events.
inline bool waitUntil(const std::function<bool()> &done, int seconds = 30)
{
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The document list of a frame: the real list with a row per title, for `frame` to lay out.
inline KPLListViewController *makeFrameList(KPLBaseWindowController *frame, const QStringList &titles)
{
    auto *list = new KPLListViewController;
    list->setWinCtl(frame);
    qint64 uuid = 17000000000001;
    for (const QString &title : titles) {
        auto art = std::make_shared<KPLDBArticle>();
        art->setUuid(uuid++);
        auto row = std::make_shared<KPLLibraryListDataItem>();
        row->setArt(art);
        row->setTitle(title);
        list->listContent().append(row);
    }
    list->reloadData();
    return list;
}

struct StandInArea : QWidget, KPLEditorWrapViewControllerInterface {
    QHBoxLayout *row = new QHBoxLayout(this);
    KPLEditorViewController *pane = new KPLEditorViewController(this);
    // A QPointer, since a docked view may be deleted from elsewhere; hideFixedOutlineView then
    // finds null and does nothing.
    QPointer<QWidget> docked;
    int tabs = 1;
    bool dark = false;
    int themeUpdates = 0;
    int insetUpdates = 0;
    StandInArea()
    {
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(pane, 1);
        pane->loadViewIfNeeded();
        setMinimumWidth(250);
    }
    QWidget *editorAreaView() override { return this; }
    KPLEditorViewController *editorVC() const override { return pane; }
    int openTabCount() const override { return tabs; }
    void checkTabControlHideORVisible() override {}
    void updateTabBarLeftInnerSpace() override { ++insetUpdates; }
    void updateThemeMode(bool d) override
    {
        dark = d;
        ++themeUpdates;
    }
    // Docks one view at a time: whatever was docked goes first, and the same view may be passed
    // again. Type 1 puts it before the pane, any other value after it.
    void showFixedOutlineViewWithView(QWidget *view) override
    {
        hideFixedOutlineView();
        view->setParent(this);
        view->setFixedWidth(270);
        if (MyPreferences::sharedInstance()->documentOutlineDisplayType() == 1) {
            row->insertWidget(0, view);
        } else {
            row->addWidget(view);
        }
        // Needed because setParent hides a widget, even one that was visible before.
        view->show();
        docked = view;
    }
    // Lets go of the view without deleting it: with no parent it no longer dies with this area.
    void hideFixedOutlineView() override
    {
        if (docked) {
            row->removeWidget(docked);
            docked->hide();
            docked->setParent(nullptr);
            docked = nullptr;
        }
    }
    // Keeps the last tab: with two tabs the first call leaves one and returns true, the next
    // changes nothing and returns false.
    bool closeTheCurrentTab() override
    {
        if (tabs < 2) {
            return false;
        }
        --tabs;
        return true;
    }
    void gotoToNextTabAction(QObject *) override {}
    void gotoToPrevTabAction(QObject *) override {}
    void updateAllViewConstraints() override {}
    void focusTextOfShownDocument() override { pane->textView()->setFocus(); }
};

class FrameController : public KPLBaseWindowController
{
public:
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    explicit FrameController(bool library) : m_library(library) {}
    ~FrameController() override { NotificationCenter::defaultCenter().removeObserver(this); }

    KPLBaseTreeViewController *tree = nullptr;
    KPLListViewController *list = nullptr;
    StandInArea *area = nullptr;

    // The base goes first, since the split view is asked for its new panes right after it. `list`
    // stays null in a window without a library.
    void windowDidLoad() override
    {
        KPLBaseWindowController::windowDidLoad();
        tree = new KPLBaseTreeViewController;
        setTreeViewVC(tree);
        splitViewController()->addSplitViewItem(tree, KPLSplitViewItem::Behavior::Sidebar);
        if (m_library) {
            list = makeFrameList(this, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
            setListViewVC(list);
            splitViewController()->addSplitViewItem(list, KPLSplitViewItem::Behavior::ContentList);
        }
        area = new StandInArea;
        setEditorWrapViewVC(area);
        splitViewController()->addSplitViewItem(area, KPLSplitViewItem::Behavior::Default);
        setupBaseUI();
    }
    QVariantMap theWindowStates() override { return {{QStringLiteral("paneState"), paneState()}}; }

private:
    bool m_library;
};

struct FrameTest : ::testing::Test {
    // Declared before `frame`, so that it is destroyed after the window.
    AppDelegateHolder app = AppDelegateHolder::made();
    std::unique_ptr<FrameController> frame;

    // The owners of the run's delegate.
    AppOwners owners() const { return app.owners(); }

    // The fixture keeps ownership, and each call replaces the earlier frame, so a pointer from a
    // previous open is dead afterwards.
    FrameController *open(bool library, bool show = true)
    {
        frame = std::make_unique<FrameController>(library);
        frame->loadWindow();
        frame->window()->resize(900, 540);
        frame->window()->move(10, 10);
        if (show) {
            frame->makeKeyAndOrderFront(nullptr);
            QApplication::setActiveWindow(frame->window());
            QApplication::processEvents();
        }
        return frame.get();
    }
    // The query is static and outlives the frame, so one set by a test would otherwise reach the
    // next test.
    void TearDown() override { KPLBaseWindowController::setKeyboardModifiersQuery({}); }
};
