#pragma once

#include "platform/keychain/SecretStore.h"

#include <QHash>
#include <QPair>

// A secret store in memory for tests and tools. It can be told to fail, like a desktop without a
// keyring.
class MemorySecretStore : public SecretStore
{
public:
    ReadResult read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QString &secret,
               QString *error = nullptr) override;
    bool remove(const QString &service, const QString &account, QString *error = nullptr) override;

    // While failing, every operation fails and changes nothing.
    void setFailing(bool failing) { m_failing = failing; }
    bool contains(const QString &service, const QString &account) const;
    int size() const { return int(m_items.size()); }

private:
    bool fail(QString *error) const;

    bool m_failing = false;
    QHash<QPair<QString, QString>, QString> m_items;
};
