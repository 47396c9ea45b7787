#include "platform/evernote/EDAMNote.h"

using T = ThriftBinaryProtocol;

namespace {

void writeStrings(T &out, qint16 id, const std::optional<QStringList> &list)
{
    if (!list) {
        return;
    }
    out.writeFieldBegin(T::List, id);
    out.writeListBegin(T::String, qint32(list->size()));
    for (const QString &text : *list) {
        out.writeString(text);
    }
}

QStringList readStrings(T &in, T::Type type)
{
    QStringList list;
    if (!in.enter()) {
        in.leave();
        return list;
    }
    T::Type element = T::Stop;
    const qint32 size = in.readListBegin(&element);
    for (qint32 i = 0; i < size && !in.failed(); ++i) {
        if (element == T::String) {
            list << in.readString();
        } else {
            in.skip(element);
        }
    }
    Q_UNUSED(type);
    in.leave();
    return list;
}

} // namespace

void EDAMNote::write(ThriftBinaryProtocol &out) const
{
    auto text = [&out](qint16 id, const std::optional<QString> &value) {
        if (value) {
            out.writeFieldBegin(T::String, id);
            out.writeString(*value);
        }
    };
    auto time = [&out](qint16 id, const std::optional<qint64> &value) {
        if (value) {
            out.writeFieldBegin(T::I64, id);
            out.writeI64(*value);
        }
    };
    text(1, guid);
    text(2, title);
    text(3, content);
    if (contentHash) {
        out.writeFieldBegin(T::String, 4);
        out.writeBinary(*contentHash);
    }
    if (contentLength) {
        out.writeFieldBegin(T::I32, 5);
        out.writeI32(*contentLength);
    }
    time(6, created);
    time(7, updated);
    time(8, deleted);
    if (active) {
        out.writeFieldBegin(T::Bool, 9);
        out.writeBool(*active);
    }
    if (updateSequenceNum) {
        out.writeFieldBegin(T::I32, 10);
        out.writeI32(*updateSequenceNum);
    }
    text(11, notebookGuid);
    writeStrings(out, 12, tagGuids);
    if (resources) {
        out.writeFieldBegin(T::List, 13);
        out.writeListBegin(T::Struct, qint32(resources->size()));
        for (const EDAMResource &resource : *resources) {
            resource.write(out);
        }
    }
    if (!attributesRaw.isEmpty()) {
        out.writeFieldBegin(T::Struct, 14);
        out.writeRaw(attributesRaw);
    }
    writeStrings(out, 15, tagNames);
    out.writeFieldStop();
}

EDAMNote EDAMNote::read(ThriftBinaryProtocol &in)
{
    EDAMNote n;
    if (!in.enter()) {
        in.leave();
        return n;
    }
    qint16 id = 0;
    for (auto type = in.readFieldBegin(&id); type != T::Stop && !in.failed(); type = in.readFieldBegin(&id)) {
        switch (id) {
        case 1: if (type == T::String) { n.guid = in.readString(); continue; } break;
        case 2: if (type == T::String) { n.title = in.readString(); continue; } break;
        case 3: if (type == T::String) { n.content = in.readString(); continue; } break;
        case 4: if (type == T::String) { n.contentHash = in.readBinary(); continue; } break;
        case 5: if (type == T::I32) { n.contentLength = in.readI32(); continue; } break;
        case 6: if (type == T::I64) { n.created = in.readI64(); continue; } break;
        case 7: if (type == T::I64) { n.updated = in.readI64(); continue; } break;
        case 8: if (type == T::I64) { n.deleted = in.readI64(); continue; } break;
        case 9: if (type == T::Bool) { n.active = in.readBool(); continue; } break;
        case 10: if (type == T::I32) { n.updateSequenceNum = in.readI32(); continue; } break;
        case 11: if (type == T::String) { n.notebookGuid = in.readString(); continue; } break;
        case 12: if (type == T::List) { n.tagGuids = readStrings(in, type); continue; } break;
        case 13:
            if (type == T::List) {
                QList<EDAMResource> list;
                if (in.enter()) {
                    T::Type element = T::Stop;
                    const qint32 size = in.readListBegin(&element);
                    for (qint32 i = 0; i < size && !in.failed(); ++i) {
                        if (element == T::Struct) {
                            list << EDAMResource::read(in);
                        } else {
                            in.skip(element);
                        }
                    }
                }
                in.leave();
                n.resources = list;
                continue;
            }
            break;
        case 14: if (type == T::Struct) { n.attributesRaw = in.readRawValue(type); continue; } break;
        case 15: if (type == T::List) { n.tagNames = readStrings(in, type); continue; } break;
        default: break;
        }
        in.skip(type);
    }
    in.leave();
    return n;
}
