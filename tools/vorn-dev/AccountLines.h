#pragma once

#include "publish/core/KPLPublishingServiceManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"

#include <QJsonObject>

// The lines of `vorn-dev accounts list`: "list" ("publishing" or "image"), "index", the keys the
// list file stores (never a secret: no exString2, no Qiniu or UpYun serviceValue),
// "keychainAccount" (null when the kind keeps no secret) and "secret": "present", "absent" or
// "none" (the kind keeps none); "secretError" when the keyring could not be asked.
namespace AccountLines {
QJsonObject publishingLine(KPLPublishingServiceManager &manager, const KPLPublishingServiceItem &item, int index);
QJsonObject imageLine(KPLImagesUploadServiceManager &manager, const KPLImagesUploadServiceItem &item, int index);
} // namespace AccountLines
