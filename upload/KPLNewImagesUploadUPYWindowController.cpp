#include "upload/KPLNewImagesUploadUPYWindowController.h"

#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLUpYunFormClient.h"
#include "platform/UrlOpener.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KPLNewImagesUploadUPYWindowController::KPLNewImagesUploadUPYWindowController(QObject *parent)
    : KPLNewImagesUploadBaseWindowController(parent)
{
}

QString KPLNewImagesUploadUPYWindowController::saveKeyHelpPage()
{
    return QStringLiteral("https://help.upyun.com/knowledge-base/form_api/#save-key");
}

void KPLNewImagesUploadUPYWindowController::buildForm(QFormLayout *form, QVBoxLayout *extra)
{
    QWidget *dialog = dialogWidget();
    m_tbName = addLineEdit(form, QStringLiteral("tranName"), QStringLiteral("tbName"));
    m_tbBucketName = addLineEdit(form, QStringLiteral("tranBucketName"), QStringLiteral("tbBucketName"));
    m_tbAccessKey = addLineEdit(form, QStringLiteral("tranOperatorAccessKey"), QStringLiteral("tbAccessKey"));
    m_tbSecretKey = addLineEdit(form, QStringLiteral("tranOperatorPassword"), QStringLiteral("tbSecretKey"));
    m_tbSecretKey->setEchoMode(QLineEdit::Password);
    m_tbResponsePrefix = addLineEdit(form, QStringLiteral("tranImgURLPrefix"), QStringLiteral("tbResponsePrefix"));
    m_tbResponseSuffix = addLineEdit(form, QStringLiteral("tranImageURLSuffix"), QStringLiteral("tbResponseSuffix"));
    m_tbSaveKey = addLineEdit(form, QStringLiteral("tranSaveKey"), QStringLiteral("tbSaveKey"));
    auto *note = new QLabel(dialog);
    note->setObjectName(QStringLiteral("tranSaveKeyTB"));
    note->setWordWrap(true);
    auto *help = new QPushButton(QStringLiteral("?"), dialog);
    help->setObjectName(QStringLiteral("gotoYPYunAPIURL"));
    help->setFixedWidth(28);
    auto *noteRow = new QHBoxLayout;
    noteRow->addWidget(note, 1);
    noteRow->addWidget(help);
    extra->addLayout(noteRow);
    connect(help, &QPushButton::clicked, this, [this, help] { gotoYPYunAPIURL(help); });
}

void KPLNewImagesUploadUPYWindowController::translateUI()
{
    QWidget *dialog = dialogWidget();
    for (const char *outlet : {"tranName", "tranBucketName", "tranOperatorAccessKey", "tranOperatorPassword", "tranSaveKey",
                               "tranSaveKeyTB", "tranImgURLPrefix", "tranImageURLSuffix"}) {
        if (auto *label = dialog->findChild<QLabel *>(QLatin1String(outlet))) {
            label->setText(titleOf(QLatin1String(outlet)));
        }
    }
    m_tbResponsePrefix->setPlaceholderText(titleOf(QStringLiteral("tranImgURLPrefixTB")));
    m_tbSaveKey->setPlaceholderText(QLatin1String(KPLImagesUploadManager::kDefaultUpYunSaveKey));
}

void KPLNewImagesUploadUPYWindowController::fillForm(const KPLImagesUploadServiceItem &item)
{
    m_tbName->setText(item.name());
    m_tbBucketName->setText(item.fileDataName());
    m_tbAccessKey->setText(item.serviceKey());
    m_tbSecretKey->setText(item.serviceValue());
    m_tbResponsePrefix->setText(item.responsePrefix());
    const QVariantMap ext = item.extData();
    m_tbSaveKey->setText(ext.value(QLatin1String(KPLImagesUploadServiceItem::kImgSaveKeyKey)).toString());
    m_tbResponseSuffix->setText(ext.value(QLatin1String(KPLImagesUploadServiceItem::kImgSuffixKey)).toString());
}

void KPLNewImagesUploadUPYWindowController::clearForm()
{
    for (QLineEdit *edit : {m_tbName, m_tbBucketName, m_tbAccessKey, m_tbSecretKey, m_tbResponsePrefix, m_tbResponseSuffix,
                            m_tbSaveKey}) {
        edit->clear();
    }
}

QList<KPLNewImagesUploadBaseWindowController::RequiredField> KPLNewImagesUploadUPYWindowController::requiredFields()
{
    return {
        {m_tbName, m_tbName->text(), QStringLiteral("Please fill Name!")},
        {m_tbBucketName, m_tbBucketName->text(), QStringLiteral("Please fill Service Name!")},
        {m_tbAccessKey, m_tbAccessKey->text(), QStringLiteral("Please fill Operator Account!")},
        {m_tbSecretKey, m_tbSecretKey->text(), QStringLiteral("Please fill Operator Password!")},
    };
}

void KPLNewImagesUploadUPYWindowController::writeForm(KPLImagesUploadServiceItem &item)
{
    item.setName(m_tbName->text());
    item.setFileDataName(trimmed(m_tbBucketName->text()));
    item.setServiceKey(trimmed(m_tbAccessKey->text()));
    item.setServiceValue(trimmed(m_tbSecretKey->text()));
    item.setResponsePrefix(slashAdded(m_tbResponsePrefix->text()));
    item.setApiURL(KPLUpYunFormClient::formHost());
    QVariantMap ext = item.extData();
    ext.insert(QLatin1String(KPLImagesUploadServiceItem::kImgSuffixKey),
               m_tbResponseSuffix->text().isNull() ? QStringLiteral("") : m_tbResponseSuffix->text());
    const QString saveKey = m_tbSaveKey->text();
    ext.insert(QLatin1String(KPLImagesUploadServiceItem::kImgSaveKeyKey),
               saveKey.isEmpty() ? QLatin1String(KPLImagesUploadManager::kDefaultUpYunSaveKey) : saveKey);
    item.setExtData(ext);
}

void KPLNewImagesUploadUPYWindowController::gotoYPYunAPIURL(QObject *)
{
    UrlOpener::perform(UrlOpener::decide(QUrl(saveKeyHelpPage()), QString()), dialogWidget());
}
