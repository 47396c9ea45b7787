#pragma once

#include <QHash>
#include <QJsonObject>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>

// The settings of the web services: hosts, client ids, client secrets and consumer keys, under
// keys "<service>.<field>" ("tumblr.consumerKey"). Their values come from the build (CMake cache
// variables, see cmake/VornServiceConfiguration.cmake); an empty value means "not configured".
// Tests and vorn-dev's --service-config point services elsewhere with overrideWith. Values are
// secrets at times: never log or show them. Any thread may read.
class ServiceConfiguration
{
public:
    struct BuildValue {
        const char *key;
        const char *value;
    };

    // The run's configuration (the build's values plus any overrides).
    static ServiceConfiguration &shared();

    // A configuration holding the build's values.
    ServiceConfiguration();

    // The value; empty when the key is unknown or not configured.
    QString value(const QString &key) const;
    bool isConfigured(const QString &key) const { return !value(key).isEmpty(); }
    // Every key, sorted (known keys of the build first added, overrides included).
    QStringList keys() const;

    // Replaces values: {"tumblr.consumerKey": "k"} or grouped {"tumblr": {"consumerKey": "k"}};
    // string values only, null clears. Other values are skipped and named in `error`.
    bool overrideWith(const QJsonObject &values, QString *error = nullptr);
    // The same from a JSON file.
    bool overrideWithFile(const QString &path, QString *error = nullptr);

private:
    static const BuildValue kBuildValues[];

    mutable QReadWriteLock m_lock;
    QHash<QString, QString> m_values;
};
