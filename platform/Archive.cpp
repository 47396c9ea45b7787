#include "platform/Archive.h"
#include "platform/SaveFileWriter.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QUrl>

namespace {

const char *magicFor(Archive::Kind kind)
{
    switch (kind) {
    case Archive::Kind::Keyed:
        return "VNKA";
    case Archive::Kind::Plain:
        return "VNPA";
    case Archive::Kind::PropertyList:
        return "VNPL";
    }
    return "";
}

const char *nameFor(Archive::Kind kind)
{
    switch (kind) {
    case Archive::Kind::Keyed:
        return "keyed archive";
    case Archive::Kind::Plain:
        return "plain archive";
    case Archive::Kind::PropertyList:
        return "property list";
    }
    return "";
}

void setError(QString *error, const QString &message)
{
    if (error) {
        *error = message;
    }
}

// Deep enough for any record we write; guards the converters against hostile nesting.
constexpr int maxDepth = 256;

std::optional<QCborValue> toCbor(const QVariant &v, int depth, QString *error)
{
    if (depth > maxDepth) {
        setError(error, QStringLiteral("value nested too deeply"));
        return std::nullopt;
    }
    if (!v.isValid()) {
        return QCborValue(nullptr);
    }
    switch (v.typeId()) {
    case QMetaType::Nullptr:
        return QCborValue(nullptr);
    case QMetaType::Bool:
        return QCborValue(v.toBool());
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return QCborValue(v.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(std::numeric_limits<qint64>::max())) {
            setError(error, QStringLiteral("unsigned integer %1 does not fit a signed 64-bit integer").arg(u));
            return std::nullopt;
        }
        return QCborValue(qint64(u));
    }
    case QMetaType::Double:
    case QMetaType::Float:
        return QCborValue(v.toDouble());
    case QMetaType::QString:
        return QCborValue(v.toString());
    case QMetaType::QByteArray:
        return QCborValue(v.toByteArray());
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) {
            setError(error, QStringLiteral("invalid date"));
            return std::nullopt;
        }
        return QCborValue(dt);
    }
    case QMetaType::QUrl:
        return QCborValue(v.toUrl());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QCborArray array;
        for (const QVariant &item : v.toList()) {
            auto c = toCbor(item, depth + 1, error);
            if (!c) {
                return std::nullopt;
            }
            array.append(*c);
        }
        return QCborValue(array);
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        QCborMap map;
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            auto c = toCbor(it.value(), depth + 1, error);
            if (!c) {
                return std::nullopt;
            }
            map.insert(it.key(), *c);
        }
        return QCborValue(map);
    }
    default:
        setError(error, QStringLiteral("values of type %1 cannot be archived").arg(QString::fromLatin1(v.typeName())));
        return std::nullopt;
    }
}

std::optional<QVariant> fromCbor(const QCborValue &c, int depth, QString *error)
{
    if (depth > maxDepth) {
        setError(error, QStringLiteral("value nested too deeply"));
        return std::nullopt;
    }
    switch (c.type()) {
    case QCborValue::Null:
        return QVariant();
    case QCborValue::False:
        return QVariant(false);
    case QCborValue::True:
        return QVariant(true);
    case QCborValue::Integer:
        return QVariant(qint64(c.toInteger()));
    case QCborValue::Double:
        return QVariant(c.toDouble());
    case QCborValue::String:
        return QVariant(c.toString());
    case QCborValue::ByteArray:
        return QVariant(c.toByteArray());
    case QCborValue::DateTime: {
        const QDateTime dt = c.toDateTime();
        if (!dt.isValid()) {
            setError(error, QStringLiteral("invalid date"));
            return std::nullopt;
        }
        return QVariant(dt);
    }
    case QCborValue::Url:
        return QVariant(c.toUrl());
    case QCborValue::Array: {
        QVariantList list;
        const QCborArray array = c.toArray();
        list.reserve(array.size());
        for (const QCborValue &item : array) {
            auto v = fromCbor(item, depth + 1, error);
            if (!v) {
                return std::nullopt;
            }
            list.append(*v);
        }
        return QVariant(list);
    }
    case QCborValue::Map: {
        QVariantMap map;
        const QCborMap m = c.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            if (!it.key().isString()) {
                setError(error, QStringLiteral("map key is not a string"));
                return std::nullopt;
            }
            auto v = fromCbor(it.value(), depth + 1, error);
            if (!v) {
                return std::nullopt;
            }
            map.insert(it.key().toString(), *v);
        }
        return QVariant(map);
    }
    default:
        setError(error, QStringLiteral("unsupported value in archive"));
        return std::nullopt;
    }
}

} // namespace

QByteArray Archive::encode(Kind kind, const QVariant &payload, QString *error)
{
    auto c = toCbor(payload, 0, error);
    if (!c) {
        return {};
    }
    QByteArray bytes(magicFor(kind), 4);
    bytes.append(char(formatVersion));
    bytes.append(c->toCbor());
    return bytes;
}

