#pragma once

#include <QtGlobal>

// The processor time a process of this machine has used so far (user and system), read from
// /proc. Code that waits for another process watches it to tell a process at work from one that
// waits for nothing.
namespace ProcessCpuTime {

// Milliseconds of processor time used by process `pid`; -1 when there is no such process (or it
// has ended and waits for its parent).
qint64 milliseconds(qint64 pid);

} // namespace ProcessCpuTime
