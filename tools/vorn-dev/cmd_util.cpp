// vorn-dev util: the string helpers from the command line.
#include "tests/kit/DevCommand.h"

#include "core/StringExt.h"

#include <QFile>

namespace CmdUtil {

namespace {

// Picks the helper by the first argument and prints its result on one line. Any wrong name or
// number of arguments ends in the usage error at the bottom.
int runUtil(int, char **, const QStringList &args)
{
    const QString usage = QStringLiteral("usage: vorn-dev util slug [--max N] TEXT | util md5 TEXT | util wordcount FILE");
    if (args.isEmpty()) {
        return DevCommand::fail(usage);
    }
    const QString what = args.first();
    if (what == QLatin1String("md5") && args.size() == 2) {
        DevCommand::out(StringExt::MD5Hash(args[1]) + u'\n');
        return 0;
    }
    if (what == QLatin1String("slug")) {
        qsizetype max = 100;
        QStringList rest = args.mid(1);
        // The option counts only in the form "--max N TEXT". With "--max 5" alone two arguments
        // are left, and the usage error follows.
        if (rest.size() == 3 && rest[0] == QLatin1String("--max")) {
            bool ok = false;
            max = rest[1].toLongLong(&ok);
            // Zero is allowed; negative numbers and text that is no number are refused.
            if (!ok || max < 0) {
                return DevCommand::fail(QStringLiteral("util slug: --max needs a number of 0 or more, not '%1'").arg(rest[1]));
            }
            rest = rest.mid(2);
        }
        if (rest.size() != 1) {
            return DevCommand::fail(usage);
        }
        DevCommand::out(StringExt::stringByReturnURLStyleStringWithMaxLength(rest[0], max) + u'\n');
        return 0;
    }
    if (what == QLatin1String("wordcount") && args.size() == 2) {
        QFile file(args[1]);
        if (!file.open(QIODevice::ReadOnly)) {
            return DevCommand::fail(QStringLiteral("util wordcount: cannot read %1: %2").arg(args[1], file.errorString()));
        }
        // The file is read as UTF-8; bytes that are not valid become replacement characters, and
        // the count goes on.
        const QString text = QString::fromUtf8(file.readAll());
        DevCommand::out(QString::number(StringExt::countWordByStringTokenizer(text)) + u'\n');
        return 0;
    }
    return DevCommand::fail(usage);
}

// Makes the command known under "util" at program start.
DevCommand util("util", "util slug [--max N] TEXT | util md5 TEXT | util wordcount FILE", runUtil);

} // namespace

} // namespace CmdUtil
