#pragma once

#include <QThreadPool>

#include <functional>

// A queue whose work items run one after another, in the order they were queued, on one worker
// thread. Destroying the queue waits for the queued work to finish.
class SerialQueue
{
public:
    SerialQueue();
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> work);
    // Runs `work` on the queue after everything queued before it and waits for it.
    void sync(std::function<void()> work);
    // Waits until the queue is empty; false when `msecs` (-1 = no limit) ran out first.
    bool waitForDone(int msecs = -1);

private:
    QThreadPool m_pool;
};
