#pragma once

#include "platform/evernote/ThriftBinaryProtocol.h"

#include <QByteArray>

#include <optional>

// The bytes of a note resource: their MD5 digest, their count and (when asked for or sent) the bytes.
// Fields: 1 bodyHash, 2 size, 3 body.
struct EDAMData {
    std::optional<QByteArray> bodyHash;
    std::optional<qint32> size;
    std::optional<QByteArray> body;

    EDAMData() = default;
    EDAMData(const QByteArray &hash, qint32 byteCount, const QByteArray &bytes)
        : bodyHash(hash), size(byteCount), body(bytes)
    {
    }

    void write(ThriftBinaryProtocol &out) const;
    // Reads the struct's fields up to its stop; unknown fields are skipped.
    static EDAMData read(ThriftBinaryProtocol &in);
};
