#include "core/LocalizedTitle.h"

#include "core/LocalizedStrings.h"

QString KPLMnemonicSafe(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

QString KPLLocalizedTitle(const QString &key)
{
    return KPLMnemonicSafe(KPLLocalizedString(key));
}
