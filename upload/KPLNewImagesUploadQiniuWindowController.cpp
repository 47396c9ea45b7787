#include "upload/KPLNewImagesUploadQiniuWindowController.h"

#include "platform/UrlOpener.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

KPLNewImagesUploadQiniuWindowController::KPLNewImagesUploadQiniuWindowController(QObject *parent)
    : KPLNewImagesUploadBaseWindowController(parent)
{
}

QStringList KPLNewImagesUploadQiniuWindowController::apiURLArray()
{
    return {
        QStringLiteral("华东 - https://upload.qiniup.com"),
        QStringLiteral("华北 - https://upload-z1.qiniup.com"),
        QStringLiteral("华南 - https://upload-z2.qiniup.com"),
        QStringLiteral("北美 - https://upload-na0.qiniup.com"),
        QStringLiteral("东南亚 - https://upload-as0.qiniup.com"),
    };
}

QString KPLNewImagesUploadQiniuWindowController::apiURLHelpPage()
{
    return QStringLiteral("https://developer.qiniu.com/kodo/1671/region-endpoint-fq");
}

void KPLNewImagesUploadQiniuWindowController::buildForm(QFormLayout *form, QVBoxLayout *extra)
{
    QWidget *dialog = dialogWidget();
    m_tbName = addLineEdit(form, QStringLiteral("tranName"), QStringLiteral("tbName"));
    auto *apiLabel = new QLabel(dialog);
    apiLabel->setObjectName(QStringLiteral("tranAPIURL"));
    m_tbApiURL = new QComboBox(dialog);
    m_tbApiURL->setObjectName(QStringLiteral("tbApiURL"));
    m_tbApiURL->setEditable(true);
    m_tbApiURL->setInsertPolicy(QComboBox::NoInsert);
    m_tbApiURL->setMinimumWidth(kFieldMinimumWidth);
    form->addRow(apiLabel, m_tbApiURL);
    auto *note = new QLabel(dialog);
    note->setObjectName(QStringLiteral("tranAPIURLNote"));
    // One line: a wrapped label in a form row is given less height than its lines need.
    auto *help = new QPushButton(QStringLiteral("?"), dialog);
    help->setObjectName(QStringLiteral("gotoQinnuAPIURL"));
    help->setFixedWidth(28);
    auto *noteRow = new QHBoxLayout;
    noteRow->addWidget(note, 1);
    noteRow->addWidget(help);
    form->addRow(QString(), noteRow);
    m_tbBucketName = addLineEdit(form, QStringLiteral("tranBucketName"), QStringLiteral("tbBucketName"));
    m_tbAccessKey = addLineEdit(form, QStringLiteral("tranAccessKey"), QStringLiteral("tbAccessKey"));
    m_tbSecretKey = addLineEdit(form, QStringLiteral("tranSecretKey"), QStringLiteral("tbSecretKey"));
    m_tbSecretKey->setEchoMode(QLineEdit::Password);
    m_tbResponsePrefix = addLineEdit(form, QStringLiteral("tranImgURLPrefix"), QStringLiteral("tbResponsePrefix"));
    m_tbResponseSuffix = addLineEdit(form, QStringLiteral("tranImageURLSuffix"), QStringLiteral("tbResponseSuffix"));
    m_checkboxNotAddDatePrefix = new QCheckBox(dialog);
    m_checkboxNotAddDatePrefix->setObjectName(QStringLiteral("checkboxNotAddDatePrefix"));
    extra->addWidget(m_checkboxNotAddDatePrefix);
    connect(help, &QPushButton::clicked, this, [this, help] { gotoQinnuAPIURL(help); });
}

void KPLNewImagesUploadQiniuWindowController::translateUI()
{
    QWidget *dialog = dialogWidget();
    for (const char *outlet : {"tranName", "tranAPIURL", "tranAPIURLNote", "tranBucketName", "tranAccessKey",
                               "tranSecretKey", "tranImgURLPrefix", "tranImageURLSuffix"}) {
        if (auto *label = dialog->findChild<QLabel *>(QLatin1String(outlet))) {
            label->setText(titleOf(QLatin1String(outlet)));
        }
    }
    m_checkboxNotAddDatePrefix->setText(titleOf(QStringLiteral("tranAddDatePrefix")));
    m_tbResponsePrefix->setPlaceholderText(titleOf(QStringLiteral("tranImgURLPrefixTB")));
    m_tbApiURL->clear();
    m_tbApiURL->addItems(apiURLArray());
}

