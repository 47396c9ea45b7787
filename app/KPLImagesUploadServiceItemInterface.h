#pragma once

#include <QString>

// One image-hosting account.
class KPLImagesUploadServiceItemInterface
{
public:
    virtual ~KPLImagesUploadServiceItemInterface() = default;
    // The key by which an external folder's settings name the account.
    virtual QString itemKey() const = 0;
};
