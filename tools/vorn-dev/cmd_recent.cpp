// vorn-dev recent: the recent library documents of the data root, as the application keeps them.
#include "tests/kit/DevCommand.h"

#include "app/StorageLocations.h"
#include "app/KPLLibraryRecentDocumentManager.h"
#include "tests/kit/AppDelegateHolder.h"

#include <QGuiApplication>

#include <cstdio>

namespace CmdRecent {

namespace {

// Reads or changes the recent documents through the application's own manager, in the support
// folder that the delegate's storage reports. The subcommand and all ids are checked first, so a
// bad id fails before the list is opened. Changes are made in memory one id at a time and written
// by a single save, whose result decides the exit code.
const char kUsage[] = "recent list | recent add ID... | recent remove ID...   the recent library documents "
                      "(ids newest first; add in the order given; saved at exit)";

int runRecent(int argc, char **argv, const QStringList &args)
{
    const QString sub = args.value(0);
    const bool change = sub == QLatin1String("add") || sub == QLatin1String("remove");
    // list takes no ids, while add and remove need at least one. Without arguments sub is empty
    // and fails both tests.
    if (!(sub == QLatin1String("list") && args.size() == 1) && !(change && args.size() >= 2)) {
        return DevCommand::fail(QStringLiteral("usage: %1").arg(QString::fromLatin1(kUsage)));
    }
    QList<qint64> ids;
    for (qsizetype i = 1; i < args.size(); ++i) {
        bool ok = false;
        const qint64 id = args[i].toLongLong(&ok);
        if (!ok) {
            return DevCommand::fail(QStringLiteral("not a document id: %1").arg(args[i]));
        }
        ids << id;
    }

    // Must precede the application object, which picks its platform when constructed; no display
    // is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppDelegateHolder delegate;
    delegate.make();
    const QString dir = delegate.owners().storage->applicationSupportURL().toLocalFile();
    if (dir.isEmpty()) {
        return DevCommand::fail(QStringLiteral("the data root can't be made"));
    }
    KPLLibraryRecentDocumentManager recent(dir);
    if (sub == QLatin1String("list")) {
        QString out;
        for (const QVariantMap &entry : recent.items()) {
            out += QString::number(entry.value(QStringLiteral("uuid")).toLongLong()) + QLatin1Char('\n');
        }
        DevCommand::out(out);
        return 0;
    }
    // The order matters for add: with add 5 7, 7 is added last and so is listed before 5.
    for (qint64 id : ids) {
        const QVariantMap entry = KPLLibraryRecentDocumentManager::entry(id);
        if (sub == QLatin1String("add")) {
            recent.addItem(entry);
        } else {
            recent.removeItem(entry);
        }
    }
    // Saved explicitly so that a failed write can be reported.
    if (!recent.saveItemsReportingResult()) {
        std::fprintf(stderr, "vorn-dev: the recent documents were not saved\n");
        return 1;
    }
    return 0;
}

} // namespace

static DevCommand recentCommand("recent", kUsage, runRecent);

} // namespace CmdRecent
