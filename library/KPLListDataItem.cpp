#include "library/KPLListDataItem.h"

KPLListDataItemPtr KPLListDataItem::copy() const
{
    return KPLListDataItemPtr(new KPLListDataItem(*this));
}
