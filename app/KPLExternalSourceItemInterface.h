#pragma once

#include "KPLExternalSettingDataInterface.h"

#include <QUrl>

// One folder of the disk that the user added to the external folders.
class KPLExternalSourceItemInterface
{
public:
    virtual ~KPLExternalSourceItemInterface() = default;
    virtual QUrl realURL() const = 0;
    // The folder's settings; null when the folder has none.
    virtual KPLExternalSettingDataInterface *settingData() = 0;
};
