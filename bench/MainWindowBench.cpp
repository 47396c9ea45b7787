// A main window from its creation to its first paint, in a warm process: the frame with its tree
// pane (four rows), a list of a few rows with its search field and the editor area with its tab
// bar and toolbar (target: 150 ms).
#include "bench/support/BenchHome.h"
#include "library/KPLBaseTreeViewController.h"
#include "library/KPLBaseWindowController.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListViewController.h"
#include "library/KPLSplitViewController.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"

#include "editor/KPLEditorViewController.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "editor/KPLEditorWrapViewController.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "librarydb/KPLDBArticle.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextDocument>

#include <memory>

namespace {

// The document list with a row per title.
KPLListViewController *makeList(KPLBaseWindowController *frame)
{
    auto *list = new KPLListViewController;
    list->setWinCtl(frame);
    qint64 uuid = 17000000000001;
    for (const char *title : {"Welcome", "Shopping list", "Meeting notes", "Ideas"}) {
        auto art = std::make_shared<KPLDBArticle>();
        art->setUuid(uuid++);
        auto row = std::make_shared<KPLLibraryListDataItem>();
        row->setArt(art);
        row->setTitle(QString::fromUtf8(title));
        list->listContent().append(row);
    }
    list->reloadData();
    return list;
}

class Frame : public KPLBaseWindowController
{
public:
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    explicit Frame(KPLDocument *doc) : m_doc(doc) {}
    ~Frame() override { delete window(); }
    void windowDidLoad() override
    {
        KPLBaseWindowController::windowDidLoad();
        auto *tree = new KPLBaseTreeViewController;
        auto group = std::make_shared<KPLBaseTreeItem>();
        group->setName("Library");
        group->setCatType(1);
        for (qint64 kind : {15, 18, 19, 14}) {
            auto item = std::make_shared<KPLBaseTreeItem>();
            item->setName(QString::number(kind));
            item->setCatType(kind);
            group->children().append(item);
        }
        tree->treeController()->setContent({group});
        tree->outlineView()->expandAll();
        setTreeViewVC(tree);
        splitViewController()->addSplitViewItem(tree, KPLSplitViewItem::Behavior::Sidebar);
        KPLListViewController *list = makeList(this);
        setListViewVC(list);
        splitViewController()->addSplitViewItem(list, KPLSplitViewItem::Behavior::ContentList);
        auto *area = new KPLEditorWrapViewController;
        setEditorWrapViewVC(area);
        splitViewController()->addSplitViewItem(area, KPLSplitViewItem::Behavior::Default);
        setupBaseUI();
        m_doc->addWindowController(this);
        setDocument(m_doc);
    }

private:
    KPLDocument *m_doc;
};

// Notes the first paint of any widget of `window`.
struct PaintWatch : QObject {
    QWidget *window = nullptr;
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && window) {
            if (auto *widget = qobject_cast<QWidget *>(watched); widget && widget->window() == window) {
                painted = true;
            }
        }
        return false;
    }
};

void CreateToFirstPaint(benchmark::State &state)
{
    AppDelegateHolder app;
    app.make();
    KPLDocument doc;
    doc.textStorage()->setPlainText(QStringLiteral("# Welcome\n\nA short document with *some* words.\n"));
    PaintWatch watch;
    QCoreApplication::instance()->installEventFilter(&watch);
    for (auto _ : state) {
        watch.painted = false;
        auto frame = std::make_unique<Frame>(&doc);
        frame->loadWindow();
        watch.window = frame->window();
        frame->window()->resize(1100, 700);
        frame->makeKeyAndOrderFront(nullptr);
        const QDeadlineTimer deadline(std::chrono::seconds{30});
        while (!watch.painted && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        state.PauseTiming();
        if (!watch.painted) {
            state.SkipWithError("the window did not paint");
        }
        watch.window = nullptr;
        frame.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    QCoreApplication::instance()->removeEventFilter(&watch);
}

BENCHMARK(CreateToFirstPaint)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
