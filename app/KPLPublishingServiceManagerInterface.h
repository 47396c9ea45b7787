#pragma once

#include "KPLPublishingServiceItemInterface.h"

#include <QList>
#include <QString>

#include <memory>

// Posted (object: the manager, no user info) after every save of the publishing accounts; the
// Publish menu and the share menu are rebuilt from it.
inline const QString kKPLPublishingServiceManagerServicesDidChanged =
    QStringLiteral("kKPLPublishingServiceManagerServicesDidChanged");

// The blog and note-service accounts the user set up.
class KPLPublishingServiceManagerInterface
{
public:
    virtual ~KPLPublishingServiceManagerInterface() = default;
    // The accounts, in the user's order.
    virtual QList<std::shared_ptr<KPLPublishingServiceItemInterface>> services() = 0;
};
