#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The value below which `p` percent of `values` lie (nearest rank); 0 for none.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = size_t(std::ceil(p / 100.0 * double(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

// Handles events, asleep between them, until `done` holds; false when `seconds` pass first. (A
// time-limited processEvents never waits: a loop of it would spin.)
inline bool waitFor(const std::function<bool()> &done, int seconds = 60)
{
    QElapsedTimer timer;
    timer.start();
    QTimer tick; // wakes the wait to look at `done` and the time
    tick.start(20);
    while (!done()) {
        if (timer.elapsed() > seconds * 1000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}
