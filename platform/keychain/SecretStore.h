#pragma once

#include <QString>

#include <memory>

// Where the secrets of the user's service accounts live (passwords, OAuth tokens, secret keys),
// each one a text item found by service name and account name. Secrets are never logged, shown or
// written anywhere else, and error texts never carry them.
class SecretStore
{
public:
    struct ReadResult {
        bool ok = false;    // false: the store could not be asked (see error)
        bool found = false; // the item exists (only meaningful when ok)
        QString secret;
        QString error;
    };

    virtual ~SecretStore();

    // The secret stored under (service, account). An item that does not exist is ok and not found.
    virtual ReadResult read(const QString &service, const QString &account) = 0;
    // Stores the secret under (service, account), replacing an earlier one.
    virtual bool write(const QString &service, const QString &account, const QString &secret,
                       QString *error = nullptr) = 0;
    // Deletes the item; deleting an item that does not exist succeeds.
    virtual bool remove(const QString &service, const QString &account, QString *error = nullptr) = 0;

    // The store of the run: the desktop keyring (Keychain) unless one was installed (tests, tools).
    static std::shared_ptr<SecretStore> shared();
    // Installs the store of the run; null brings the desktop keyring back.
    static void setShared(std::shared_ptr<SecretStore> store);
};
