#pragma once

#include "platform/evernote/ThriftBinaryProtocol.h"

#include <QString>

// A notebook as the sheet needs it: 1 guid, 2 name (every other field is read past).
struct EDAMNotebook {
    QString guid;
    QString name;

    void write(ThriftBinaryProtocol &out) const;
    static EDAMNotebook read(ThriftBinaryProtocol &in);
};
