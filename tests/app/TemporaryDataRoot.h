#pragma once

#include "platform/StorageRoot.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

// Points the data root at a new empty folder for the lifetime of the object, then back.
class TemporaryDataRoot
{
public:
    TemporaryDataRoot()
    {
        if (const char *old = std::getenv("XDG_DATA_HOME")) {
            m_old = QByteArray(old);
        }
        setenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path()).constData(), 1);
    }
    ~TemporaryDataRoot()
    {
        if (m_old) {
            setenv("XDG_DATA_HOME", m_old->constData(), 1);
        } else {
            unsetenv("XDG_DATA_HOME");
        }
    }
    TemporaryDataRoot(const TemporaryDataRoot &) = delete;
    TemporaryDataRoot &operator=(const TemporaryDataRoot &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    // The data root below the temporary folder (not made here).
    QString root() const { return StorageRoot::dataRoot(); }
    // A folder of the temporary folder outside the data root, for libraries.
    QString outside(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

private:
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_old;
};
