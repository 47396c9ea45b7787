#pragma once

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace ExternalTest {

// Runs the event loop until `done` answers true; false after `timeoutMs` (long enough for a watcher
// on a busy machine: the wait ends as soon as the state is there).
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 30000)
{
    return VornTest::waitUntil(done, timeoutMs);
}

// Runs the event loop for a while.
inline void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline bool makeFolder(const QString &path)
{
    return QDir().mkpath(path);
}

} // namespace ExternalTest
