#pragma once

#include "platform/keychain/SecretStore.h"

// The desktop keyring (the Secret Service, through QtKeychain), with no plain-text fallback: when
// no keyring answers, every operation fails with the reason.
//
// Items carry the attributes server = the service name and user = the account name, so
// `secret-tool lookup server SERVICE user ACCOUNT` finds them.
//
// Each operation is synchronous: it runs a local event loop that excludes user input until the
// keyring answers (or kTimeoutMs passes). Main thread only, with an application object.
class Keychain : public SecretStore
{
public:
    static constexpr int kTimeoutMs = 120000;

    ReadResult read(const QString &service, const QString &account) override;
    bool write(const QString &service, const QString &account, const QString &secret,
               QString *error = nullptr) override;
    bool remove(const QString &service, const QString &account, QString *error = nullptr) override;
};
