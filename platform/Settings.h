#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QReadWriteLock>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// Posted after every write to a settings object; object = the settings object, user info =
// {MyPreferencesChangedPropertyKey: the key written}.
inline const QString MyPreferencesDidChangeNotification = QStringLiteral("MyPreferencesDidChangeNotification");
inline const QString MyPreferencesChangedPropertyKey = QStringLiteral("MyPreferencesChangedPropertyKey");

// Typed values by key in QSettings (native format, user scope).
//
// Reads come from a cache behind a read-write lock, so any thread may read while another writes.
// Every write stores the value (also when it equals the stored one), flushes the store to disk at
// once and then posts MyPreferencesDidChangeNotification on the writing thread, so observers have
// run when the setter returns. Writes belong on the main thread.
//
// An absent key reads as false, 0, an empty string, an empty list and so on. A value stored with
// another type is converted the way QVariant converts it. Lists always read back through
// toStringList(): the native store gives a one-element list back as a plain string.
class Settings : public QObject
{
    Q_OBJECT
public:
    // The program's store: organisation "fenwold", application "Vorn".
    explicit Settings(QObject *parent = nullptr);
    Settings(const QString &organization, const QString &application, QObject *parent = nullptr);
    ~Settings() override;

    bool contains(const QString &key) const;
    QStringList allKeys() const; // sorted
    QVariant objectForKey(const QString &key) const;

    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QStringList stringListForKey(const QString &key) const;
    QDateTime dateForKey(const QString &key) const;

    // Each returns false (and logs a warning) when the store could not be written to disk; the
    // value is kept in memory and the notification is posted either way.
    bool setBool(const QString &key, bool value);
    bool setInteger(const QString &key, qint64 value);
    bool setDouble(const QString &key, double value);
    bool setString(const QString &key, const QString &value);
    bool setData(const QString &key, const QByteArray &value);
    bool setDictionary(const QString &key, const QVariantMap &value);
    bool setStringList(const QString &key, const QStringList &value);
    bool setDate(const QString &key, const QDateTime &value);
    // Stores any value QSettings can hold; an invalid QVariant removes the key.
    bool setObject(const QString &key, const QVariant &value);
    bool removeObjectForKey(const QString &key);

    // The file behind the store.
    QString fileName() const;

private:
    bool write(const QString &key, const QVariant &value);

    mutable QReadWriteLock m_lock;
    std::unique_ptr<QSettings> m_store;
    QHash<QString, QVariant> m_cache;
};
