#include "platform/evernote/EDAMResource.h"

using T = ThriftBinaryProtocol;

void EDAMResource::write(ThriftBinaryProtocol &out) const
{
    auto text = [&out](qint16 id, const std::optional<QString> &value) {
        if (value) {
            out.writeFieldBegin(T::String, id);
            out.writeString(*value);
        }
    };
    auto small = [&out](qint16 id, const std::optional<qint16> &value) {
        if (value) {
            out.writeFieldBegin(T::I16, id);
            out.writeI16(*value);
        }
    };
    auto bytes = [&out](qint16 id, const std::optional<EDAMData> &value) {
        if (value) {
            out.writeFieldBegin(T::Struct, id);
            value->write(out);
        }
    };
    text(1, guid);
    text(2, noteGuid);
    bytes(3, data);
    text(4, mime);
    small(5, width);
    small(6, height);
    small(7, duration);
    if (active) {
        out.writeFieldBegin(T::Bool, 8);
        out.writeBool(*active);
    }
    bytes(9, recognition);
    if (!attributesRaw.isEmpty()) {
        out.writeFieldBegin(T::Struct, 11);
        out.writeRaw(attributesRaw);
    }
    if (updateSequenceNum) {
        out.writeFieldBegin(T::I32, 12);
        out.writeI32(*updateSequenceNum);
    }
    bytes(13, alternateData);
    out.writeFieldStop();
}

EDAMResource EDAMResource::read(ThriftBinaryProtocol &in)
{
    EDAMResource r;
    if (!in.enter()) {
        in.leave();
        return r;
    }
    qint16 id = 0;
    for (auto type = in.readFieldBegin(&id); type != T::Stop && !in.failed(); type = in.readFieldBegin(&id)) {
        switch (id) {
        case 1: if (type == T::String) { r.guid = in.readString(); continue; } break;
        case 2: if (type == T::String) { r.noteGuid = in.readString(); continue; } break;
        case 3: if (type == T::Struct) { r.data = EDAMData::read(in); continue; } break;
        case 4: if (type == T::String) { r.mime = in.readString(); continue; } break;
        case 5: if (type == T::I16) { r.width = in.readI16(); continue; } break;
        case 6: if (type == T::I16) { r.height = in.readI16(); continue; } break;
        case 7: if (type == T::I16) { r.duration = in.readI16(); continue; } break;
        case 8: if (type == T::Bool) { r.active = in.readBool(); continue; } break;
        case 9: if (type == T::Struct) { r.recognition = EDAMData::read(in); continue; } break;
        case 11: if (type == T::Struct) { r.attributesRaw = in.readRawValue(type); continue; } break;
        case 12: if (type == T::I32) { r.updateSequenceNum = in.readI32(); continue; } break;
        case 13: if (type == T::Struct) { r.alternateData = EDAMData::read(in); continue; } break;
        default: break;
        }
        in.skip(type);
    }
    in.leave();
    return r;
}
