#include "platform/keychain/MemorySecretStore.h"

bool MemorySecretStore::fail(QString *error) const
{
    if (error) {
        *error = QStringLiteral("No keyring is available.");
    }
    return false;
}

SecretStore::ReadResult MemorySecretStore::read(const QString &service, const QString &account)
{
    ReadResult result;
    if (m_failing) {
        fail(&result.error);
        return result;
    }
    result.ok = true;
    const auto it = m_items.constFind({service, account});
    if (it != m_items.constEnd()) {
        result.found = true;
        result.secret = *it;
    }
    return result;
}

bool MemorySecretStore::write(const QString &service, const QString &account, const QString &secret, QString *error)
{
    if (m_failing) {
        return fail(error);
    }
    m_items.insert({service, account}, secret);
    return true;
}

bool MemorySecretStore::remove(const QString &service, const QString &account, QString *error)
{
    if (m_failing) {
        return fail(error);
    }
    m_items.remove({service, account});
    return true;
}

bool MemorySecretStore::contains(const QString &service, const QString &account) const
{
    return m_items.contains({service, account});
}
