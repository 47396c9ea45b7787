#include "upload/core/KPLImagesUploadServiceItem.h"

#include "upload/core/KPLServiceListFile.h"
#include "core/ImageExt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

QVariant pairsValue(const KPLImagesUploadServiceItem::Pairs &pairs)
{
    if (pairs.isEmpty()) {
        return QVariant();
    }
    QVariantList list;
    for (const auto &[first, second] : pairs) {
        list.append(QVariant(QVariantList{first, second}));
    }
    return list;
}

// A list of two-string lists; nullopt when the value is anything else.
std::optional<KPLImagesUploadServiceItem::Pairs> pairsFrom(const QVariant &value)
{
    KPLImagesUploadServiceItem::Pairs pairs;
    if (!value.isValid()) {
        return pairs;
    }
    if (value.metaType().id() != QMetaType::QVariantList) {
        return std::nullopt;
    }
    for (const QVariant &element : value.toList()) {
        if (element.metaType().id() != QMetaType::QVariantList) {
            return std::nullopt;
        }
        const QVariantList pair = element.toList();
        if (pair.size() != 2 || pair[0].metaType().id() != QMetaType::QString
            || pair[1].metaType().id() != QMetaType::QString) {
            return std::nullopt;
        }
        pairs.append({pair[0].toString(), pair[1].toString()});
    }
    return pairs;
}

const QString kHeaderKey = QStringLiteral("headerData");
const QString kFormKey = QStringLiteral("formData");

QJsonArray jsonPairs(const KPLImagesUploadServiceItem::Pairs &pairs)
{
    QJsonArray array;
    for (const auto &[name, value] : pairs) {
        array.append(QJsonArray{name, value});
    }
    return array;
}

bool anyValue(const KPLImagesUploadServiceItem::Pairs &pairs)
{
    return std::any_of(pairs.cbegin(), pairs.cend(), [](const auto &pair) { return !pair.second.isEmpty(); });
}

// Gives the fields of `pairs` without a value the value that `stored` has for the same name at the
// same place.
void fillValues(KPLImagesUploadServiceItem::Pairs &pairs, const QJsonArray &stored)
{
    for (qsizetype i = 0; i < pairs.size() && i < stored.size(); ++i) {
        const QJsonArray pair = stored.at(i).toArray();
        if (pairs[i].second.isEmpty() && pair.size() == 2 && pair.at(0).toString() == pairs[i].first) {
            pairs[i].second = pair.at(1).toString();
        }
    }
}

QVariant stringOrNull(const QString &s)
{
    return s.isNull() ? QVariant() : QVariant(s);
}

} // namespace

const QStringList &KPLImagesUploadServiceItem::mutableKeys()
{
    static const QStringList keys{
        QStringLiteral("serviceType"), QStringLiteral("name"),       QStringLiteral("serviceKey"),
        QStringLiteral("serviceValue"), QStringLiteral("fileDataName"), QStringLiteral("responseURLPath"),
        QStringLiteral("headerData"),  QStringLiteral("formData"),   QStringLiteral("apiURL"),
        QStringLiteral("responsePrefix"), QStringLiteral("extData"),
    };
    return keys;
}

QVariant KPLImagesUploadServiceItem::valueForKey(const QString &key) const
{
    if (key == QLatin1String("serviceType")) {
        return QVariant(qint64(m_serviceType));
    }
    if (key == QLatin1String("name")) {
        return stringOrNull(m_name);
    }
    if (key == QLatin1String("serviceKey")) {
        return stringOrNull(m_serviceKey);
    }
    if (key == QLatin1String("serviceValue")) {
        return stringOrNull(m_serviceValue);
    }
    if (key == QLatin1String("fileDataName")) {
        return stringOrNull(m_fileDataName);
    }
    if (key == QLatin1String("responseURLPath")) {
        return stringOrNull(m_responseURLPath);
    }
    if (key == QLatin1String("headerData")) {
        return pairsValue(m_headerData);
    }
    if (key == QLatin1String("formData")) {
        return pairsValue(m_formData);
    }
    if (key == QLatin1String("apiURL")) {
        return stringOrNull(m_apiURL);
    }
    if (key == QLatin1String("responsePrefix")) {
        return stringOrNull(m_responsePrefix);
    }
    if (key == QLatin1String("extData")) {
        return m_extData.isEmpty() ? QVariant() : QVariant(m_extData);
    }
    return QVariant();
}

bool KPLImagesUploadServiceItem::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("serviceType")) {
        const auto n = value.isValid() ? KPLServiceListFile::integerValue(value) : std::optional<qint64>(0);
        if (!n) {
            return false;
        }
        m_serviceType = quint64(*n);
        return true;
    }
    QString *text = key == QLatin1String("name")              ? &m_name
                    : key == QLatin1String("serviceKey")      ? &m_serviceKey
                    : key == QLatin1String("serviceValue")    ? &m_serviceValue
                    : key == QLatin1String("fileDataName")    ? &m_fileDataName
                    : key == QLatin1String("responseURLPath") ? &m_responseURLPath
                    : key == QLatin1String("apiURL")          ? &m_apiURL
                    : key == QLatin1String("responsePrefix")  ? &m_responsePrefix
                                                              : nullptr;
    if (text) {
        const auto s = KPLServiceListFile::stringValue(value);
        if (!s) {
            return false;
        }
        *text = *s;
        return true;
    }
    if (key == QLatin1String("headerData") || key == QLatin1String("formData")) {
        const auto pairs = pairsFrom(value);
        if (!pairs) {
            return false;
        }
        (key == QLatin1String("headerData") ? m_headerData : m_formData) = *pairs;
        return true;
    }
    if (key == QLatin1String("extData")) {
        if (value.isValid() && value.metaType().id() != QMetaType::QVariantMap) {
            return false;
        }
        m_extData = value.toMap();
        return true;
    }
    return false;
}

