#pragma once

#include "platform/evernote/ThriftBinaryProtocol.h"

#include <QString>

// Why a note-store call failed: the service's own exceptions (user, system, not found), a
// TApplicationException in an EXCEPTION message, or a reply this side could not read.
struct EDAMError {
    enum Kind { None, Protocol, User, System, NotFound, Application };

    Kind kind = None;
    qint32 errorCode = 0;     // User, System: an EDAMErrorCode; Application: the exception's type
    QString parameter;        // User
    QString message;          // System, Application, Protocol
    qint32 rateLimitDuration = -1; // System, seconds; -1 when not given
    QString identifier;       // NotFound
    QString key;              // NotFound

    bool isError() const { return kind != None; }
    // The sign-in is no longer good (AUTH_EXPIRED or INVALID_AUTH).
    bool isAuthenticationError() const;

    // The name of an EDAMErrorCode ("BAD_DATA_FORMAT"); "UNKNOWN" for codes not known.
    static QString errorCodeName(qint32 code);
    // "BAD_DATA_FORMAT: Note.content", "NOT_FOUND: Note.guid (key)", ...: the code's name and the
    // parameter or message; the reader's reason for a reply that could not be read.
    QString summary() const;

    // The three exceptions of a result struct (fields 1, 2, 3) and TApplicationException.
    static EDAMError readUserException(ThriftBinaryProtocol &in);
    static EDAMError readSystemException(ThriftBinaryProtocol &in);
    static EDAMError readNotFoundException(ThriftBinaryProtocol &in);
    static EDAMError readApplicationException(ThriftBinaryProtocol &in);
    static EDAMError protocolError(const QString &reason);
};