std::optional<Archive::Kind> Archive::kindOf(const QByteArray &bytes)
{
    for (Kind k : {Kind::Keyed, Kind::Plain, Kind::PropertyList}) {
        if (bytes.startsWith(magicFor(k))) {
            return k;
        }
    }
    return std::nullopt;
}

std::optional<QVariant> Archive::decode(Kind kind, const QByteArray &bytes, QString *error)
{
    const QString what = QString::fromLatin1(nameFor(kind));
    if (bytes.size() < headerSize || !bytes.startsWith(magicFor(kind))) {
        setError(error, QStringLiteral("not a %1").arg(what));
        return std::nullopt;
    }
    const int version = quint8(bytes.at(4));
    if (version != formatVersion) {
        setError(error, QStringLiteral("%1 of unknown version %2").arg(what).arg(version));
        return std::nullopt;
    }
    QCborParserError parseError;
    const QByteArray body = bytes.mid(headerSize);
    const QCborValue value = QCborValue::fromCbor(body, &parseError);
    if (parseError.error != QCborError::NoError) {
        setError(error, QStringLiteral("damaged %1: %2").arg(what, parseError.errorString()));
        return std::nullopt;
    }
    if (parseError.offset != body.size()) {
        setError(error, QStringLiteral("damaged %1: trailing bytes").arg(what));
        return std::nullopt;
    }
    QString convError;
    auto v = fromCbor(value, 0, &convError);
    if (!v) {
        setError(error, QStringLiteral("damaged %1: %2").arg(what, convError));
        return std::nullopt;
    }
    return v;
}

QByteArray Archive::keyedDataWithRootObject(const QVariant &root, QString *error)
{
    return keyedData(QVariantMap{{QStringLiteral("root"), root}}, error);
}

QByteArray Archive::keyedData(const QVariantMap &topLevel, QString *error)
{
    return encode(Kind::Keyed, topLevel, error);
}

QByteArray Archive::plainDataWithRootObject(const QVariant &root, QString *error)
{
    return encode(Kind::Plain, QVariantList{root}, error);
}

QByteArray Archive::propertyListData(const QVariant &value, QString *error)
{
    return encode(Kind::PropertyList, value, error);
}

std::optional<QVariantMap> Archive::keyedTopLevel(const QByteArray &bytes, QString *error)
{
    auto v = decode(Kind::Keyed, bytes, error);
    if (!v) {
        return std::nullopt;
    }
    if (v->typeId() != QMetaType::QVariantMap) {
        setError(error, QStringLiteral("damaged keyed archive: no map of keys"));
        return std::nullopt;
    }
    return v->toMap();
}

std::optional<QVariant> Archive::keyedRootObject(const QByteArray &bytes, QString *error)
{
    auto top = keyedTopLevel(bytes, error);
    if (!top) {
        return std::nullopt;
    }
    if (!top->contains(QStringLiteral("root"))) {
        setError(error, QStringLiteral("keyed archive has no root object"));
        return std::nullopt;
    }
    return top->value(QStringLiteral("root"));
}

std::optional<QVariantList> Archive::plainObjects(const QByteArray &bytes, QString *error)
{
    auto v = decode(Kind::Plain, bytes, error);
    if (!v) {
        return std::nullopt;
    }
    if (v->typeId() != QMetaType::QVariantList) {
        setError(error, QStringLiteral("damaged plain archive: no list of objects"));
        return std::nullopt;
    }
    return v->toList();
}

std::optional<QVariant> Archive::plainRootObject(const QByteArray &bytes, QString *error)
{
    auto objects = plainObjects(bytes, error);
    if (!objects) {
        return std::nullopt;
    }
    if (objects->isEmpty()) {
        setError(error, QStringLiteral("plain archive holds no object"));
        return std::nullopt;
    }
    return objects->first();
}

std::optional<QVariant> Archive::propertyList(const QByteArray &bytes, QString *error)
{
    return decode(Kind::PropertyList, bytes, error);
}

namespace {

bool writeArchiveFile(const QString &path, const QByteArray &archive, QString *error,
                      QFileDevice::Permissions permissions, bool ownFile)
{
    if (archive.size() < Archive::headerSize || !Archive::kindOf(archive)) {
        setError(error, QStringLiteral("nothing to write to %1").arg(path));
        return false;
    }
    QString reason;
    const bool written = ownFile ? SaveFileWriter::writeOwnFile(path, archive, &reason, permissions)
                                 : SaveFileWriter::write(path, archive, &reason, permissions);
    if (!written) {
        setError(error, QStringLiteral("cannot write %1: %2").arg(path, reason));
        return false;
    }
    return true;
}

} // namespace

bool Archive::writeFile(const QString &path, const QByteArray &archive, QString *error,
                        QFileDevice::Permissions permissions)
{
    return writeArchiveFile(path, archive, error, permissions, false);
}

bool Archive::writeOwnFile(const QString &path, const QByteArray &archive, QString *error,
                           QFileDevice::Permissions permissions)
{
    return writeArchiveFile(path, archive, error, permissions, true);
}

std::optional<QByteArray> Archive::readFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return file.readAll();
}
