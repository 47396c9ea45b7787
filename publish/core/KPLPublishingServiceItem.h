#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// The services a publishing account can be of.
enum KPLPublishingServiceType : quint64 {
    KPLPublishingServiceTypeWordPress = 10,     // self-hosted WordPress, XML-RPC
    KPLPublishingServiceTypeWordPressCOM = 11,  // WordPress.com REST
    KPLPublishingServiceTypeMetaWeblog = 12,    // any MetaWeblog blog, XML-RPC
    KPLPublishingServiceTypeTumblrLegacy = 13,  // an earlier Tumblr sign-in: kept and shown only
    KPLPublishingServiceTypeScriptogram = 14,   // Scriptogr.am: kept and shown only
    KPLPublishingServiceTypeEvernote = 15,
    KPLPublishingServiceTypeEvernoteChina = 16,
    KPLPublishingServiceTypeBlogger = 17,
    KPLPublishingServiceTypeMedium = 18,
    KPLPublishingServiceTypeWizNote = 19,       // by mail
    KPLPublishingServiceTypeTumblr = 20,        // OAuth 1.0a
};

// One blog or note-service account. What the fields hold depends on the service (each service's
// account code fills them); the record keeps, copies and archives them.
//
// The account's secret (password, token) is in the keyring under the service
// "VornPublishingService" and the account name `serviceValue`, a UUID made when the account was
// created. `exString2` carries a secret inside the account export file only: no list file ever
// holds it.
class KPLPublishingServiceItem
{
public:
    static constexpr const char *kClassName = "KPLPublishingServiceItem";

    KPLPublishingServiceItem() = default;

    // The stored properties, in the order they are archived and copied.
    static const QStringList &mutableKeys();

    quint64 serviceType() const { return m_serviceType; }
    void setServiceType(quint64 v) { m_serviceType = v; }
    qint64 blogId() const { return m_blogId; }
    void setBlogId(qint64 v) { m_blogId = v; }
    QString serviceKey() const { return m_serviceKey; }
    void setServiceKey(const QString &v) { m_serviceKey = v; }
    QString serviceValue() const { return m_serviceValue; }
    void setServiceValue(const QString &v) { m_serviceValue = v; }
    QString name() const { return m_name; }
    void setName(const QString &v) { m_name = v; }
    QString url() const { return m_url; }
    void setUrl(const QString &v) { m_url = v; }
    QString xmlrpc() const { return m_xmlrpc; }
    void setXmlrpc(const QString &v) { m_xmlrpc = v; }
    qint64 exNum1() const { return m_exNum1; }
    void setExNum1(qint64 v) { m_exNum1 = v; }
    qint64 exNum2() const { return m_exNum2; }
    void setExNum2(qint64 v) { m_exNum2 = v; }
    double exFloat1() const { return m_exFloat1; }
    void setExFloat1(double v) { m_exFloat1 = v; }
    double exFloat2() const { return m_exFloat2; }
    void setExFloat2(double v) { m_exFloat2 = v; }
    QString exString1() const { return m_exString1; }
    void setExString1(const QString &v) { m_exString1 = v; }
    QString exString2() const { return m_exString2; }
    void setExString2(const QString &v) { m_exString2 = v; }

    // A property by its name (numbers as qint64 or double, empty strings as null).
    QVariant valueForKey(const QString &key) const;
    // Sets a property from an archived value; false (and nothing changes) when the value has the
    // wrong type for it or the key is unknown. An invalid QVariant empties it.
    bool setValueForKey(const QString &key, const QVariant &value);

    // The service's icon, made on first use and kept; null for codes outside 10 to 20.
    QImage displayImage() const;
    // The name of the icon resource of a code; empty for codes without one.
    static QString displayImageName(quint64 serviceType);

    // Whether accounts of the code keep a secret in the keyring (10, 11, 12, 17, 18, 20).
    static bool hasSecret(quint64 serviceType);

    // A new record with the same values.
    std::shared_ptr<KPLPublishingServiceItem> copy() const;

    // The record as one map of the list file ("$class" and every key but exString2).
    QVariantMap archiveMap() const;
    // A record from such a map; values of the wrong type stay empty, exString2 is never read.
    static std::shared_ptr<KPLPublishingServiceItem> fromArchiveMap(const QVariantMap &map);

private:
    quint64 m_serviceType = 0;
    qint64 m_blogId = 0;
    QString m_serviceKey;
    QString m_serviceValue;
    QString m_name;
    QString m_url;
    QString m_xmlrpc;
    qint64 m_exNum1 = 0;
    qint64 m_exNum2 = 0;
    double m_exFloat1 = 0;
    double m_exFloat2 = 0;
    QString m_exString1;
    QString m_exString2;

    mutable QImage m_displayImage;
    mutable bool m_displayImageMade = false;
};

using KPLPublishingServiceItemPtr = std::shared_ptr<KPLPublishingServiceItem>;
// Account dialogs hand a new account on in their notification's user info ("serviceItem").
Q_DECLARE_METATYPE(KPLPublishingServiceItemPtr)
