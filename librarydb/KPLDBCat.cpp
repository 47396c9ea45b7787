#include "librarydb/KPLDBCat.h"

#include "core/LocalizedStrings.h"

static QString localizedTitle(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}

QMap<quint64, QString> KPLDBCat::dicListOrderTypeTagNameMaps()
{
    return {
        {KPLListOrderTypeDateAddDesc, localizedTitle("Category Sort Newest on Top")},
        {KPLListOrderTypeDateAddAsc, localizedTitle("Category Sort Oldest on Top")},
        {KPLListOrderTypeCustom, localizedTitle("Category Sort Custom")},
        {KPLListOrderTypeTitleAsc, localizedTitle("Category Sort Title ASC")},
        {KPLListOrderTypeTitleDesc, localizedTitle("Category Sort Title DESC")},
        {KPLListOrderTypeDateModifDesc, localizedTitle("Category Sort Modif Date DESC")},
        {KPLListOrderTypeDateModifAsc, localizedTitle("Category Sort Modif Date ASC")},
    };
}

QList<quint64> KPLDBCat::listOrderTypesSorted()
{
    return {KPLListOrderTypeDateAddDesc, KPLListOrderTypeDateAddAsc, KPLListOrderTypeCustom,
            KPLListOrderTypeTitleDesc, KPLListOrderTypeTitleAsc, KPLListOrderTypeDateModifDesc,
            KPLListOrderTypeDateModifAsc};
}
