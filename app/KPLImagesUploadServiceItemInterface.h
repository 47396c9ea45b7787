#pragma once

#include <QImage>
#include <QString>

// One image-hosting account.
class KPLImagesUploadServiceItemInterface
{
public:
    virtual ~KPLImagesUploadServiceItemInterface() = default;
    // The key by which an external folder's settings name the account.
    virtual QString itemKey() const = 0;
    // What a list of accounts shows: the account's name, its address and its service's image.
    virtual QString name() const { return {}; }
    virtual QString apiURL() const { return {}; }
    virtual QImage displayImage() const { return {}; }
};
