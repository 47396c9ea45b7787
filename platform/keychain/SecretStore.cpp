#include "platform/keychain/SecretStore.h"

#include "platform/keychain/Keychain.h"

#include <mutex>

namespace {

std::mutex g_lock;
std::shared_ptr<SecretStore> g_shared;

} // namespace

SecretStore::~SecretStore() = default;

std::shared_ptr<SecretStore> SecretStore::shared()
{
    std::lock_guard lock(g_lock);
    if (!g_shared) {
        g_shared = std::make_shared<Keychain>();
    }
    return g_shared;
}

void SecretStore::setShared(std::shared_ptr<SecretStore> store)
{
    std::lock_guard lock(g_lock);
    g_shared = std::move(store);
}
