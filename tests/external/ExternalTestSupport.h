#pragma once

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace ExternalTest {

// Runs the event loop until `done` answers true; false after `timeoutMs`.
inline bool waitUntil(const std::function<bool()> &done, int timeoutMs = 5000)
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
