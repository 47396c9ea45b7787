#pragma once

#include "site/TQTemplateRange.h"

#include <QString>
#include <QStringList>

// One marker or expression found in a template.
struct TQTemplateMatch {
    enum class Type { Marker, Expression };

    // The whole match, delimiters included.
    TQTemplateRange range;
    Type type = Type::Expression;
    // The first word of the body; empty when the body is empty.
    QString name;
    // The further words of the body; empty when there are none.
    QStringList args;
    // The first word of the filter part; empty when there is no filter part.
    QString filter;
    // The further words of the filter part.
    QStringList filterArgs;
};
