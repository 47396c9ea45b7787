#include "site/KPLSitePopUpButton.h"

void KPLSitePopUpButton::hidePopup()
{
    QComboBox::hidePopup();
    Q_EMIT menuDidClose();
}
