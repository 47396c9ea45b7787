#pragma once

#include "upload/KPLNewImagesUploadBaseWindowController.h"

class QLineEdit;

// The sheet of an UpYun storage service (code 204): name, service (bucket), operator and its
// password, the address prefix of the service's files (its default domain when empty), a suffix
// put after every image address, and the save-key pattern of uploaded files.
class KPLNewImagesUploadUPYWindowController : public KPLNewImagesUploadBaseWindowController
{
    Q_OBJECT
public:
    explicit KPLNewImagesUploadUPYWindowController(QObject *parent = nullptr);

    quint64 serviceTypeCode() const override { return KPLImagesUploadServiceTypeUpYun; }

    // The form-upload documentation at its save-key section.
    static QString saveKeyHelpPage();

    QLineEdit *tbName() const { return m_tbName; }
    QLineEdit *tbBucketName() const { return m_tbBucketName; }
    QLineEdit *tbAccessKey() const { return m_tbAccessKey; }
    QLineEdit *tbSecretKey() const { return m_tbSecretKey; }
    QLineEdit *tbResponsePrefix() const { return m_tbResponsePrefix; }
    QLineEdit *tbResponseSuffix() const { return m_tbResponseSuffix; }
    QLineEdit *tbSaveKey() const { return m_tbSaveKey; }

    Q_INVOKABLE void gotoYPYunAPIURL(QObject *sender = nullptr);

protected:
    void buildForm(QFormLayout *form, QVBoxLayout *extra) override;
    void translateUI() override;
    void fillForm(const KPLImagesUploadServiceItem &item) override;
    void clearForm() override;
    QList<RequiredField> requiredFields() override;
    void writeForm(KPLImagesUploadServiceItem &item) override;

private:
    QLineEdit *m_tbName = nullptr;
    QLineEdit *m_tbBucketName = nullptr;
    QLineEdit *m_tbAccessKey = nullptr;
    QLineEdit *m_tbSecretKey = nullptr;
    QLineEdit *m_tbResponsePrefix = nullptr;
    QLineEdit *m_tbResponseSuffix = nullptr;
    QLineEdit *m_tbSaveKey = nullptr;
};
