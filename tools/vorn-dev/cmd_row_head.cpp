// vorn-dev row-head: the title and summary a document-list row reads from the head of a file.
#include "tests/kit/DevCommand.h"

#include "library/KPLLibraryListDataItem.h"

#include <QFileInfo>
#include <QUrl>

namespace CmdRowHead {

namespace {

int runRowHead(int, char **, const QStringList &args)
{
    if (args.size() != 1) {
        return DevCommand::fail(QStringLiteral("usage: row-head FILE"));
    }
    const QFileInfo file(args[0]);
    if (!file.isFile()) {
        return DevCommand::fail(QStringLiteral("no such file: %1").arg(args[0]));
    }
    KPLLibraryListDataItem row;
    row.setupTitleAndContentWithFileURL(QUrl::fromLocalFile(file.absoluteFilePath()));
    DevCommand::out(QStringLiteral("title=%1\nsummary=%2\n").arg(row.title(), row.content()));
    return 0;
}

} // namespace

static DevCommand rowHeadCommand("row-head", "row-head FILE   the title= and summary= a list row reads from FILE",
                                 runRowHead);

} // namespace CmdRowHead
