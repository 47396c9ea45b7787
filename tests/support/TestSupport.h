#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace VornTest {

// Points HOME and the XDG folders at `home` so nothing a test does touches the user's files.
void isolateHome(const QString &home);

// The folder a test may write into (the isolated home).
QString homePath();

// Reads a whole file; empty when it can't be read.
QByteArray readFile(const QString &path);

// Writes a whole file, creating its folder; false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Runs the event loop until `done` answers true; false after `timeoutMs`.
bool waitUntil(const std::function<bool()> &done, int timeoutMs = 10000);

// How a program run by a test ended and what it printed; a run past its time limit is killed and
// says "timed out" in `err`.
struct ProgramRun {
    int code = -1;
    QByteArray out;
    QString err;
};

// The environment of a program run as a user whose home is `home`: HOME, the XDG data, config and
// cache folders under it and XDG_RUNTIME_DIR = home/runtime (made, private), off-screen.
QProcessEnvironment homeEnvironment(const QString &home);

// Runs `program` with `args` in `env`, writes `input` to its standard input and waits up to
// `timeoutMs` for it to end.
ProgramRun runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env,
                      int timeoutMs = 60000, const QByteArray &input = {});

// While it lives, the disk counts as full for this process: a write that would make any file larger
// than `bytes` fails (with "File too large"), as it would on a full disk, for every user and on
// every file system. Files written before stay readable.
class FullDisk
{
public:
    explicit FullDisk(qint64 bytes = 0);
    ~FullDisk();
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    unsigned long long m_previousLimit = 0;
    void (*m_previousHandler)(int) = nullptr;
};

// While it lives, file modes hold for the calling thread also when the tests run as root: the
// thread puts aside the capabilities that let root read, write and search any file, so a folder
// without write permission can't be written (as the owner of the test's files, it still writes
// its own writable files). Other threads keep them. Nothing changes for an ordinary user.
class FileModesHold
{
public:
    FileModesHold();
    ~FileModesHold();
    FileModesHold(const FileModesHold &) = delete;
    FileModesHold &operator=(const FileModesHold &) = delete;

private:
    unsigned int m_previousEffective = 0;
    bool m_changed = false;
};

// While it lives, this process can take at most `bytes` more address space than it has: a read
// that grows without bound fails with std::bad_alloc instead of taking the machine's memory. Does
// nothing under AddressSanitizer, which reserves its shadow memory as address space.
class MemoryCap
{
public:
    explicit MemoryCap(qint64 bytes);
    ~MemoryCap();
    MemoryCap(const MemoryCap &) = delete;
    MemoryCap &operator=(const MemoryCap &) = delete;

private:
    unsigned long long m_previousLimit = 0;
    bool m_set = false;
};

// Makes a FIFO at `path` that, while this lives, a writer opens and closes again and again: a
// reader that waits on the FIFO gets an empty read soon instead of waiting for ever, so a test of
// code that must not wait on it fails instead of hanging.
class KnockedFifo
{
public:
    explicit KnockedFifo(const QString &path);
    ~KnockedFifo();
    KnockedFifo(const KnockedFifo &) = delete;
    KnockedFifo &operator=(const KnockedFifo &) = delete;
    bool made() const { return m_made; }

private:
    struct Knocker;
    bool m_made = false;
    Knocker *m_knocker = nullptr;
};

} // namespace VornTest

#include <ostream>

// Lets GoogleTest print QStrings readably in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
