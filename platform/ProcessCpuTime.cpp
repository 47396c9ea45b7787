#include "platform/ProcessCpuTime.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <unistd.h>

namespace ProcessCpuTime {

qint64 milliseconds(qint64 pid)
{
    if (pid <= 0) {
        return -1;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The command name (in parentheses) may hold spaces: the fields are counted after it.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) {
        return -1;
    }
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // fields[0] is the state (field 3 of the file); utime and stime are fields 14 and 15.
    if (fields.size() < 13 || fields[0] == "Z" || fields[0] == "X") {
        return -1;
    }
    bool userOk = false;
    bool systemOk = false;
    const qint64 ticks = fields[11].toLongLong(&userOk) + fields[12].toLongLong(&systemOk);
    const long perSecond = sysconf(_SC_CLK_TCK);
    if (!userOk || !systemOk || perSecond <= 0) {
        return -1;
    }
    return ticks * 1000 / perSecond;
}

} // namespace ProcessCpuTime
