#include "platform/MountTableWatcher.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcMountTable, "vorn.platform.mounts")

MountTableWatcher::MountTableWatcher(const QString &tablePath, QObject *parent) : QObject(parent)
{
    m_fd = ::open(QFile::encodeName(tablePath).constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd < 0) {
        qCWarning(lcMountTable, "cannot watch the mount table %s: %s", qPrintable(tablePath), std::strerror(errno));
        return;
    }
    // The kernel marks the table with an exceptional condition (POLLPRI) after every change; each
    // poll takes the mark away, so one change is reported once.
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MountTableWatcher::mountsChanged);
}

MountTableWatcher::~MountTableWatcher()
{
    delete m_notifier;
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}
