#include "platform/evernote/EDAMError.h"

#include <functional>

using T = ThriftBinaryProtocol;

namespace {

// Reads a struct's fields, handing each one to `field`, which answers whether it took the value.
void readFields(T &in, const std::function<bool(qint16 id, T::Type type)> &field)
{
    if (in.enter()) {
        qint16 id = 0;
        for (auto type = in.readFieldBegin(&id); type != T::Stop && !in.failed(); type = in.readFieldBegin(&id)) {
            if (!field(id, type)) {
                in.skip(type);
            }
        }
    }
    in.leave();
}

} // namespace

bool EDAMError::isAuthenticationError() const
{
    return kind == User && (errorCode == 8 || errorCode == 9);
}

QString EDAMError::errorCodeName(qint32 code)
{
    static const char *const names[] = {
        nullptr,           "UNKNOWN",         "BAD_DATA_FORMAT",   "PERMISSION_DENIED", "INTERNAL_ERROR",
        "DATA_REQUIRED",   "LIMIT_REACHED",   "QUOTA_REACHED",     "INVALID_AUTH",      "AUTH_EXPIRED",
        "DATA_CONFLICT",   "ENML_VALIDATION", "SHARD_UNAVAILABLE", "LEN_TOO_SHORT",     "LEN_TOO_LONG",
        "TOO_FEW",         "TOO_MANY",        "UNSUPPORTED_OPERATION", "TAKEN_DOWN",    "RATE_LIMIT_REACHED",
        "BUSINESS_SECURITY_LOGIN_REQUIRED", "DEVICE_LIMIT_REACHED",
    };
    if (code > 0 && code < qint32(std::size(names))) {
        return QString::fromLatin1(names[code]);
    }
    return QStringLiteral("UNKNOWN");
}

QString EDAMError::summary() const
{
    switch (kind) {
    case None:
        return {};
    case User:
        return parameter.isEmpty() ? errorCodeName(errorCode) : errorCodeName(errorCode) + QStringLiteral(": ") + parameter;
    case System: {
        QString text = errorCodeName(errorCode);
        if (!message.isEmpty()) {
            text += QStringLiteral(": ") + message;
        }
        if (rateLimitDuration >= 0) {
            text += QStringLiteral(" (%1 s)").arg(rateLimitDuration);
        }
        return text;
    }
    case NotFound: {
        QString text = QStringLiteral("NOT_FOUND");
        if (!identifier.isEmpty()) {
            text += QStringLiteral(": ") + identifier;
        }
        if (!key.isEmpty()) {
            text += QStringLiteral(" (") + key + QLatin1Char(')');
        }
        return text;
    }
    case Application:
        return message.isEmpty() ? QStringLiteral("TApplicationException %1").arg(errorCode)
                                 : QStringLiteral("TApplicationException %1: %2").arg(errorCode).arg(message);
    case Protocol:
        return message;
    }
    return {};
}

EDAMError EDAMError::readUserException(ThriftBinaryProtocol &in)
{
    EDAMError error;
    error.kind = User;
    readFields(in, [&](qint16 id, T::Type type) {
        if (id == 1 && type == T::I32) {
            error.errorCode = in.readI32();
        } else if (id == 2 && type == T::String) {
            error.parameter = in.readString();
        } else {
            return false;
        }
        return true;
    });
    return error;
}

EDAMError EDAMError::readSystemException(ThriftBinaryProtocol &in)
{
    EDAMError error;
    error.kind = System;
    readFields(in, [&](qint16 id, T::Type type) {
        if (id == 1 && type == T::I32) {
            error.errorCode = in.readI32();
        } else if (id == 2 && type == T::String) {
            error.message = in.readString();
        } else if (id == 3 && type == T::I32) {
            error.rateLimitDuration = in.readI32();
        } else {
            return false;
        }
        return true;
    });
    return error;
}

EDAMError EDAMError::readNotFoundException(ThriftBinaryProtocol &in)
{
    EDAMError error;
    error.kind = NotFound;
    readFields(in, [&](qint16 id, T::Type type) {
        if (id == 1 && type == T::String) {
            error.identifier = in.readString();
        } else if (id == 2 && type == T::String) {
            error.key = in.readString();
        } else {
            return false;
        }
        return true;
    });
    return error;
}

EDAMError EDAMError::readApplicationException(ThriftBinaryProtocol &in)
{
    EDAMError error;
    error.kind = Application;
    readFields(in, [&](qint16 id, T::Type type) {
        if (id == 1 && type == T::String) {
            error.message = in.readString();
        } else if (id == 2 && type == T::I32) {
            error.errorCode = in.readI32();
        } else {
            return false;
        }
        return true;
    });
    return error;
}

EDAMError EDAMError::protocolError(const QString &reason)
{
    EDAMError error;
    error.kind = Protocol;
    error.message = reason;
    return error;
}