QString KPLNewImagesUploadQiniuWindowController::fetchAPIRealVal() const
{
    const QString text = m_tbApiURL->currentText();
    const qsizetype https = text.indexOf(QLatin1String("https://"));
    return trimmed(https >= 0 ? text.mid(https) : text);
}

void KPLNewImagesUploadQiniuWindowController::fillForm(const KPLImagesUploadServiceItem &item)
{
    m_tbName->setText(item.name());
    m_tbBucketName->setText(item.fileDataName());
    m_tbAccessKey->setText(item.serviceKey());
    m_tbSecretKey->setText(item.serviceValue());
    m_tbResponsePrefix->setText(item.responsePrefix());
    const QStringList entries = apiURLArray();
    int entry = -1;
    for (int i = 0; i < entries.size() && !item.apiURL().isEmpty(); ++i) {
        if (entries[i].contains(item.apiURL())) {
            entry = i;
            break;
        }
    }
    if (entry >= 0) {
        m_tbApiURL->setCurrentIndex(entry);
    } else {
        // A typed address: shown as it is stored.
        m_tbApiURL->setCurrentIndex(-1);
        m_tbApiURL->setEditText(item.apiURL());
    }
    const QVariantMap ext = item.extData();
    m_checkboxNotAddDatePrefix->setChecked(ext.contains(QLatin1String(KPLImagesUploadServiceItem::kNoDatePrefixKey)));
    m_tbResponseSuffix->setText(ext.value(QLatin1String(KPLImagesUploadServiceItem::kImgSuffixKey)).toString());
}

void KPLNewImagesUploadQiniuWindowController::clearForm()
{
    for (QLineEdit *edit : {m_tbName, m_tbBucketName, m_tbAccessKey, m_tbSecretKey, m_tbResponsePrefix, m_tbResponseSuffix}) {
        edit->clear();
    }
    m_checkboxNotAddDatePrefix->setChecked(false);
    const QString first = apiURLArray().first();
    m_tbApiURL->setCurrentIndex(-1);
    m_tbApiURL->setEditText(first.mid(first.indexOf(QLatin1String("https://"))));
}

QList<KPLNewImagesUploadBaseWindowController::RequiredField> KPLNewImagesUploadQiniuWindowController::requiredFields()
{
    return {
        {m_tbName, m_tbName->text(), QStringLiteral("Please fill Name!")},
        {m_tbApiURL, fetchAPIRealVal(), QStringLiteral("Please fill API URL!")},
        {m_tbBucketName, m_tbBucketName->text(), QStringLiteral("Please fill Bucket Name!")},
        {m_tbAccessKey, m_tbAccessKey->text(), QStringLiteral("Please fill Access Key!")},
        {m_tbSecretKey, m_tbSecretKey->text(), QStringLiteral("Please fill Secret Key!")},
    };
}

void KPLNewImagesUploadQiniuWindowController::writeForm(KPLImagesUploadServiceItem &item)
{
    item.setName(m_tbName->text());
    item.setApiURL(fetchAPIRealVal());
    item.setFileDataName(trimmed(m_tbBucketName->text()));
    item.setServiceKey(trimmed(m_tbAccessKey->text()));
    item.setServiceValue(trimmed(m_tbSecretKey->text()));
    item.setResponsePrefix(slashAdded(m_tbResponsePrefix->text()));
    QVariantMap ext = item.extData();
    ext.insert(QLatin1String(KPLImagesUploadServiceItem::kImgSuffixKey),
               m_tbResponseSuffix->text().isNull() ? QStringLiteral("") : m_tbResponseSuffix->text());
    if (m_checkboxNotAddDatePrefix->isChecked()) {
        ext.insert(QLatin1String(KPLImagesUploadServiceItem::kNoDatePrefixKey), true);
    } else {
        ext.remove(QLatin1String(KPLImagesUploadServiceItem::kNoDatePrefixKey));
    }
    item.setExtData(ext);
}

void KPLNewImagesUploadQiniuWindowController::gotoQinnuAPIURL(QObject *)
{
    UrlOpener::perform(UrlOpener::decide(QUrl(apiURLHelpPage()), QString()), dialogWidget());
}
