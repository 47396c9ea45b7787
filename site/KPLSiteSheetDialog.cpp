#include "KPLSiteSheetDialog.h"

KPLSiteSheetDialog::KPLSiteSheetDialog(std::function<void()> cancel, QWidget *parent)
    : QDialog(parent), m_cancel(std::move(cancel))
{
    setWindowModality(Qt::WindowModal);
}

void KPLSiteSheetDialog::reject()
{
    if (m_cancel) {
        m_cancel();
    } else {
        QDialog::reject();
    }
}
