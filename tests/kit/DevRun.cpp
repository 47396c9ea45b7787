#include "tests/kit/DevRun.h"

#include "app/AppOwners.h"
#include "app/StorageLocations.h"
#include "core/net/ServiceConfiguration.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <cstdio>
#include <limits>

bool DevRun::take(QStringList &args, QString *error)
{
    for (qsizetype i = 0; i < args.size();) {
        const QString option = args.at(i);
        QString *target = option == QLatin1String("--data-dir")         ? &dataDir
                          : option == QLatin1String("--library")        ? &library
                          : option == QLatin1String("--service-config") ? &serviceConfig
                                                                        : nullptr;
        if (!target) {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            *error = QStringLiteral("%1 needs a value").arg(option);
            return false;
        }
        *target = QFileInfo(args.at(i + 1)).absoluteFilePath();
        args.remove(i, 2);
    }
    if (!library.isEmpty() && !QFileInfo(library).isDir()) {
        *error = QStringLiteral("%1 is not a folder").arg(library);
        return false;
    }
    return true;
}

bool DevRun::apply(QString *error) const
{
    if (!serviceConfig.isEmpty() && !ServiceConfiguration::shared().overrideWithFile(serviceConfig, error)) {
        return false;
    }
    return true;
}

QString DevRun::accountsDir(AppDelegate &delegate) const
{
    if (!dataDir.isEmpty()) {
        return dataDir;
    }
    return AppOwners::of(&delegate).storage->applicationSupportURL().toLocalFile();
}

namespace {

int &offscreenArgumentCount()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int count = 1;
    return count;
}

char **programNameOnly()
{
    static char name[] = "vorn-dev";
    static char *argv[] = {name, nullptr};
    return argv;
}

} // namespace

DevApplication::DevApplication() : QApplication(offscreenArgumentCount(), programNameOnly()) {}

namespace DevJSON {

void printLine(const QJsonObject &object)
{
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QJsonValue fromVariant(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return QJsonValue::Null;
    case QMetaType::QByteArray:
        return QJsonObject{{QStringLiteral("$base64"), QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{QStringLiteral("$dateTime"), value.toDateTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"))}};
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            object.insert(it.key(), fromVariant(it.value()));
        }
        return object;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QJsonArray array;
        for (const QVariant &item : value.toList()) {
            array.append(fromVariant(item));
        }
        return array;
    }
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
        return QJsonValue(value.toLongLong());
    default:
        return QJsonValue::fromVariant(value);
    }
}

bool toVariant(const QJsonValue &value, QVariant *out, QString *error)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        *out = QVariant();
        return true;
    case QJsonValue::Bool:
        *out = value.toBool();
        return true;
    case QJsonValue::Double: {
        const qint64 integer = value.toInteger(std::numeric_limits<qint64>::min());
        if (integer != std::numeric_limits<qint64>::min()) {
            *out = integer;
        } else {
            *out = value.toDouble();
        }
        return true;
    }
    case QJsonValue::String:
        *out = value.toString();
        return true;
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue &item : value.toArray()) {
            QVariant converted;
            if (!toVariant(item, &converted, error)) {
                return false;
            }
            list.append(converted);
        }
        *out = list;
        return true;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.contains(QStringLiteral("$base64"))) {
            const auto bytes = QByteArray::fromBase64Encoding(object.value(QStringLiteral("$base64")).toString().toLatin1(),
                                                              QByteArray::AbortOnBase64DecodingErrors);
            if (object.size() != 1 || !bytes) {
                *error = QStringLiteral("{\"$base64\": ...} needs Base64 text and nothing else");
                return false;
            }
            *out = *bytes;
            return true;
        }
        if (object.contains(QStringLiteral("$dateTime"))) {
            const QString text = object.value(QStringLiteral("$dateTime")).toString();
            QDateTime date = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd'T'HH:mm:ss"));
            if (!date.isValid()) {
                date = QDateTime::fromString(text, QStringLiteral("yyyyMMdd'T'HH:mm:ss"));
            }
            if (object.size() != 1 || !date.isValid()) {
                *error = QStringLiteral("{\"$dateTime\": ...} needs \"yyyy-MM-ddTHH:mm:ss\" and nothing else");
                return false;
            }
            *out = date;
            return true;
        }
        QVariantMap map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            QVariant converted;
            if (!toVariant(it.value(), &converted, error)) {
                return false;
            }
            map.insert(it.key(), converted);
        }
        *out = map;
        return true;
    }
    }
    return false;
}

} // namespace DevJSON
