#include "upload/KPLUploadSheetDialog.h"

KPLUploadSheetDialog::KPLUploadSheetDialog(std::function<void()> cancel, QWidget *parent)
    : QDialog(parent), m_cancel(std::move(cancel))
{
    setWindowModality(Qt::WindowModal);
}

void KPLUploadSheetDialog::reject()
{
    if (m_cancel) {
        m_cancel();
    }
}
