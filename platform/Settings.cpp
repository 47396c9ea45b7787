/*
 * Serves settings from a hash that the constructor fills with the whole store. The typed getters
 * go through objectForKey, which takes the read lock, and the setters and removal go through
 * write, which changes hash and store together under the write lock, flushes, and posts the
 * notification after letting the lock go. The store's values are not read again after
 * construction, so a change made to the file by another process does not show up here.
 */
#include "platform/Settings.h"

#include "platform/NotificationCenter.h"

#include <QDebug>
#include <QReadLocker>
#include <QWriteLocker>

#include <algorithm>

Settings::Settings(QObject *parent) : Settings(QStringLiteral("fenwold"), QStringLiteral("Vorn"), parent)
{
}

Settings::Settings(const QString &organization, const QString &application, QObject *parent)
    : QObject(parent),
      m_store(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, organization, application))
{
    // The keys include those of the organisation-wide and system-wide files that QSettings falls
    // back to, so their values are readable from the cache too.
    const QStringList keys = m_store->allKeys();
    for (const QString &key : keys) {
        m_cache.insert(key, m_store->value(key));
    }
}

Settings::~Settings() = default;

bool Settings::contains(const QString &key) const
{
    QReadLocker lock(&m_lock);
    return m_cache.contains(key);
}

QStringList Settings::allKeys() const
{
    QStringList keys;
    {
        QReadLocker lock(&m_lock);
        keys = m_cache.keys();
    }
    // The hash has no fixed order. The sort works on a copy, so the lock is not held for it.
    std::sort(keys.begin(), keys.end());
    return keys;
}

QVariant Settings::objectForKey(const QString &key) const
{
    QReadLocker lock(&m_lock);
    return m_cache.value(key);
}

bool Settings::boolForKey(const QString &key) const
{
    return objectForKey(key).toBool();
}

qint64 Settings::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    // The string "4.9" is no integer, so the first conversion fails and the double 4.9 is cut to
    // 4. An absent key or a text like "abc" fails both conversions and gives 0.
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    if (ok) {
        return n;
    }
    // "4.0" or a stored double: take its integer part, as a number read as an integer would.
    const double d = v.toDouble(&ok);
    return ok ? qint64(d) : 0;
}

double Settings::doubleForKey(const QString &key) const
{
    return objectForKey(key).toDouble();
}

QString Settings::stringForKey(const QString &key) const
{
    return objectForKey(key).toString();
}

QByteArray Settings::dataForKey(const QString &key) const
{
    return objectForKey(key).toByteArray();
}

QVariantMap Settings::dictionaryForKey(const QString &key) const
{
    return objectForKey(key).toMap();
}

QStringList Settings::stringListForKey(const QString &key) const
{
    return objectForKey(key).toStringList();
}

QDateTime Settings::dateForKey(const QString &key) const
{
    return objectForKey(key).toDateTime();
}

bool Settings::setBool(const QString &key, bool value)
{
    return write(key, QVariant(value));
}

bool Settings::setInteger(const QString &key, qint64 value)
{
    return write(key, QVariant(value));
}

bool Settings::setDouble(const QString &key, double value)
{
    return write(key, QVariant(value));
}

bool Settings::setString(const QString &key, const QString &value)
{
    // A null QString would be stored as an invalid value; store the empty string instead.
    return write(key, QVariant(value.isNull() ? QStringLiteral("") : value));
}

bool Settings::setData(const QString &key, const QByteArray &value)
{
    return write(key, QVariant(value));
}

bool Settings::setDictionary(const QString &key, const QVariantMap &value)
{
    return write(key, QVariant(value));
}

bool Settings::setStringList(const QString &key, const QStringList &value)
{
    return write(key, QVariant(value));
}

bool Settings::setDate(const QString &key, const QDateTime &value)
{
    return write(key, QVariant(value));
}

bool Settings::setObject(const QString &key, const QVariant &value)
{
    return write(key, value);
}

bool Settings::removeObjectForKey(const QString &key)
{
    return write(key, QVariant());
}

QString Settings::fileName() const
{
    QReadLocker lock(&m_lock);
    return m_store->fileName();
}

bool Settings::write(const QString &key, const QVariant &value)
{
    // An empty key changes nothing and posts nothing.
    if (key.isEmpty()) {
        return false;
    }
    bool stored = false;
    {
        QWriteLocker lock(&m_lock);
        // An invalid value means removal, which is how removeObjectForKey and setObject with an
        // empty QVariant end up here.
        if (value.isValid()) {
            m_cache.insert(key, value);
            m_store->setValue(key, value);
        } else {
            m_cache.remove(key);
            m_store->remove(key);
        }
        m_store->sync();
        stored = m_store->status() == QSettings::NoError;
        if (!stored) {
            qWarning("Settings: could not save \"%s\" to %s", qPrintable(key), qPrintable(m_store->fileName()));
        }
    }
    // The lock must be free by now: it is not recursive, so an observer reading a setting on this
    // thread would otherwise block forever.
    NotificationCenter::defaultCenter().post(MyPreferencesDidChangeNotification, this,
                                             QVariantMap{{MyPreferencesChangedPropertyKey, key}});
    return stored;
}
