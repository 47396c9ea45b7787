#pragma once

#include "site/TQTemplateFilter.h"

// The filters every engine knows: "uppercase", "lowercase", "capitalized", "date_format" (one
// ICU date pattern; dates only) and "color_format" (the argument "hex"; colours only). Any other
// value, or a wrong argument count, leaves the value unchanged.
class TQTemplateStandardFilters : public TQTemplateFilter
{
public:
    QStringList filters() const override;
    QVariant filterInvoked(const QString &filter, const QStringList &arguments, const QVariant &value) override;
};
