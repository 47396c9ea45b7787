#include "upload/core/KPLServiceListFile.h"

#include "platform/Archive.h"

#include <QFile>
#include <QFileInfo>

KPLServiceListFile::ReadResult KPLServiceListFile::read(const QString &path, const QString &className)
{
    ReadResult result;
    if (!QFileInfo::exists(path)) {
        return result;
    }
    result.state = State::Unreadable;
    const std::optional<QByteArray> bytes = Archive::readFile(path, &result.error);
    if (!bytes) {
        return result;
    }
    if (Archive::kindOf(*bytes) != Archive::Kind::Keyed) {
        result.error = QStringLiteral("%1 is not a keyed archive").arg(path);
        return result;
    }
    const std::optional<QVariant> root = Archive::keyedRootObject(*bytes, &result.error);
    if (!root) {
        return result;
    }
    if (root->metaType().id() != QMetaType::QVariantList) {
        result.error = QStringLiteral("%1 holds no list").arg(path);
        return result;
    }
    result.state = State::Read;
    result.error.clear();
    for (const QVariant &element : root->toList()) {
        if (element.metaType().id() != QMetaType::QVariantMap) {
            continue;
        }
        const QVariantMap map = element.toMap();
        if (map.value(QLatin1String(kClassKey)).toString() != className) {
            continue;
        }
        result.records.append(map);
    }
    return result;
}

bool KPLServiceListFile::write(const QString &path, const QList<QVariantMap> &records, QString *error)
{
    QVariantList list;
    list.reserve(records.size());
    for (const QVariantMap &record : records) {
        list.append(record);
    }
    const QByteArray archive = Archive::keyedDataWithRootObject(list, error);
    if (archive.isEmpty()) {
        return false;
    }
    return Archive::writeFile(path, archive, error, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString KPLServiceListFile::setAside(const QString &path)
{
    QString target = path + QStringLiteral(".unreadable");
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n) {
        target = path + QStringLiteral(".unreadable-%1").arg(n);
    }
    return QFile::rename(path, target) ? target : QString();
}

std::optional<qint64> KPLServiceListFile::integerValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toLongLong();
    default:
        return std::nullopt;
    }
}

std::optional<double> KPLServiceListFile::numberValue(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::Double || value.metaType().id() == QMetaType::Float) {
        return value.toDouble();
    }
    if (const auto integer = integerValue(value)) {
        return double(*integer);
    }
    return std::nullopt;
}

std::optional<QString> KPLServiceListFile::stringValue(const QVariant &value)
{
    if (!value.isValid()) {
        return QString();
    }
    if (value.metaType().id() == QMetaType::QString) {
        return value.toString();
    }
    return std::nullopt;
}
