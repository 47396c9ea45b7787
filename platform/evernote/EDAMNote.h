#pragma once

#include "platform/evernote/EDAMResource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A note. Fields: 1 guid, 2 title, 3 content, 4 contentHash, 5 contentLength, 6 created,
// 7 updated, 8 deleted, 9 active, 10 updateSequenceNum, 11 notebookGuid, 12 tagGuids,
// 13 resources, 14 attributes (kept as read, sent back unchanged), 15 tagNames.
struct EDAMNote {
    std::optional<QString> guid;
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<QByteArray> contentHash;
    std::optional<qint32> contentLength;
    std::optional<qint64> created;
    std::optional<qint64> updated;
    std::optional<qint64> deleted;
    std::optional<bool> active;
    std::optional<qint32> updateSequenceNum;
    std::optional<QString> notebookGuid;
    std::optional<QStringList> tagGuids;
    std::optional<QList<EDAMResource>> resources;
    QByteArray attributesRaw;
    std::optional<QStringList> tagNames;

    void write(ThriftBinaryProtocol &out) const;
    static EDAMNote read(ThriftBinaryProtocol &in);
};