QString KPLImagesUploadServiceItem::displayImageName(quint64 serviceType)
{
    switch (serviceType) {
    case KPLImagesUploadServiceTypeImgur:
        return QStringLiteral("imgur-64");
    case KPLImagesUploadServiceTypeGooglePhotos:
        return QStringLiteral("google-photos-64");
    case KPLImagesUploadServiceTypeQiniu:
        return QStringLiteral("qiniu-64");
    case KPLImagesUploadServiceTypeUpYun:
        return QStringLiteral("upyun-64");
    default:
        return QStringLiteral("img-upload-custom-64");
    }
}

QImage KPLImagesUploadServiceItem::displayImage() const
{
    if (!m_displayImageMade) {
        m_displayImage = ImageExt::imageNamed(displayImageName(m_serviceType));
        m_displayImageMade = true;
    }
    return m_displayImage;
}

QString KPLImagesUploadServiceItem::itemKey() const
{
    return m_name + QLatin1Char('-') + m_apiURL;
}

bool KPLImagesUploadServiceItem::hasSecret(quint64 serviceType)
{
    return serviceType == 200 || serviceType == 201 || serviceType == 203 || serviceType == 204;
}

QString KPLImagesUploadServiceItem::keychainAccount() const
{
    if (keepsSecretInRecord(m_serviceType)) {
        return m_extData.value(QLatin1String(kKeychainAccountKey)).toString();
    }
    if (m_serviceType == 200 || m_serviceType == 201) {
        return m_serviceValue;
    }
    return QString();
}

QString KPLImagesUploadServiceItem::recordSecret() const
{
    if (keepsSecretInServiceValue(m_serviceType)) {
        return m_serviceValue;
    }
    if (m_serviceType != KPLImagesUploadServiceTypeCustom || (m_headerData.isEmpty() && m_formData.isEmpty())) {
        return QString();
    }
    const QJsonObject fields{{kHeaderKey, jsonPairs(m_headerData)}, {kFormKey, jsonPairs(m_formData)}};
    return QString::fromUtf8(QJsonDocument(fields).toJson(QJsonDocument::Compact));
}

bool KPLImagesUploadServiceItem::isRecordSecretBlank() const
{
    if (keepsSecretInServiceValue(m_serviceType)) {
        return m_serviceValue.isEmpty();
    }
    return !anyValue(m_headerData) && !anyValue(m_formData);
}

void KPLImagesUploadServiceItem::takeRecordSecret(const QString &secret)
{
    if (keepsSecretInServiceValue(m_serviceType)) {
        m_serviceValue = secret;
    } else if (m_serviceType == KPLImagesUploadServiceTypeCustom) {
        const QJsonObject fields = QJsonDocument::fromJson(secret.toUtf8()).object();
        fillValues(m_headerData, fields.value(kHeaderKey).toArray());
        fillValues(m_formData, fields.value(kFormKey).toArray());
    }
    m_storedSecret = secret;
}

std::shared_ptr<KPLImagesUploadServiceItem> KPLImagesUploadServiceItem::copy() const
{
    auto item = std::make_shared<KPLImagesUploadServiceItem>();
    for (const QString &key : mutableKeys()) {
        item->setValueForKey(key, valueForKey(key));
    }
    item->m_storedSecret = m_storedSecret;
    return item;
}

QVariantMap KPLImagesUploadServiceItem::archiveMap(bool withSecrets) const
{
    QVariantMap map;
    map.insert(QLatin1String(KPLServiceListFile::kClassKey), QLatin1String(kClassName));
    const bool fieldsAreSecret = !withSecrets && m_serviceType == KPLImagesUploadServiceTypeCustom;
    for (const QString &key : mutableKeys()) {
        QVariant value = valueForKey(key);
        if (key == QLatin1String("serviceValue") && !withSecrets && keepsSecretInServiceValue(m_serviceType)) {
            value = QVariant();
        } else if (fieldsAreSecret && (key == QLatin1String("headerData") || key == QLatin1String("formData"))) {
            Pairs names = key == QLatin1String("headerData") ? m_headerData : m_formData;
            for (auto &pair : names) {
                pair.second = QStringLiteral("");
            }
            value = pairsValue(names);
        } else if (key == QLatin1String("extData") && value.isValid()) {
            QVariantMap ext = value.toMap();
            ext.remove(QLatin1String(kSavedSecretKey));
            value = ext.isEmpty() ? QVariant() : QVariant(ext);
        }
        map.insert(key, value);
    }
    return map;
}

std::shared_ptr<KPLImagesUploadServiceItem> KPLImagesUploadServiceItem::fromArchiveMap(const QVariantMap &map)
{
    auto item = std::make_shared<KPLImagesUploadServiceItem>();
    for (const QString &key : mutableKeys()) {
        item->setValueForKey(key, map.value(key));
    }
    item->m_extData.remove(QLatin1String(kSavedSecretKey));
    return item;
}
