#include "platform/web/RetiredWebPages.h"

#include "platform/ProcessCpuTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QEventLoop>
#include <QList>
#include <QLoggingCategory>
#include <QPointer>
#include <QWebEnginePage>
#include <QWidget>

Q_LOGGING_CATEGORY(lcRetiredPages, "vorn.web.retired")

namespace {

struct RetiredPage {
    QPointer<QWebEnginePage> page;
    QPointer<QWidget> view;
};

QList<RetiredPage> &retired()
{
    static QList<RetiredPage> pages;
    return pages;
}

constexpr int kQuitStallMs = 30000;

void deleteRetired(const RetiredPage &entry)
{
    // The view does not own its page, and goes first.
    delete entry.view.data();
    delete entry.page.data();
}

} // namespace

void RetiredWebPages::adopt(QWebEnginePage *page, QWidget *view)
{
    if (!page) {
        delete view;
        return;
    }
    static bool hooked = false;
    if (!hooked && QCoreApplication::instance()) {
        hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { waitForAll(kQuitStallMs); });
    }
    page->setParent(nullptr);
    if (view) {
        view->hide();
        view->setParent(nullptr);
    }
    retired().append({page, view});
}

bool RetiredWebPages::printReturned(QWebEnginePage *page)
{
    QList<RetiredPage> &pages = retired();
    for (qsizetype i = 0; i < pages.size(); ++i) {
        if (pages[i].page == page) {
            const RetiredPage entry = pages.takeAt(i);
            // Not from inside the engine's callback.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [entry] { deleteRetired(entry); }, Qt::QueuedConnection);
            return true;
        }
    }
    return false;
}

int RetiredWebPages::count()
{
    return int(retired().size());
}

bool RetiredWebPages::waitForAll(int stallMs)
{
    QElapsedTimer sinceWork;
    sinceWork.start();
    qint64 lastTotal = -1;
    // Wakes the wait to look at the processes again: between events the thread sleeps (a
    // time-limited processEvents would return at once and spin).
    QTimer tick;
    tick.start(100);
    while (true) {
        retired().removeIf([](const RetiredPage &entry) { return !entry.page; });
        if (retired().isEmpty()) {
            break;
        }
        qint64 total = 0;
        for (const RetiredPage &entry : std::as_const(retired())) {
            if (entry.page) {
                total += qMax<qint64>(0, ProcessCpuTime::milliseconds(entry.page->renderProcessPid()));
            }
        }
        if (total != lastTotal) {
            lastTotal = total;
            sinceWork.restart();
        } else if (sinceWork.elapsed() > stallMs) {
            qCWarning(lcRetiredPages) << retired().size() << "page(s) still printing are left behind";
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    // The deletions queued by printReturned.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    return true;
}
