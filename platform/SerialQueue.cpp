/*
 * Items run in order because the pool has one thread. sync queues its work like async and blocks
 * on a semaphore, so calling it from queued work would wait for itself forever.
 */
#include "platform/SerialQueue.h"

#include <QSemaphore>

SerialQueue::SerialQueue()
{
    m_pool.setMaxThreadCount(1);
    // Keep the one worker alive between bursts of work.
    m_pool.setExpiryTimeout(-1);
}

SerialQueue::~SerialQueue()
{
    m_pool.waitForDone();
}

void SerialQueue::async(std::function<void()> work)
{
    if (work) {
        m_pool.start(std::move(work));
    }
}

void SerialQueue::sync(std::function<void()> work)
{
    if (!work) {
        return;
    }
    QSemaphore done;
    m_pool.start([&work, &done] {
        work();
        done.release();
    });
    done.acquire();
}

bool SerialQueue::waitForDone(int msecs)
{
    return m_pool.waitForDone(msecs);
}
