#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

// A set of filters ("uppercase", "date_format", ...) applied after "|" in a marker or expression.
class TQTemplateFilter
{
public:
    virtual ~TQTemplateFilter() = default;

    // The filter names this set handles.
    virtual QStringList filters() const = 0;
    // The filtered value.
    virtual QVariant filterInvoked(const QString &filter, const QStringList &arguments, const QVariant &value) = 0;
};
