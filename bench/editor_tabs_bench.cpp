// The tab bar rebuilds all its tabs on every reload (opening, closing, reordering a tab), and a
// dragged tab follows every pointer move. Targets: a reload of 100 tabs within 20 ms, a drag move
// within 2 ms.
#include "bench/support/BenchHome.h"
#include "editor/tabs/LITabButton.h"
#include "editor/tabs/LITabControl.h"
#include "editor/tabs/LITabDataSource.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWindow>

namespace {

class Source : public LITabDataSource
{
public:
    explicit Source(int count)
    {
        m_menu.addAction(QStringLiteral("Close"));
        for (int i = 1; i <= count; ++i) {
            m_items.append(i);
        }
    }
    int tabControlNumberOfTabs(LITabControl *) override { return int(m_items.size()); }
    LITabItem tabControlItemAtIndex(LITabControl *, int index) override { return m_items.value(index); }
    QMenu *tabControlMenuForItem(LITabControl *, const LITabItem &) override { return &m_menu; }
    QString tabControlTitleForItem(LITabControl *, const LITabItem &item) override
    {
        return QStringLiteral("Document number %1.md").arg(item.toInt());
    }
    void tabControlSetTitleForItem(LITabControl *, const QString &, const LITabItem &) override { }
    bool tabControlCanReorderItem(LITabControl *, const LITabItem &) override { return true; }
    void tabControlDidReorderItems(LITabControl *, const QList<LITabItem> &ordered) override { m_items = ordered; }

private:
    QList<LITabItem> m_items;
    QMenu m_menu;
};

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void send(LITabControl &bar, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, at, bar.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(bar.windowHandle(), &event);
}

void BM_ReloadData(benchmark::State &state)
{
    Source source(int(state.range(0)));
    LITabControl bar;
    bar.resize(1200, 30);
    bar.show();
    bar.setDataSource(&source);
    settle();
    for (auto _ : state) {
        bar.reloadData();
        state.PauseTiming();
        settle(); // the replaced strip is deleted outside the measured time
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReloadData)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Every move crosses a neighbour's middle, so every move exchanges two tabs and lays out the row.
void dragMoves(benchmark::State &state, bool paint)
{
    Source source(100);
    LITabControl bar;
    bar.resize(1200, 30);
    bar.show();
    bar.setDataSource(&source);
    settle();
    LITabButton *pressed = bar.tabButtons().at(2);
    const QPointF start = pressed->mapTo(&bar, QPointF(100, 15));
    send(bar, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    bool right = true;
    for (auto _ : state) {
        send(bar, QEvent::MouseMove, start + QPointF(right ? 250 : 0, 0), Qt::NoButton, Qt::LeftButton);
        if (paint) {
            settle();
        }
        right = !right;
    }
    send(bar, QEvent::MouseButtonRelease, start, Qt::LeftButton, Qt::NoButton);
    settle();
}

void BM_DragMove(benchmark::State &state)
{
    dragMoves(state, false);
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMicrosecond);

void BM_DragMoveAndRepaint(benchmark::State &state)
{
    dragMoves(state, true);
}
BENCHMARK(BM_DragMoveAndRepaint)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
