#pragma once

#include <QString>

// Posted (no object, no user info) after a count refresh of the library tree data.
inline const QString kKPLLibraryCategoryTreeNeedToUpdateNotification =
    QStringLiteral("kKPLLibraryCategoryTreeNeedToUpdateNotification");
