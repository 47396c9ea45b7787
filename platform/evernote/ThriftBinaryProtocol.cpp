#include "platform/evernote/ThriftBinaryProtocol.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr quint32 kVersion1 = 0x80010000u;
constexpr quint32 kVersionMask = 0xffff0000u;

} // namespace

ThriftBinaryProtocol::ThriftBinaryProtocol(const QByteArray &bytes) : m_bytes(bytes)
{
    if (bytes.size() > kMaximumMessageSize) {
        fail(QStringLiteral("the message is larger than %1 bytes").arg(kMaximumMessageSize));
    }
}

// ---- Writing ----

void ThriftBinaryProtocol::writeMessageBegin(const QString &name, MessageType type, qint32 sequenceId)
{
    writeI32(qint32(kVersion1 | type));
    writeString(name);
    writeI32(sequenceId);
}

void ThriftBinaryProtocol::writeFieldBegin(Type type, qint16 id)
{
    writeByte(qint8(type));
    writeI16(id);
}

void ThriftBinaryProtocol::writeFieldStop()
{
    writeByte(Stop);
}

void ThriftBinaryProtocol::writeBool(bool value)
{
    writeByte(value ? 1 : 0);
}

void ThriftBinaryProtocol::writeByte(qint8 value)
{
    m_bytes.append(char(value));
}

void ThriftBinaryProtocol::writeI16(qint16 value)
{
    char data[2];
    qToBigEndian(value, data);
    m_bytes.append(data, 2);
}

void ThriftBinaryProtocol::writeI32(qint32 value)
{
    char data[4];
    qToBigEndian(value, data);
    m_bytes.append(data, 4);
}

void ThriftBinaryProtocol::writeI64(qint64 value)
{
    char data[8];
    qToBigEndian(value, data);
    m_bytes.append(data, 8);
}

void ThriftBinaryProtocol::writeDouble(double value)
{
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    writeI64(qint64(bits));
}

void ThriftBinaryProtocol::writeString(const QString &value)
{
    writeBinary(value.toUtf8());
}

void ThriftBinaryProtocol::writeBinary(const QByteArray &value)
{
    writeI32(qint32(value.size()));
    m_bytes.append(value);
}

void ThriftBinaryProtocol::writeListBegin(Type elementType, qint32 size)
{
    writeByte(qint8(elementType));
    writeI32(size);
}

void ThriftBinaryProtocol::writeSetBegin(Type elementType, qint32 size)
{
    writeListBegin(elementType, size);
}

void ThriftBinaryProtocol::writeMapBegin(Type keyType, Type valueType, qint32 size)
{
    writeByte(qint8(keyType));
    writeByte(qint8(valueType));
    writeI32(size);
}

void ThriftBinaryProtocol::writeRaw(const QByteArray &bytes)
{
    m_bytes.append(bytes);
}

// ---- Reading ----

void ThriftBinaryProtocol::fail(const QString &reason)
{
    if (m_error.isEmpty()) {
        m_error = reason;
    }
}

bool ThriftBinaryProtocol::take(qint64 count, const char **data)
{
    if (failed()) {
        return false;
    }
    if (count < 0 || count > m_bytes.size() - m_position) {
        fail(QStringLiteral("the message ends too early"));
        return false;
    }
    *data = m_bytes.constData() + m_position;
    m_position += count;
    return true;
}

bool ThriftBinaryProtocol::isKnownType(quint8 type)
{
    switch (type) {
    case Bool:
    case Byte:
    case Double:
    case I16:
    case I32:
    case I64:
    case String:
    case Struct:
    case Map:
    case Set:
    case List:
        return true;
    default:
        return false;
    }
}

ThriftBinaryProtocol::MessageHeader ThriftBinaryProtocol::readMessageBegin()
{
    MessageHeader header;
    const quint32 word = quint32(readI32());
    if (failed()) {
        return header;
    }
    if ((word & kVersionMask) != kVersion1) {
        fail(QStringLiteral("not a message of the strict binary protocol"));
        return header;
    }
    const quint32 type = word & 0xff;
    if (type < Call || type > Oneway) {
        fail(QStringLiteral("unknown message type %1").arg(type));
        return header;
    }
    header.type = MessageType(type);
    header.name = readString();
    header.sequenceId = readI32();
    return header;
}

ThriftBinaryProtocol::Type ThriftBinaryProtocol::readFieldBegin(qint16 *id)
{
    *id = 0;
    const quint8 type = quint8(readByte());
    if (failed()) {
        return Stop;
    }
    if (type == Stop) {
        return Stop;
    }
    if (!isKnownType(type)) {
        fail(QStringLiteral("unknown field type %1").arg(type));
        return Stop;
    }
    *id = readI16();
    return failed() ? Stop : Type(type);
}

