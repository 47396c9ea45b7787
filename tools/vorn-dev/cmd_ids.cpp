// vorn-dev ids next [--count N]: fresh document ids, one a line.
#include "tests/kit/DevCommand.h"

#include "librarydb/DocumentId.h"

namespace CmdIds {

// Ids are gathered in a byte buffer and written in large pieces, so a long run needs neither one
// write per id nor memory for the whole output.
static int runIds(int, char **, const QStringList &args)
{
    if (args.isEmpty() || args.first() != QLatin1String("next")) {
        return DevCommand::fail(QStringLiteral("usage: ids next [--count N]"));
    }
    qint64 count = 1;
    for (int i = 1; i < args.size(); ++i) {
        // A "--count" with nothing after it fails this test and is reported as an unknown
        // argument.
        if (args[i] == QLatin1String("--count") && i + 1 < args.size()) {
            bool ok = false;
            count = args[++i].toLongLong(&ok);
            if (!ok || count < 1 || count > 100000000) {
                return DevCommand::fail(QStringLiteral("--count wants a number from 1 to 100000000"));
            }
        } else {
            return DevCommand::fail(QStringLiteral("unknown argument '%1'").arg(args[i]));
        }
    }
    QByteArray out;
    out.reserve(int(qMin<qint64>(count, 1000000)) * 16);
    for (qint64 i = 0; i < count; ++i) {
        out += QByteArray::number(DocumentId::mint());
        out += '\n';
        // Flushes once the buffer passes 1 MiB (1048576 bytes). The call after the loop writes
        // what is left, which for a small count is everything.
        if (out.size() > (1 << 20)) {
            DevCommand::outBytes(out);
            out.clear();
        }
    }
    DevCommand::outBytes(out);
    return 0;
}

static DevCommand cmd("ids", "ids next [--count N]", runIds);

} // namespace CmdIds
