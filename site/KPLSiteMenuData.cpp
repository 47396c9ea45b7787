#include "site/KPLSiteMenuData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace KPLSiteMenuData {

QList<QVariantMap> itemsFromText(const QString &text)
{
    QList<QVariantMap> items;
    if (text.isEmpty()) {
        return items;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isArray()) {
        return items;
    }
    for (const QJsonValue &value : doc.array()) {
        if (value.isObject()) {
            items.append(value.toObject().toVariantMap());
        }
    }
    return items;
}

QString textFromItems(const QList<QVariantMap> &items)
{
    if (items.isEmpty()) {
        return QStringLiteral("");
    }
    QJsonArray array;
    for (const QVariantMap &item : items) {
        array.append(QJsonObject::fromVariantMap(item));
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool targetOpensNewWindow(const QVariant &target)
{
    switch (target.typeId()) {
    case QMetaType::Bool:
        return target.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return target.toDouble() != 0;
    default:
        return false;
    }
}

QList<QVariantMap> defaultItems()
{
    auto item = [](const QString &name, const QString &url) {
        return QVariantMap{{QStringLiteral("name"), name},
                           {QStringLiteral("url"), url},
                           {QStringLiteral("className"), QStringLiteral("")},
                           {QStringLiteral("target"), QStringLiteral("_self")}};
    };
    return {item(QStringLiteral("Home"), QStringLiteral("index.html")),
            item(QStringLiteral("Archives"), QStringLiteral("archives.html"))};
}

QList<QVariantMap> movedItems(const QList<QVariantMap> &items, const QList<int> &rows, int proposedRow)
{
    QList<int> dragged;
    for (int row : rows) {
        if (row >= 0 && row < items.size() && !dragged.contains(row)) {
            dragged.append(row);
        }
    }
    std::sort(dragged.begin(), dragged.end());
    if (dragged.isEmpty()) {
        return items;
    }
    int target = proposedRow;
    for (int row : dragged) {
        if (row < proposedRow) {
            --target;
        }
    }
    QList<QVariantMap> moving;
    QList<QVariantMap> rest;
    for (int i = 0; i < items.size(); ++i) {
        (dragged.contains(i) ? moving : rest).append(items[i]);
    }
    target = std::clamp(target, 0, int(rest.size()));
    for (const QVariantMap &item : moving) {
        rest.insert(target++, item);
    }
    return rest;
}

} // namespace KPLSiteMenuData
