// A library window on a fixture library (a real SQLite file and docs/ files), off-screen.
#pragma once

#include "app/SharedServices.h"
#include "tests/library/ui/WidgetTestSupport.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"
#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/tabs/LITabControl.h"
#include "editor/KPLMDTextView.h"
#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/StandInDocumentController.h"
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

namespace {

using VornTest::SignalCount;


// Counts the emissions of a signal.
bool waitFor(const std::function<bool()> &done, int milliseconds = 20000)
{
    // The deadline is set once, so the budget covers the whole wait and not each pass. The
    // condition is tested before the deadline, so one that already holds returns true at once,
    // without handling any events.
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Queued events and timers run here, on the calling thread. The conditions waited for
        // depend on that work, so a loop that merely slept would run into the deadline.
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// LIBRARY; Top (general, sort 5) > SubA > SubSub, Top > SubB; Site (site, sort 6) > Pages.
// Documents: inTop (Top), inAB (SubA and SubB), deep (SubSub), page (Pages), loose (no category),
// trashed (Trash, no category).
class LibraryWindow : public ::testing::Test
{
protected:
    // The fixed qint64 base lets the ids pass straight into qint64 parameters, and the document
    // ids do not fit in 32 bits. The last two digits of a document id run from 1 to 6; listed()
    // uses them as short names.
    enum : qint64 {
        top = 2001, subA = 2002, subB = 2003, subSub = 2004, site = 2005, pages = 2006,
        inTop = 17000000000001, inAB = 17000000000002, deep = 17000000000003, page = 17000000000004,
        loose = 17000000000005, trashed = 17000000000006,
    };

    void SetUp() override
    {
        lib = QDir(home.path()).filePath("lib");
        ASSERT_TRUE(QDir().mkpath(lib + "/docs"));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + "/mainlib.db"));
        // The rows and files are written before makeWithMainLibrary below, so the program starts
        // on a library that is already filled.
        KPLDBManager db(lib + "/mainlib.db");
        // The second value is the parent's uuid, 0 at the top level. The casts give all the tuples
        // one type, which the braced range needs: a bare 0 would deduce int and a bare top the
        // enum.
        for (const auto &[uuid, pid, name, kind, sort] :
             {std::tuple{top, qint64(0), "Top", 12, 5}, std::tuple{subA, qint64(top), "SubA", 13, 1},
              std::tuple{subB, qint64(top), "SubB", 13, 2}, std::tuple{subSub, qint64(subA), "SubSub", 13, 1},
              std::tuple{site, qint64(0), "Site", 11, 6}, std::tuple{pages, qint64(site), "Pages", 13, 1}}) {
            KPLDBCat cat;
            cat.setUuid(uuid);
            cat.setPid(pid);
            cat.setName(QString::fromLatin1(name));
            cat.setCatType(kind);
            cat.setSort(sort);
            ASSERT_TRUE(db.insertItemDBCat(cat));
        }
        // Each entry holds uuid, categories and state. inAB sits in two categories, so a grouped
        // list shows it twice and the tree counts it twice; trashed alone has state 0.
        const QList<std::tuple<qint64, QList<qint64>, int>> docs = {
            {inTop, {top}, 1}, {inAB, {subA, subB}, 1}, {deep, {subSub}, 1},
            {page, {pages}, 1}, {loose, {}, 1},        {trashed, {}, 0}};
        for (const auto &[uuid, cats, state] : docs) {
            KPLDBArticle article;
            article.setUuid(uuid);
            article.setState(state);
            // Subtracting the base gives the dates 1 for inTop up to 6 for trashed. They are
            // distinct and rise with the id, so newest first reads 5, 4, 3, 2, 1.
            article.setDateArt(uuid - 17000000000000);
            article.setDateModif(uuid - 17000000000000);
            ASSERT_TRUE(db.insertItemDBArticle(article));
            ASSERT_TRUE(db.updateDBArticleWithCatIIDS(uuid, cats));
            QFile file(QStringLiteral("%1/docs/%2.md").arg(lib).arg(uuid));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("# Doc %1\nabout %1\n").arg(uuid % 100).toUtf8());
        }
        // The delegate must be made first, because owners() reads from it in the lines that
        // follow.
        delegate.makeWithMainLibrary(lib);
        owners().services->setDocumentController(&documents);
        owners().libraries->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(lib));
        // The preferences are one shared object, so a value left by an earlier test, such as
        // grouping turned off, is set back here before each test.
        MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(true);
        MyPreferences::sharedInstance()->setLibraryDefaultSortType(0);
    }

    void TearDown() override
    {
        // The windows are destroyed while the delegate's owners still exist.
        windows.clear();
        delegate.reset();
    }

    // The owners of the run's delegate.
    AppOwners owners() const { return delegate.owners(); }

    // Opens the document, ties it to a new window on the library and returns once the tree is
    // ready, so callers can look up rows at once. The fixture owns the window; callers must not
    // delete the pointer.
    KPLLibraryWindowController *openWindow(qint64 docUUID = loose)
    {
        KPLDocument *doc = nullptr;
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(QStringLiteral("%1/docs/%2.md").arg(lib).arg(docUUID)),
                                                true, [&doc](KPLDocument *d, bool) {
                                                    doc = d;
                                                });
        EXPECT_TRUE(doc);
        auto *window = KPLLibraryWindowController::windowControllerByStoryboard();
        window->setLibraryURL(QUrl::fromLocalFile(lib));
        doc->addWindowController(window);
        window->setDocument(doc);
        window->loadWindow();
        window->window()->resize(1000, 700);
        window->makeKeyAndOrderFront(nullptr);
        windows.emplace_back(window);
        EXPECT_TRUE(waitFor([window] { return window->libraryTreeVC()->isTreeViewReady(); }));
        return window;
    }

    // Turns the list into short strings, with group headings in brackets and documents by the last
    // two digits of their id: 17000000000003 becomes "3". art() is read only on rows that are not
    // groups.
    static QStringList listed(KPLLibraryWindowController *window)
    {
        QStringList out;
        for (const KPLListDataItemPtr &entry : window->libraryListVC()->listContent()) {
            auto *row = static_cast<KPLLibraryListDataItem *>(entry.get());
            out << (row->isGroup() ? QStringLiteral("[%1]").arg(row->title())
                                   : QString::number(row->art()->uuid() % 100));
        }
        return out;
    }

    // Sends a press and a release straight to the viewport. Scrolling comes first, so that the
    // centre of the row's rectangle lies inside the viewport.
    static void click(KPLTreeViewController *tree, const QModelIndex &index)
    {
        KPLTreeOutlineView *outline = tree->outlineView();
        outline->scrollTo(index);
        const QPoint at = outline->visualRect(index).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The buttons still held are none on release, as Qt reports the state after the event.
            QMouseEvent event(type, at, outline->viewport()->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(outline->viewport(), &event);
        }
    }

    // Members are destroyed in reverse order, so the temporary directory goes last, after
    // everything that may use its files.
    QTemporaryDir home;
    QString lib;
    StandInDocumentController documents;
    AppDelegateHolder delegate;
    std::vector<std::unique_ptr<KPLLibraryWindowController>> windows;
};

} // namespace
