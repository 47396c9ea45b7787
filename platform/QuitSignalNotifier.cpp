#include "platform/QuitSignalNotifier.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t g_writeFd = -1;

extern "C" void writeSignalByte(int signalNumber)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (g_writeFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
    }
    errno = saved;
}

} // namespace

QList<int> QuitSignalNotifier::defaultSignals()
{
    return {SIGTERM, SIGINT};
}

QuitSignalNotifier::QuitSignalNotifier(const QList<int> &signalNumbers, QObject *parent)
    : QObject(parent), m_signals(signalNumbers)
{
    if (g_writeFd >= 0) {
        qWarning("Only one quit-signal notifier can exist at a time");
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("Could not make the quit-signal pipe: %s", std::strerror(errno));
        return;
    }
    m_readFd = fds[0];
    m_writeFd = fds[1];
    g_writeFd = m_writeFd;
    struct sigaction action {};
    action.sa_handler = writeSignalByte;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : m_signals) {
        struct sigaction previous {};
        ::sigaction(number, &action, &previous);
        m_previous.push_back(previous);
    }
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignalNotifier::readPipe);
}

QuitSignalNotifier::~QuitSignalNotifier()
{
    if (m_writeFd < 0) {
        return;
    }
    for (qsizetype i = 0; i < m_signals.size(); ++i) {
        ::sigaction(m_signals[i], &m_previous[size_t(i)], nullptr);
    }
    g_writeFd = -1;
    delete m_notifier;
    ::close(m_readFd);
    ::close(m_writeFd);
}

void QuitSignalNotifier::readPipe()
{
    unsigned char bytes[64];
    ssize_t n;
    while ((n = ::read(m_readFd, bytes, sizeof(bytes))) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            emit quitRequested(int(bytes[i]));
        }
    }
}
