#pragma once

#include "platform/NotificationCenter.h"
#include "platform/StorageRoot.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/core/KPLPublishingServiceManager.h"

#include <QString>

#include <memory>

// A real list of publishing accounts kept in memory (no data folder), for the menus built from it.
class PublishingAccountsInMemory : public KPLPublishingServiceManager
{
public:
    PublishingAccountsInMemory() : KPLPublishingServiceManager(QString()) {}
    // Adds a WordPress account named `name`; nobody is told until `announce`.
    void add(const QString &name)
    {
        auto account = std::make_shared<KPLPublishingServiceItem>();
        account->setServiceType(KPLPublishingServiceTypeWordPress);
        account->setName(name);
        setServices(serviceItems() << account);
    }
    void clear() { setServices({}); }
    // Tells the observers that the list changed, as a saved change of the Publishing pane does.
    void announce() { NotificationCenter::defaultCenter().post(kKPLPublishingServiceManagerServicesDidChanged, this); }
};

// The themes folder under the test's data root.
inline QString themesFolderUnderDataRoot()
{
    return StorageRoot::dataRoot() + QStringLiteral("/Documents/themes");
}
