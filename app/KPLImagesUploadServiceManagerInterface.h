#pragma once

#include "KPLImagesUploadServiceItemInterface.h"

#include <QList>

#include <memory>

// The image-hosting accounts the user set up.
class KPLImagesUploadServiceManagerInterface
{
public:
    virtual ~KPLImagesUploadServiceManagerInterface() = default;
    // The accounts, in the user's order.
    virtual QList<std::shared_ptr<KPLImagesUploadServiceItemInterface>> services() const = 0;
};