bool ThriftBinaryProtocol::readBool()
{
    return readByte() != 0;
}

qint8 ThriftBinaryProtocol::readByte()
{
    const char *data = nullptr;
    return take(1, &data) ? qint8(*data) : qint8(0);
}

qint16 ThriftBinaryProtocol::readI16()
{
    const char *data = nullptr;
    return take(2, &data) ? qFromBigEndian<qint16>(data) : qint16(0);
}

qint32 ThriftBinaryProtocol::readI32()
{
    const char *data = nullptr;
    return take(4, &data) ? qFromBigEndian<qint32>(data) : 0;
}

qint64 ThriftBinaryProtocol::readI64()
{
    const char *data = nullptr;
    return take(8, &data) ? qFromBigEndian<qint64>(data) : 0;
}

double ThriftBinaryProtocol::readDouble()
{
    const quint64 bits = quint64(readI64());
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

QString ThriftBinaryProtocol::readString()
{
    return QString::fromUtf8(readBinary());
}

QByteArray ThriftBinaryProtocol::readBinary()
{
    const qint32 size = readI32();
    if (failed()) {
        return {};
    }
    if (size < 0) {
        fail(QStringLiteral("negative length"));
        return {};
    }
    const char *data = nullptr;
    return take(size, &data) ? QByteArray(data, size) : QByteArray();
}

qint32 ThriftBinaryProtocol::readListBegin(Type *elementType)
{
    const quint8 type = quint8(readByte());
    const qint32 size = readI32();
    *elementType = Stop;
    if (failed()) {
        return 0;
    }
    if (!isKnownType(type)) {
        fail(QStringLiteral("unknown element type %1").arg(type));
        return 0;
    }
    if (size < 0 || size > kMaximumElements) {
        fail(QStringLiteral("a container of %1 elements").arg(size));
        return 0;
    }
    *elementType = Type(type);
    return size;
}

qint32 ThriftBinaryProtocol::readMapBegin(Type *keyType, Type *valueType)
{
    const quint8 key = quint8(readByte());
    const quint8 value = quint8(readByte());
    const qint32 size = readI32();
    *keyType = Stop;
    *valueType = Stop;
    if (failed()) {
        return 0;
    }
    if (size < 0 || size > kMaximumElements) {
        fail(QStringLiteral("a container of %1 elements").arg(size));
        return 0;
    }
    if (size > 0 && (!isKnownType(key) || !isKnownType(value))) {
        fail(QStringLiteral("unknown map types %1, %2").arg(key).arg(value));
        return 0;
    }
    *keyType = Type(key);
    *valueType = Type(value);
    return size;
}

bool ThriftBinaryProtocol::enter()
{
    if (++m_depth > kMaximumDepth) {
        fail(QStringLiteral("values nested deeper than %1").arg(kMaximumDepth));
        return false;
    }
    return !failed();
}

void ThriftBinaryProtocol::skip(Type type)
{
    if (failed()) {
        return;
    }
    const char *data = nullptr;
    switch (type) {
    case Bool:
    case Byte:
        take(1, &data);
        break;
    case I16:
        take(2, &data);
        break;
    case I32:
        take(4, &data);
        break;
    case I64:
    case Double:
        take(8, &data);
        break;
    case String: {
        const qint32 size = readI32();
        if (size < 0) {
            fail(QStringLiteral("negative length"));
        } else {
            take(size, &data);
        }
        break;
    }
    case Struct:
        if (enter()) {
            qint16 id = 0;
            for (Type field = readFieldBegin(&id); field != Stop && !failed(); field = readFieldBegin(&id)) {
                skip(field);
            }
        }
        leave();
        break;
    case Map:
        if (enter()) {
            Type key = Stop;
            Type value = Stop;
            const qint32 size = readMapBegin(&key, &value);
            for (qint32 i = 0; i < size && !failed(); ++i) {
                skip(key);
                skip(value);
            }
        }
        leave();
        break;
    case Set:
    case List:
        if (enter()) {
            Type element = Stop;
            const qint32 size = readListBegin(&element);
            for (qint32 i = 0; i < size && !failed(); ++i) {
                skip(element);
            }
        }
        leave();
        break;
    default:
        fail(QStringLiteral("unknown type %1").arg(int(type)));
        break;
    }
}

QByteArray ThriftBinaryProtocol::readRawValue(Type type)
{
    const qint64 start = m_position;
    skip(type);
    return failed() ? QByteArray() : m_bytes.mid(start, m_position - start);
}
