#include "platform/NotificationCenter.h"

#include <QMutexLocker>

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    QMutexLocker lock(&m_mutex);
    for (const auto &connection : std::as_const(m_watched)) {
        QObject::disconnect(connection);
    }
}

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, const QObject *object,
                                     Handler handler)
{
    if (!observer || !handler) {
        return;
    }
    QMutexLocker lock(&m_mutex);
    auto entry = std::make_shared<Entry>();
    entry->observer = observer;
    entry->name = name;
    entry->object = object;
    entry->handler = std::move(handler);
    m_entries.push_back(std::move(entry));
    if (!m_watched.contains(observer)) {
        // Direct connection: runs inside ~QObject on whatever thread destroys the observer.
        m_watched.insert(observer, QObject::connect(observer, &QObject::destroyed,
                                                    [this, observer] { forget(observer); }));
    }
}

void NotificationCenter::forget(const QObject *observer)
{
    QMutexLocker lock(&m_mutex);
    m_watched.remove(observer);
    std::erase_if(m_entries, [observer](const std::shared_ptr<Entry> &e) {
        if (e->observer == observer) {
            e->alive = false;
            return true;
        }
        return false;
    });
}

void NotificationCenter::removeObserver(const QObject *observer)
{
    if (!observer) {
        return;
    }
    QMetaObject::Connection connection;
    {
        QMutexLocker lock(&m_mutex);
        connection = m_watched.take(observer);
        std::erase_if(m_entries, [observer](const std::shared_ptr<Entry> &e) {
            if (e->observer == observer) {
                e->alive = false;
                return true;
            }
            return false;
        });
    }
    QObject::disconnect(connection);
}

void NotificationCenter::removeObserver(const QObject *observer, const QString &name, const QObject *object)
{
    if (!observer) {
        return;
    }
    QMetaObject::Connection connection;
    {
        QMutexLocker lock(&m_mutex);
        bool remaining = false;
        std::erase_if(m_entries, [&](const std::shared_ptr<Entry> &e) {
            if (e->observer != observer) {
                return false;
            }
            if ((name.isEmpty() || e->name == name) && (!object || e->object == object)) {
                e->alive = false;
                return true;
            }
            remaining = true;
            return false;
        });
        if (!remaining) {
            connection = m_watched.take(observer);
        }
    }
    QObject::disconnect(connection);
}

void NotificationCenter::post(const Notification &notification)
{
    std::vector<std::shared_ptr<Entry>> matching;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto &e : m_entries) {
            if ((e->name.isEmpty() || e->name == notification.name)
                && (!e->object || e->object == notification.object)) {
                matching.push_back(e);
            }
        }
    }
    for (const auto &e : matching) {
        {
            QMutexLocker lock(&m_mutex);
            if (!e->alive) {
                continue;
            }
        }
        e->handler(notification);
    }
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

int NotificationCenter::observerCount() const
{
    QMutexLocker lock(&m_mutex);
    return int(m_entries.size());
}
