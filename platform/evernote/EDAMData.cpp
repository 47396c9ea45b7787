#include "platform/evernote/EDAMData.h"

void EDAMData::write(ThriftBinaryProtocol &out) const
{
    if (bodyHash) {
        out.writeFieldBegin(ThriftBinaryProtocol::String, 1);
        out.writeBinary(*bodyHash);
    }
    if (size) {
        out.writeFieldBegin(ThriftBinaryProtocol::I32, 2);
        out.writeI32(*size);
    }
    if (body) {
        out.writeFieldBegin(ThriftBinaryProtocol::String, 3);
        out.writeBinary(*body);
    }
    out.writeFieldStop();
}

EDAMData EDAMData::read(ThriftBinaryProtocol &in)
{
    EDAMData data;
    if (!in.enter()) {
        in.leave();
        return data;
    }
    qint16 id = 0;
    for (auto type = in.readFieldBegin(&id); type != ThriftBinaryProtocol::Stop && !in.failed();
         type = in.readFieldBegin(&id)) {
        if (id == 1 && type == ThriftBinaryProtocol::String) {
            data.bodyHash = in.readBinary();
        } else if (id == 2 && type == ThriftBinaryProtocol::I32) {
            data.size = in.readI32();
        } else if (id == 3 && type == ThriftBinaryProtocol::String) {
            data.body = in.readBinary();
        } else {
            in.skip(type);
        }
    }
    in.leave();
    return data;
}
