#pragma once

#include "upload/KPLNewImagesUploadBaseWindowController.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;

// The sheet of a Qiniu bucket (code 203): name, regional upload address (one of the five regions
// or typed), bucket, access key, secret key, the address prefix of the bucket's files, a suffix
// put after every image address, and whether object keys go without the date prefix.
class KPLNewImagesUploadQiniuWindowController : public KPLNewImagesUploadBaseWindowController
{
    Q_OBJECT
public:
    explicit KPLNewImagesUploadQiniuWindowController(QObject *parent = nullptr);

    quint64 serviceTypeCode() const override { return KPLImagesUploadServiceTypeQiniu; }

    // The regions' entries of the address box: "<region> - <form-upload address>".
    static QStringList apiURLArray();
    // The page that lists the regional upload addresses.
    static QString apiURLHelpPage();
    // The address typed or chosen: the box's text from its first "https://" on (all of it when it
    // has none), trimmed.
    QString fetchAPIRealVal() const;

    QLineEdit *tbName() const { return m_tbName; }
    QComboBox *tbApiURL() const { return m_tbApiURL; }
    QLineEdit *tbBucketName() const { return m_tbBucketName; }
    QLineEdit *tbAccessKey() const { return m_tbAccessKey; }
    QLineEdit *tbSecretKey() const { return m_tbSecretKey; }
    QLineEdit *tbResponsePrefix() const { return m_tbResponsePrefix; }
    QLineEdit *tbResponseSuffix() const { return m_tbResponseSuffix; }
    QCheckBox *checkboxNotAddDatePrefix() const { return m_checkboxNotAddDatePrefix; }

    Q_INVOKABLE void gotoQinnuAPIURL(QObject *sender = nullptr);

protected:
    void buildForm(QFormLayout *form, QVBoxLayout *extra) override;
    void translateUI() override;
    void fillForm(const KPLImagesUploadServiceItem &item) override;
    void clearForm() override;
    QList<RequiredField> requiredFields() override;
    void writeForm(KPLImagesUploadServiceItem &item) override;

private:
    QLineEdit *m_tbName = nullptr;
    QComboBox *m_tbApiURL = nullptr;
    QLineEdit *m_tbBucketName = nullptr;
    QLineEdit *m_tbAccessKey = nullptr;
    QLineEdit *m_tbSecretKey = nullptr;
    QLineEdit *m_tbResponsePrefix = nullptr;
    QLineEdit *m_tbResponseSuffix = nullptr;
    QCheckBox *m_checkboxNotAddDatePrefix = nullptr;
};
