#include "site/KPLLibraryExtensionItem.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace {

const QString kTitle = QStringLiteral("title");
const QString kVariableName = QStringLiteral("variableName");
const QString kInputFieldHeight = QStringLiteral("inputFieldHeight");
const QString kExampleText = QStringLiteral("exampleText");
const QString kExtData = QStringLiteral("extData");
const QString kIsThemeExtension = QStringLiteral("isThemeExtension");

} // namespace

KPLLibraryExtensionItemPtr KPLLibraryExtensionItem::initWithTitle(const QString &title, const QString &variableName)
{
    auto item = std::make_shared<KPLLibraryExtensionItem>();
    item->m_title = title.isNull() ? QStringLiteral("") : title;
    item->m_variableName = variableName.isNull() ? QStringLiteral("") : variableName;
    item->m_inputFieldHeight = kMinimumInputFieldHeight;
    item->m_exampleText = QStringLiteral("");
    return item;
}

qint64 KPLLibraryExtensionItem::inputFieldHeight()
{
    if (m_inputFieldHeight < kMinimumInputFieldHeight) {
        m_inputFieldHeight = kMinimumInputFieldHeight;
    }
    return m_inputFieldHeight;
}

QStringList KPLLibraryExtensionItem::mutableKeys()
{
    return {kTitle, kVariableName, kInputFieldHeight, kExampleText, kExtData};
}

QVariant KPLLibraryExtensionItem::valueForKey(const QString &key)
{
    if (key == kTitle) {
        return m_title.isNull() ? QVariant() : QVariant(m_title);
    }
    if (key == kVariableName) {
        return m_variableName.isNull() ? QVariant() : QVariant(m_variableName);
    }
    if (key == kInputFieldHeight) {
        return QVariant(inputFieldHeight());
    }
    if (key == kExampleText) {
        return m_exampleText.isNull() ? QVariant() : QVariant(m_exampleText);
    }
    if (key == kExtData) {
        return m_extData ? QVariant(m_extData->toVariantMap()) : QVariant();
    }
    return QVariant();
}

void KPLLibraryExtensionItem::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == kTitle) {
        m_title = value.isValid() ? value.toString() : QString();
    } else if (key == kVariableName) {
        m_variableName = value.isValid() ? value.toString() : QString();
    } else if (key == kInputFieldHeight) {
        m_inputFieldHeight = value.toLongLong();
    } else if (key == kExampleText) {
        m_exampleText = value.isValid() ? value.toString() : QString();
    } else if (key == kExtData) {
        if (value.isValid()) {
            m_extData = QJsonObject::fromVariantMap(value.toMap());
        } else {
            m_extData.reset();
        }
    }
}

KPLLibraryExtensionItemPtr KPLLibraryExtensionItem::copy()
{
    auto item = std::make_shared<KPLLibraryExtensionItem>();
    for (const QString &key : mutableKeys()) {
        item->setValueForKey(key, valueForKey(key));
    }
    return item;
}

QVariantMap KPLLibraryExtensionItem::encodeWithCoder()
{
    QVariantMap coder;
    for (const QString &key : mutableKeys()) {
        const QVariant value = valueForKey(key);
        if (value.isValid()) {
            coder.insert(key, value);
        }
    }
    return coder;
}

KPLLibraryExtensionItemPtr KPLLibraryExtensionItem::initWithCoder(const QVariantMap &coder)
{
    auto item = std::make_shared<KPLLibraryExtensionItem>();
    for (const QString &key : mutableKeys()) {
        item->setValueForKey(key, coder.value(key));
    }
    return item;
}

QJsonObject KPLLibraryExtensionItem::toJsonObject()
{
    QJsonObject object;
    if (!m_title.isNull()) {
        object.insert(kTitle, m_title);
    }
    if (!m_variableName.isNull()) {
        object.insert(kVariableName, m_variableName);
    }
    object.insert(kInputFieldHeight, inputFieldHeight());
    if (!m_exampleText.isNull()) {
        object.insert(kExampleText, m_exampleText);
    }
    if (m_extData) {
        object.insert(kExtData, *m_extData);
    }
    object.insert(kIsThemeExtension, m_isThemeExtension);
    return object;
}

KPLLibraryExtensionItemPtr KPLLibraryExtensionItem::fromJsonObject(const QJsonObject &object)
{
    auto item = std::make_shared<KPLLibraryExtensionItem>();
    const auto text = [&](const QString &key, QString &into) {
        const QJsonValue value = object.value(key);
        if (value.isString()) {
            into = value.toString();
        }
    };
    text(kTitle, item->m_title);
    text(kVariableName, item->m_variableName);
    text(kExampleText, item->m_exampleText);
    const QJsonValue height = object.value(kInputFieldHeight);
    if (height.isDouble()) {
        const double h = height.toDouble();
        // Anything out of range reads as the least height.
        item->m_inputFieldHeight = (h >= 0 && h < 1e15) ? qint64(h) : 0;
    }
    const QJsonValue extData = object.value(kExtData);
    if (extData.isObject()) {
        item->m_extData = extData.toObject();
    }
    const QJsonValue theme = object.value(kIsThemeExtension);
    if (theme.isBool()) {
        item->m_isThemeExtension = theme.toBool();
    } else if (theme.isDouble()) {
        item->m_isThemeExtension = theme.toDouble() != 0;
    }
    return item;
}

QByteArray KPLLibraryExtensionItem::definitionJson(const QList<KPLLibraryExtensionItemPtr> &items)
{
    QJsonArray array;
    for (const KPLLibraryExtensionItemPtr &item : items) {
        if (item) {
            array.append(item->toJsonObject());
        }
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::optional<QList<KPLLibraryExtensionItemPtr>> KPLLibraryExtensionItem::itemsFromDefinitionJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    QList<KPLLibraryExtensionItemPtr> items;
    for (const QJsonValue &value : document.array()) {
        if (value.isObject()) {
            items.append(fromJsonObject(value.toObject()));
        }
    }
    return items;
}
