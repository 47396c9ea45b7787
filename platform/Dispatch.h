#pragma once

#include <functional>

// The three queues work is handed to:
// - the main queue: the application object's thread, run from its event loop in posting order;
// - the global queue: QThreadPool::globalInstance(), concurrent;
// - serial queues: see SerialQueue.
// Work handed to a worker gets copies of what it needs (a QString snapshot of text), never live
// widgets.
namespace Dispatch {

// True on the application object's thread; also true when there is no application object.
bool isMainThread();

// Queues `work` on the main thread's event loop; it runs after the caller returns to the loop,
// also when called from the main thread itself. Dropped when there is no application object.
void mainAsync(std::function<void()> work);

// Runs `work` on the main thread and waits for it; runs it at once when already there.
void mainSync(std::function<void()> work);

// Runs `work` on the main thread after `milliseconds`.
void mainAfter(int milliseconds, std::function<void()> work);

// Runs `work` on the global thread pool.
void globalAsync(std::function<void()> work);

} // namespace Dispatch
