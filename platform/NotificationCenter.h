#pragma once

#include "platform/Notification.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

// Delivers named notifications to observers registered by name and, optionally, by posting object.
//
// - post() calls every matching observer synchronously on the posting thread, in the order they
//   were registered, before it returns.
// - An observer registered with an empty name receives every notification; one registered with a
//   null object receives notifications from any object.
// - Observers are QObjects; an observer is removed when it is destroyed. An observer whose handler
//   reaches into members of a subclass should call removeObserver() in its own destructor, because
//   QObject announces the destruction only after the subclass is gone.
// - Registration, removal and posting are safe from any thread. Handlers may post, register and
//   remove observers; an observer removed while a post is running is not called any more.
class NotificationCenter
{
public:
    using Handler = std::function<void(const Notification &)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter &) = delete;
    NotificationCenter &operator=(const NotificationCenter &) = delete;

    // The process-wide centre.
    static NotificationCenter &defaultCenter();

    void addObserver(QObject *observer, const QString &name, const QObject *object, Handler handler);
    void addObserver(QObject *observer, const QString &name, Handler handler)
    {
        addObserver(observer, name, nullptr, std::move(handler));
    }

    // Removes every registration of `observer`.
    void removeObserver(const QObject *observer);
    // Removes the registrations of `observer` for `name` (all names when empty) and `object`
    // (all objects when null).
    void removeObserver(const QObject *observer, const QString &name, const QObject *object = nullptr);

    void post(const Notification &notification);
    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    // Number of registrations (for diagnostics and tests).
    int observerCount() const;

private:
    struct Entry {
        const QObject *observer;
        QString name;
        const QObject *object;
        Handler handler;
        bool alive = true; // guarded by m_mutex
    };

    void forget(const QObject *observer);

    mutable QMutex m_mutex;
    std::vector<std::shared_ptr<Entry>> m_entries;
    QHash<const QObject *, QMetaObject::Connection> m_watched;
};
