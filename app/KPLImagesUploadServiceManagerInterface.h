#pragma once

#include "KPLImagesUploadServiceItemInterface.h"

#include <QList>
#include <QString>

#include <memory>

// Posted (object: the manager, no user info) after every save of the image-hosting accounts.
inline const QString kKPLImagesUploadServiceManagerServicesDidChanged =
    QStringLiteral("kKPLImagesUploadServiceManagerServicesDidChanged");

// The image-hosting accounts the user set up.
class KPLImagesUploadServiceManagerInterface
{
public:
    virtual ~KPLImagesUploadServiceManagerInterface() = default;
    // The accounts, in the user's order.
    virtual QList<std::shared_ptr<KPLImagesUploadServiceItemInterface>> services() const = 0;
};
