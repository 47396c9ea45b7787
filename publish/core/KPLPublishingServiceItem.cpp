#include "publish/core/KPLPublishingServiceItem.h"

#include "core/ImageExt.h"
#include "upload/core/KPLServiceListFile.h"

namespace {

QVariant stringOrNull(const QString &s)
{
    return s.isNull() ? QVariant() : QVariant(s);
}

} // namespace

const QStringList &KPLPublishingServiceItem::mutableKeys()
{
    static const QStringList keys{
        QStringLiteral("serviceType"), QStringLiteral("blogId"),   QStringLiteral("serviceKey"),
        QStringLiteral("serviceValue"), QStringLiteral("name"),    QStringLiteral("url"),
        QStringLiteral("xmlrpc"),      QStringLiteral("exNum1"),   QStringLiteral("exNum2"),
        QStringLiteral("exFloat1"),    QStringLiteral("exFloat2"), QStringLiteral("exString1"),
        QStringLiteral("exString2"),
    };
    return keys;
}

QVariant KPLPublishingServiceItem::valueForKey(const QString &key) const
{
    if (key == QLatin1String("serviceType")) {
        return QVariant(qint64(m_serviceType));
    }
    if (key == QLatin1String("blogId")) {
        return QVariant(m_blogId);
    }
    if (key == QLatin1String("exNum1")) {
        return QVariant(m_exNum1);
    }
    if (key == QLatin1String("exNum2")) {
        return QVariant(m_exNum2);
    }
    if (key == QLatin1String("exFloat1")) {
        return QVariant(m_exFloat1);
    }
    if (key == QLatin1String("exFloat2")) {
        return QVariant(m_exFloat2);
    }
    const QString *text = key == QLatin1String("serviceKey")     ? &m_serviceKey
                          : key == QLatin1String("serviceValue") ? &m_serviceValue
                          : key == QLatin1String("name")         ? &m_name
                          : key == QLatin1String("url")          ? &m_url
                          : key == QLatin1String("xmlrpc")       ? &m_xmlrpc
                          : key == QLatin1String("exString1")    ? &m_exString1
                          : key == QLatin1String("exString2")    ? &m_exString2
                                                                 : nullptr;
    return text ? stringOrNull(*text) : QVariant();
}

bool KPLPublishingServiceItem::setValueForKey(const QString &key, const QVariant &value)
{
    qint64 *integer = key == QLatin1String("blogId")   ? &m_blogId
                      : key == QLatin1String("exNum1") ? &m_exNum1
                      : key == QLatin1String("exNum2") ? &m_exNum2
                                                       : nullptr;
    if (integer || key == QLatin1String("serviceType")) {
        const auto n = value.isValid() ? KPLServiceListFile::integerValue(value) : std::optional<qint64>(0);
        if (!n) {
            return false;
        }
        if (integer) {
            *integer = *n;
        } else {
            m_serviceType = quint64(*n);
        }
        return true;
    }
    if (key == QLatin1String("exFloat1") || key == QLatin1String("exFloat2")) {
        const auto d = value.isValid() ? KPLServiceListFile::numberValue(value) : std::optional<double>(0);
        if (!d) {
            return false;
        }
        (key == QLatin1String("exFloat1") ? m_exFloat1 : m_exFloat2) = *d;
        return true;
    }
    QString *text = key == QLatin1String("serviceKey")     ? &m_serviceKey
                    : key == QLatin1String("serviceValue") ? &m_serviceValue
                    : key == QLatin1String("name")         ? &m_name
                    : key == QLatin1String("url")          ? &m_url
                    : key == QLatin1String("xmlrpc")       ? &m_xmlrpc
                    : key == QLatin1String("exString1")    ? &m_exString1
                    : key == QLatin1String("exString2")    ? &m_exString2
                                                           : nullptr;
    if (!text) {
        return false;
    }
    const auto s = KPLServiceListFile::stringValue(value);
    if (!s) {
        return false;
    }
    *text = *s;
    return true;
}

QString KPLPublishingServiceItem::displayImageName(quint64 serviceType)
{
    switch (serviceType) {
    case 10: return QStringLiteral("wordpress-org-64");
    case 11: return QStringLiteral("wordpress-64");
    case 12: return QStringLiteral("metaweblogAPI-64");
    case 13:
    case 20: return QStringLiteral("tumblr-64");
    case 14: return QStringLiteral("scriptogr-64");
    case 15:
    case 16: return QStringLiteral("evernote-64");
    case 17: return QStringLiteral("blogger-64");
    case 18: return QStringLiteral("medium-64");
    case 19: return QStringLiteral("wiznote-64");
    default: return QString();
    }
}

QImage KPLPublishingServiceItem::displayImage() const
{
    if (!m_displayImageMade) {
        const QString name = displayImageName(m_serviceType);
        m_displayImage = name.isEmpty() ? QImage() : ImageExt::imageNamed(name);
        m_displayImageMade = true;
    }
    return m_displayImage;
}

bool KPLPublishingServiceItem::hasSecret(quint64 serviceType)
{
    switch (serviceType) {
    case 10:
    case 11:
    case 12:
    case 17:
    case 18:
    case 20:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<KPLPublishingServiceItem> KPLPublishingServiceItem::copy() const
{
    auto item = std::make_shared<KPLPublishingServiceItem>();
    for (const QString &key : mutableKeys()) {
        item->setValueForKey(key, valueForKey(key));
    }
    return item;
}

QVariantMap KPLPublishingServiceItem::archiveMap() const
{
    QVariantMap map;
    map.insert(QLatin1String(KPLServiceListFile::kClassKey), QLatin1String(kClassName));
    for (const QString &key : mutableKeys()) {
        if (key != QLatin1String("exString2")) {
            map.insert(key, valueForKey(key));
        }
    }
    return map;
}

std::shared_ptr<KPLPublishingServiceItem> KPLPublishingServiceItem::fromArchiveMap(const QVariantMap &map)
{
    auto item = std::make_shared<KPLPublishingServiceItem>();
    for (const QString &key : mutableKeys()) {
        if (key != QLatin1String("exString2")) {
            item->setValueForKey(key, map.value(key));
        }
    }
    return item;
}
