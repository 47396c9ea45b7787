#include "site/KPLSiteStoreErrorReporter.h"

#include "app/AppOwners.h"
#include "app/KPLAlertPresenter.h"
#include "app/SharedServices.h"
#include "core/LocalizedStrings.h"

void KPLSiteStoreErrorReporter::storeDidFail(const QString &reason)
{
    if (m_reported) {
        return;
    }
    m_reported = true;
    if (const AppOwners owners = AppOwners::of(m_delegate ? m_delegate() : nullptr); !owners.isEmpty()) {
        owners.services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")), reason);
    }

}
