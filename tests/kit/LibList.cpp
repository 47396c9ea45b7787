#include "tests/kit/LibList.h"

#include "tests/kit/DevCommand.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/LibTreeData.h"

#include "app/LibraryRegistry.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibraryWindowController.h"
#include "librarydb/KPLDBManager.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

const char kUsage[] = "usage: lib list DIR (--item 14|15|18|19 | --cat UUID | --tag ID [--within ID])";

bool takeId(const QStringList &args, qsizetype at, qint64 *out)
{
    bool ok = false;
    *out = args.value(at + 1).toLongLong(&ok);
    return ok && at + 1 < args.size();
}

} // namespace

int runLibList(int argc, char **argv, const QStringList &args)
{
    if (args.size() < 3) {
        return DevCommand::fail(QString::fromLatin1(kUsage));
    }
    const QString dir = QFileInfo(args[0]).absoluteFilePath();
    qint64 uuid = 0, within = 0;
    bool isTag = false, hasWithin = false;
    QString what;
    for (qsizetype i = 1; i < args.size(); i += 2) {
        const QString &option = args[i];
        qint64 value = 0;
        if (!takeId(args, i, &value)) {
            return DevCommand::fail(QStringLiteral("%1 needs a number").arg(option));
        }
        if (option == QLatin1String("--within")) {
            hasWithin = true;
            within = value;
            continue;
        }
        if (option != QLatin1String("--item") && option != QLatin1String("--cat") && option != QLatin1String("--tag")) {
            return DevCommand::fail(QString::fromLatin1(kUsage));
        }
        if (!what.isEmpty()) {
            return DevCommand::fail(QStringLiteral("give one of --item, --cat and --tag"));
        }
        what = option;
        uuid = value;
    }
    if (what.isEmpty()) {
        return DevCommand::fail(QString::fromLatin1(kUsage));
    }
    if (what == QLatin1String("--item") && uuid != 14 && uuid != 15 && uuid != 18 && uuid != 19) {
        return DevCommand::fail(QStringLiteral("--item takes 14, 15, 18 or 19"));
    }
    if (what == QLatin1String("--cat") && uuid <= 1000) {
        return DevCommand::fail(QStringLiteral("not a category id: %1").arg(uuid));
    }
    if (hasWithin && what != QLatin1String("--tag")) {
        return DevCommand::fail(QStringLiteral("--within goes with --tag"));
    }
    isTag = what == QLatin1String("--tag");
    if (!QFileInfo(dir + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(dir + QStringLiteral("/docs")).isDir()) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(args[0]));
    }
    {
        KPLDBManager manager(dir + QStringLiteral("/mainlib.db"));
        bool ok = false;
        manager.getAllItemsDBArticleCount(&ok);
        if (!ok) {
            return failUnreadableLibrary(args[0]);
        }
    }

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppDelegateHolder delegate;
    delegate.makeForDevRun(QDir::cleanPath(dir));
    const QUrl library = QUrl::fromLocalFile(QDir::cleanPath(dir));
    delegate.owners().libraries->libraryURLStartAccessingSecurityScopedResourceByURL(library);
    const QList<KPLLibraryListDataItemPtr> rows =
        KPLLibraryWindowController::fetchListDataForLibrary(*delegate.get(), library, uuid, isTag, within);
    const QDir docs(dir + QStringLiteral("/docs"));
    QString out;
    for (const KPLLibraryListDataItemPtr &row : rows) {
        if (row->isGroup()) {
            out += QStringLiteral("group %1 %2\n").arg(row->groupCatUUID()).arg(row->title());
            continue;
        }
        const qint64 id = row->art() ? row->art()->uuid() : 0;
        // Titles are read here for printing; the list reads them only for the rows it draws.
        const auto shown = std::static_pointer_cast<KPLLibraryListDataItem>(row->copy());
        if (shown->title().isEmpty()) {
            shown->setupTitleAndContentWithFileURL(QUrl::fromLocalFile(docs.filePath(QStringLiteral("%1.md").arg(id))));
        }
        out += QStringLiteral("doc %1 %2\n").arg(id).arg(shown->title());
    }
    DevCommand::out(out);
    return 0;
}
