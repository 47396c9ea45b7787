#pragma once

#include "platform/evernote/EDAMData.h"

#include <QString>

#include <optional>

// A file attached to a note. Fields: 1 guid, 2 noteGuid, 3 data, 4 mime, 5 width, 6 height,
// 7 duration, 8 active, 9 recognition, 11 attributes, 12 updateSequenceNum, 13 alternateData.
// The attributes are kept as the bytes they were read as and sent back unchanged.
struct EDAMResource {
    std::optional<QString> guid;
    std::optional<QString> noteGuid;
    std::optional<EDAMData> data;
    std::optional<QString> mime;
    std::optional<qint16> width;
    std::optional<qint16> height;
    std::optional<qint16> duration;
    std::optional<bool> active;
    std::optional<EDAMData> recognition;
    QByteArray attributesRaw; // an encoded ResourceAttributes struct, or empty
    std::optional<qint32> updateSequenceNum;
    std::optional<EDAMData> alternateData;

    void write(ThriftBinaryProtocol &out) const;
    static EDAMResource read(ThriftBinaryProtocol &in);
};
