#pragma once

#include <QList>
#include <QObject>

#include <csignal>
#include <vector>

class QSocketNotifier;

// Turns the termination signals (SIGTERM, SIGINT by default) into a Qt signal on the main thread.
// The signal handler only writes the signal's number, one byte, into a pipe; a QSocketNotifier
// reads it. One notifier may exist at a time; the previous handlers come back when it is destroyed.
class QuitSignalNotifier : public QObject
{
    Q_OBJECT
public:
    explicit QuitSignalNotifier(const QList<int> &signalNumbers = defaultSignals(), QObject *parent = nullptr);
    ~QuitSignalNotifier() override;

    static QList<int> defaultSignals();
    // False when the pipe or a handler could not be set up (the signals then act as before).
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void quitRequested(int signalNumber);

private:
    void readPipe();

    QList<int> m_signals;
    std::vector<struct sigaction> m_previous;
    QSocketNotifier *m_notifier = nullptr;
    int m_readFd = -1;
    int m_writeFd = -1;
};
