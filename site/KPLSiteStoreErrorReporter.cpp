#include "site/KPLSiteStoreErrorReporter.h"

#include "app/AppDelegate.h"
#include "core/LocalizedStrings.h"

void KPLSiteStoreErrorReporter::storeDidFail(const QString &reason)
{
    if (m_reported) {
        return;
    }
    m_reported = true;
    if (AppDelegate *delegate = m_delegate ? m_delegate() : nullptr) {
        delegate->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), reason);
    }
}
