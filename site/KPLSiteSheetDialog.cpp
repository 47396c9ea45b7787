#include "site/KPLSiteSheetDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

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

QLineEdit *KPLSiteSheetDialog::addTextRow(QFormLayout *form, const char *labelName, const char *fieldName)
{
    auto *title = new QLabel(this);
    title->setObjectName(QLatin1String(labelName));
    auto *edit = new QLineEdit(this);
    edit->setObjectName(QLatin1String(fieldName));
    edit->setMinimumWidth(280);
    form->addRow(title, edit);
    return edit;
}

void KPLSiteSheetDialog::setContent(QFormLayout *form, QPushButton **cancelButton, QPushButton **okButton,
                                    std::function<void()> cancel, std::function<void()> ok)
{
    auto *buttons = new QDialogButtonBox(this);
    *cancelButton = buttons->addButton(QString(), QDialogButtonBox::RejectRole);
    (*cancelButton)->setObjectName(QStringLiteral("btnCancel"));
    *okButton = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    (*okButton)->setObjectName(QStringLiteral("btnOK"));
    (*okButton)->setDefault(true);
    connect(*cancelButton, &QPushButton::clicked, this, std::move(cancel));
    connect(*okButton, &QPushButton::clicked, this, std::move(ok));

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}
