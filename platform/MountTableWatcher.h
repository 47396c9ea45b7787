#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Tells when the mount table changes: a disk plugged in or out, a share mounted or unmounted.
// Watches the process's own table unless another table file (/proc/<pid>/mountinfo) is given.
// Lives on the thread that made it, which needs an event loop.
class MountTableWatcher : public QObject
{
    Q_OBJECT
public:
    explicit MountTableWatcher(const QString &tablePath = QStringLiteral("/proc/self/mountinfo"),
                               QObject *parent = nullptr);
    ~MountTableWatcher() override;

    // False when the table could not be opened (nothing will be reported).
    bool isActive() const { return m_fd >= 0; }

signals:
    void mountsChanged();

private:
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};
