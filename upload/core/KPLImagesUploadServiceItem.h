#pragma once

#include <QImage>
#include <QMetaType>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// The image-hosting services an account can be of.
enum KPLImagesUploadServiceType : quint64 {
    KPLImagesUploadServiceTypeGooglePhotos = 200, // OAuth 2 refresh token
    KPLImagesUploadServiceTypeImgur = 201,        // OAuth 2 refresh token
    KPLImagesUploadServiceTypeCustom = 202,       // the user's multipart endpoint
    KPLImagesUploadServiceTypeQiniu = 203,        // form upload with a locally made token
    KPLImagesUploadServiceTypeUpYun = 204,        // form upload
};

// One image-hosting account. What each field means depends on the service (see the services'
// own classes); the record itself only keeps, copies and archives them.
//
// Secrets: a Google Photos or Imgur account's refresh token is in the keyring under its
// `serviceValue` (a UUID made at sign-in). The other accounts hold their secrets in the record
// while in memory, and in the keyring under the account name of `extData["keychainAccount"]`
// ("img-" and a UUID, made at the first save): a Qiniu or UpYun account's secret key or password,
// its `serviceValue`; a custom host's header and form values (an authorization header, a token
// field), which the list file keeps the names of only. The list file holds the account name,
// never the secret.
class KPLImagesUploadServiceItem
{
public:
    using Pairs = QList<QPair<QString, QString>>;

    static constexpr const char *kClassName = "KPLImagesUploadServiceItem";
    // extData keys.
    static constexpr const char *kImgSuffixKey = "imgSuffix";
    static constexpr const char *kNoDatePrefixKey = "noDatePrefix";
    static constexpr const char *kImgSaveKeyKey = "imgSaveKey";
    static constexpr const char *kKeychainAccountKey = "keychainAccount";
    // Used by the account export file only; no list ever holds it.
    static constexpr const char *kSavedSecretKey = "savedSecrectKeyVal";

    KPLImagesUploadServiceItem() = default;

    // The stored properties, in the order they are archived and copied.
    static const QStringList &mutableKeys();

    quint64 serviceType() const { return m_serviceType; }
    void setServiceType(quint64 v) { m_serviceType = v; }
    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    QString serviceKey() const { return m_serviceKey; }
    void setServiceKey(const QString &v) { m_serviceKey = v; }
    QString serviceValue() const { return m_serviceValue; }
    void setServiceValue(const QString &v) { m_serviceValue = v; }
    QString fileDataName() const { return m_fileDataName; }
    void setFileDataName(const QString &v) { m_fileDataName = v; }
    QString responseURLPath() const { return m_responseURLPath; }
    void setResponseURLPath(const QString &v) { m_responseURLPath = v; }
    Pairs headerData() const { return m_headerData; }
    void setHeaderData(const Pairs &v) { m_headerData = v; }
    Pairs formData() const { return m_formData; }
    void setFormData(const Pairs &v) { m_formData = v; }
    QString apiURL() const { return m_apiURL; }
    void setApiURL(const QString &v) { m_apiURL = v; }
    QString responsePrefix() const { return m_responsePrefix; }
    void setResponsePrefix(const QString &v) { m_responsePrefix = v; }
    QVariantMap extData() const { return m_extData; }
    void setExtData(const QVariantMap &v) { m_extData = v; }

    // A property by its name, as the archive holds it; an invalid QVariant for an empty one.
    QVariant valueForKey(const QString &key) const;
    // Sets a property from an archived value; false (and nothing changes) when the value has the
    // wrong type for it or the key is unknown. An invalid QVariant empties the property.
    bool setValueForKey(const QString &key, const QVariant &value);

    // The icon of the service, made on first use and kept.
    QImage displayImage() const;
    // The name of the service's icon resource.
    static QString displayImageName(quint64 serviceType);
    // "<name>-<apiURL>": how external-folder settings name the account.
    QString itemKey() const;

    // Qiniu and UpYun accounts keep their secret in `serviceValue` and the keyring.
    static bool keepsSecretInServiceValue(quint64 serviceType) { return serviceType == 203 || serviceType == 204; }
    // Custom hosts, Qiniu and UpYun accounts hold their secrets in the record, and in the keyring
    // under the record's own account name.
    static bool keepsSecretInRecord(quint64 serviceType) { return serviceType == 202 || keepsSecretInServiceValue(serviceType); }
    // The secrets such a record holds, as the keyring keeps them: `serviceValue` of a Qiniu or
    // UpYun account; of a custom host its header and form fields as the JSON text
    // {"headerData":[[name,value],...],"formData":[...]} (empty without fields). Empty for others.
    QString recordSecret() const;
    // True when the record holds none of its secrets: an empty `serviceValue`, or no field with a
    // value.
    bool isRecordSecretBlank() const;
    // Puts a secret read from the keyring back into the record: `serviceValue`, or the values of
    // the fields (matched by place and name) that have none. The stored secret becomes it.
    void takeRecordSecret(const QString &secret);
    // Whether the service has a keyring secret at all (200, 201, 203, 204).
    static bool hasSecret(quint64 serviceType);
    // The keyring account of the secret: extData "keychainAccount" for 202, 203 and 204,
    // serviceValue for 200 and 201, empty otherwise.
    QString keychainAccount() const;

    // A new record with the same values.
    std::shared_ptr<KPLImagesUploadServiceItem> copy() const;

    // The record as one map of the list file (with "$class"; empty properties as null; never
    // "savedSecrectKeyVal"). `withSecrets` false leaves the record's secrets out: `serviceValue`,
    // or the values of a custom host's fields (their names stay).
    QVariantMap archiveMap(bool withSecrets) const;
    // A record from such a map; values of the wrong type stay empty, "savedSecrectKeyVal" is
    // dropped.
    static std::shared_ptr<KPLImagesUploadServiceItem> fromArchiveMap(const QVariantMap &map);

    // The secret the keyring is known to hold for this record (what was last read or stored).
    QString storedSecret() const { return m_storedSecret; }
    void setStoredSecret(const QString &secret) { m_storedSecret = secret; }

private:
    quint64 m_serviceType = 0;
    QString m_name;
    QString m_serviceKey;
    QString m_serviceValue;
    QString m_fileDataName;
    QString m_responseURLPath;
    Pairs m_headerData;
    Pairs m_formData;
    QString m_apiURL;
    QString m_responsePrefix;
    QVariantMap m_extData;

    mutable QImage m_displayImage;
    mutable bool m_displayImageMade = false;
    QString m_storedSecret;
};

using KPLImagesUploadServiceItemPtr = std::shared_ptr<KPLImagesUploadServiceItem>;

Q_DECLARE_METATYPE(KPLImagesUploadServiceItemPtr)
