#pragma once

#include "KPLExternalSourceItemInterface.h"

#include <QString>

// A node of the external-folder tree (a folder or a file). The real node is also a
// `KPLBaseTreeItem`, so it sits in the application delegate's `externalTreeData`.
class KPLExternalCategoryItemInterface
{
public:
    virtual ~KPLExternalCategoryItemInterface() = default;
    virtual QString fullPath() const = 0;
    // The external folder's entry; null when it is gone.
    virtual KPLExternalSourceItemInterface *rootSource() const = 0;
};
