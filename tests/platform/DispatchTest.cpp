#include "platform/Dispatch.h"
#include "platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <vector>

TEST(Dispatch, MainQueueRunsLaterOnTheMainThreadInOrder)
{
    std::vector<int> order;
    QEventLoop loop;
    // Posted before the worker starts, so it is first in the main queue whatever the worker does.
    Dispatch::mainAsync([&] { order.push_back(0); });
    EXPECT_TRUE(order.empty()) << "main-queue work never runs inside the caller";
    Dispatch::globalAsync([&] {
        EXPECT_FALSE(Dispatch::isMainThread());
        Dispatch::mainAsync([&] {
            EXPECT_TRUE(Dispatch::isMainThread());
            order.push_back(1);
        });
        Dispatch::mainAsync([&] {
            order.push_back(2);
            loop.quit();
        });
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(Dispatch, MainAfterWaitsAndMainSyncWaitsForTheWork)
{
    QEventLoop loop;
    QElapsedTimer timer;
    timer.start();
    qint64 elapsed = -1;
    int syncResult = 0;
    Dispatch::globalAsync([&] {
        Dispatch::mainSync([&] { syncResult = Dispatch::isMainThread() ? 1 : -1; });
        Dispatch::mainAfter(120, [&] {
            elapsed = timer.elapsed();
            loop.quit();
        });
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(syncResult, 1);
    EXPECT_GE(elapsed, 120);
}

TEST(SerialQueue, RunsOneAtATimeInQueueOrder)
{
    SerialQueue queue;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 50; ++i) {
        queue.async([&, i] {
            if (++running > 1) {
                overlapped = true;
            }
            order.push_back(i);
            QThread::usleep(200);
            --running;
        });
    }
    int last = -1;
    queue.sync([&] { last = order.back(); });
    EXPECT_EQ(last, 49);
    ASSERT_TRUE(queue.waitForDone(5000));
    EXPECT_FALSE(overlapped.load());
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(order[size_t(i)], i);
    }
}
