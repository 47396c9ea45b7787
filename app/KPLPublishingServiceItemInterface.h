#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>

#include <memory>

// One blog or note-service account, as menus and lists show it.
class KPLPublishingServiceItemInterface
{
public:
    virtual ~KPLPublishingServiceItemInterface() = default;
    // The service code (10 WordPress ... 20 Tumblr).
    virtual quint64 serviceType() const = 0;
    // The account's display name.
    virtual QString name() const = 0;
    // The service's icon; null for an unknown code.
    virtual QImage displayImage() const = 0;
};

// Publish menu items carry their account as the action's data.
Q_DECLARE_METATYPE(std::shared_ptr<KPLPublishingServiceItemInterface>)
