#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>

// XML-RPC messages, both ways.
//
// Values: null (an invalid QVariant) is <nil/>; bool <boolean>; integers <int> when they fit 32
// bits, else <i8>; double <double> (finite only); QString <string> (CR kept as &#13;; characters
// XML 1.0 cannot carry are refused); QByteArray <base64>; QDateTime <dateTime.iso8601>
// "yyyyMMddTHH:mm:ss" with the date's own digits and no zone; QVariantMap/QVariantHash <struct>;
// QVariantList/QStringList <array>. Anything else is refused.
//
// Decoding gives the same types (integers as qint64, dates as local QDateTimes with the digits
// written, a zone suffix ignored; a value without a type is a string). Documents with a DTD are
// refused, as are values nested deeper than kMaxDepth.
class XMLRPCCodec
{
public:
    static constexpr int kMaxDepth = 64;

    struct Response {
        bool ok = false; // false: not a well-formed response (see error)
        bool isFault = false;
        QVariant value;  // the one parameter of a successful response
        qint64 faultCode = 0;
        QString faultString;
        QString error;
    };

    // A methodCall document; empty with `error` set when a parameter can't be written.
    static QByteArray encodeCall(const QString &method, const QVariantList &params, QString *error = nullptr);
    // A methodResponse document with one value, or a fault.
    static QByteArray encodeResponse(const QVariant &value, QString *error = nullptr);
    static QByteArray encodeFault(qint64 faultCode, const QString &faultString);

    static Response decodeResponse(const QByteArray &xml);
    // A methodCall document: the method name and its parameters; false with `error` set otherwise.
    static bool decodeCall(const QByteArray &xml, QString *method, QVariantList *params, QString *error = nullptr);
};
