#include "core/KPLFunctions.h"

QString stringOrEmpty(const QString &s)
{
    return s.isNull() ? QStringLiteral("") : s;
}

bool isSystemAtLeast10_10()
{
    return true;
}

bool isSystemAtLeast10_11()
{
    return true;
}

bool isSystemAtLeast10_13()
{
    return true;
}

bool isSystemAtLeast10_14()
{
    return true;
}
