#include "platform/evernote/EDAMNotebook.h"

void EDAMNotebook::write(ThriftBinaryProtocol &out) const
{
    out.writeFieldBegin(ThriftBinaryProtocol::String, 1);
    out.writeString(guid);
    out.writeFieldBegin(ThriftBinaryProtocol::String, 2);
    out.writeString(name);
    out.writeFieldStop();
}

EDAMNotebook EDAMNotebook::read(ThriftBinaryProtocol &in)
{
    EDAMNotebook notebook;
    if (!in.enter()) {
        in.leave();
        return notebook;
    }
    qint16 id = 0;
    for (auto type = in.readFieldBegin(&id); type != ThriftBinaryProtocol::Stop && !in.failed();
         type = in.readFieldBegin(&id)) {
        if (id == 1 && type == ThriftBinaryProtocol::String) {
            notebook.guid = in.readString();
        } else if (id == 2 && type == ThriftBinaryProtocol::String) {
            notebook.name = in.readString();
        } else {
            in.skip(type);
        }
    }
    in.leave();
    return notebook;
}
