#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace Dispatch {

bool isMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app) {
        return QThread::currentThread() == app->thread();
    }
    // Without an application object there is no event loop to tell apart; callers run inline.
    return true;
}

void mainAsync(std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !work) {
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void mainSync(std::function<void()> work)
{
    if (!work) {
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || isMainThread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::BlockingQueuedConnection);
}

void mainAfter(int milliseconds, std::function<void()> work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !work) {
        return;
    }
    auto schedule = [app, milliseconds, work = std::move(work)]() mutable {
        QTimer::singleShot(milliseconds, app, std::move(work));
    };
    if (isMainThread()) {
        schedule();
    } else {
        QMetaObject::invokeMethod(app, std::move(schedule), Qt::QueuedConnection);
    }
}

void globalAsync(std::function<void()> work)
{
    if (!work) {
        return;
    }
    QThreadPool::globalInstance()->start(std::move(work));
}

} // namespace Dispatch
