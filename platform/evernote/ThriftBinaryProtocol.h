#pragma once

#include <QByteArray>
#include <QString>

// Thrift's strict binary protocol, both ways: a writer that appends to its buffer, and a reader
// over received bytes. Big-endian integers; strings and binaries as an i32 length and the bytes;
// a message starts with the version word 0x8001 and its type, the name and a sequence id.
//
// The reader never trusts its input: every read checks what is left, containers are limited to
// kMaximumElements, nesting (structs and containers inside each other) to kMaximumDepth, and
// skip() passes over a value of any type, so records read past fields they do not know. After
// the first failure every read answers empty values and failed() stays true.
class ThriftBinaryProtocol
{
public:
    enum Type : quint8 {
        Stop = 0,
        Bool = 2,
        Byte = 3,
        Double = 4,
        I16 = 6,
        I32 = 8,
        I64 = 10,
        String = 11, // also binary
        Struct = 12,
        Map = 13,
        Set = 14,
        List = 15,
    };
    enum MessageType : quint8 { Call = 1, Reply = 2, Exception = 3, Oneway = 4 };

    static constexpr int kMaximumDepth = 32;
    static constexpr qint32 kMaximumElements = 100000;
    static constexpr qint64 kMaximumMessageSize = 64LL * 1024 * 1024;

    // A writer.
    ThriftBinaryProtocol() = default;
    // A reader of `bytes`; failed at once when they are larger than kMaximumMessageSize.
    explicit ThriftBinaryProtocol(const QByteArray &bytes);

    // ---- Writing ----
    void writeMessageBegin(const QString &name, MessageType type, qint32 sequenceId);
    void writeFieldBegin(Type type, qint16 id);
    void writeFieldStop();
    void writeBool(bool value);
    void writeByte(qint8 value);
    void writeI16(qint16 value);
    void writeI32(qint32 value);
    void writeI64(qint64 value);
    void writeDouble(double value);
    void writeString(const QString &value);
    void writeBinary(const QByteArray &value);
    void writeListBegin(Type elementType, qint32 size);
    void writeSetBegin(Type elementType, qint32 size);
    void writeMapBegin(Type keyType, Type valueType, qint32 size);
    // Bytes already encoded (a value kept as it was read).
    void writeRaw(const QByteArray &bytes);
    const QByteArray &buffer() const { return m_bytes; }

    // ---- Reading ----
    struct MessageHeader {
        QString name;
        MessageType type = Call;
        qint32 sequenceId = 0;
    };
    MessageHeader readMessageBegin();
    // The next field's type and id; Stop at the end of a struct.
    Type readFieldBegin(qint16 *id);
    bool readBool();
    qint8 readByte();
    qint16 readI16();
    qint32 readI32();
    qint64 readI64();
    double readDouble();
    QString readString();
    QByteArray readBinary();
    // The element type and count of a list or set (count 0 after a failure).
    qint32 readListBegin(Type *elementType);
    qint32 readSetBegin(Type *elementType) { return readListBegin(elementType); }
    qint32 readMapBegin(Type *keyType, Type *valueType);

    // Struct and container nesting: enter before reading one, leave after. enter() fails the
    // reader past kMaximumDepth.
    bool enter();
    void leave() { --m_depth; }

    // Passes over one value of `type`.
    void skip(Type type);
    // The encoded bytes of one value of `type`, read past.
    QByteArray readRawValue(Type type);

    bool failed() const { return !m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    bool atEnd() const { return m_position >= m_bytes.size(); }
    void fail(const QString &reason);

private:
    bool take(qint64 count, const char **data);
    static bool isKnownType(quint8 type);

    QByteArray m_bytes;
    qint64 m_position = 0;
    int m_depth = 0;
    QString m_error;
};
