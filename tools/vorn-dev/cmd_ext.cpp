// vorn-dev ext: the external folders on the data root: the folder list, a folder's settings, folder
// scans, file rows, the recent external documents, the sidebar's top level and the watcher.
#include "tests/kit/DevCommand.h"

#include "app/StorageLocations.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "external/core/KPLDirWatchingController.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "external/core/KPLExternalSettingData.h"
#include "external/core/ExternalFolders.h"
#include "external/core/KPLExternalSourceItemManager.h"
#include "library/KPLExternalListDataItem.h"
#include "platform/NotificationCenter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <memory>

namespace CmdExt {

namespace {

// Turns one command line into a call on the external-folder classes and prints the outcome as
// tab-separated rows, key=value rows or JSON lines. The dispatcher at the end picks a handler by
// the first word and passes on the rest; a handler checks its own arguments and returns the exit
// status. Handlers that work on the data root first build an application object, then the
// delegate, and only then ask the delegate for its folder or objects. The others work straight
// from a path and need neither. Edits to lists and settings are made in memory and reach disk
// through an explicit save call.
const char kUsage[] = "ext folders list | ext folders add DIR [--at N] | ext folders remove DIR | "
                      "ext folders move DIR N | ext settings DIR [--set KEY=VALUE]... [--save] | "
                      "ext scan DIR [--depth N] [--encode] | ext row FILE | ext recent list | "
                      "ext recent add PATH... | ext tree-data | "
                      "ext watch [--seconds S] [--latency S] [--window S]";

// An application object for the delegate and the event loop, never a display.
struct ToolApplication {
    ToolApplication(int argc, char **argv)
    {
        // Must be set before the application object is built, because Qt picks its platform plugin
        // in that constructor. With offscreen, the tool also starts on a machine that has no
        // display server.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = std::make_unique<QGuiApplication>(argc, argv);
    }
    std::unique_ptr<QGuiApplication> app;
};

QString absolute(const QString &path)
{
    // Relative paths resolve against the current directory and dot segments are folded, so in /tmp
    // the argument a/../b becomes /tmp/b. The path need not exist and symbolic links are kept.
    // Adding, removing and moving folders all use this form, so differently typed paths to one
    // folder compare equal.
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString dataDir(const AppDelegateHolder &delegate)
{
    // toLocalFile() gives an empty string for an empty URL or one that isn't a file URL. Callers
    // test for that before building a manager on the result.
    return delegate.owners().storage->applicationSupportURL().toLocalFile();
}

void outLine(const QString &line)
{
    DevCommand::out(line + QLatin1Char('\n'));
    // Flushing after each line lets a program reading a pipe see it at once, which matters for
    // watch, where the process stays alive between lines.
    std::fflush(stdout);
}

QString jsonLine(const QVariantMap &map)
{
    // The compact form holds no line breaks, so one map is one output line. Invalid variants
    // become JSON null.
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}

bool parseCount(const QString &text, quint64 *out)
{
    // The target is written only on success, so a caller can preset a default and keep it when the
    // text is bad. Empty text, a minus sign or trailing letters fail.
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok);
    if (ok) {
        *out = v;
    }
    return ok;
}

bool parseSeconds(const QString &text, double *out)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    // NaN needs the isfinite test, since comparing it with 0 is false and would let it through.
    // Zero is accepted; watch relies on it to mean no time limit.
    if (!ok || !std::isfinite(v) || v < 0) {
        return false;
    }
    *out = v;
    return true;
}

// ---- folders ----

int folders(int argc, char **argv, const QStringList &args)
{
    const QString sub = args.value(0);
    // Declared before the delegate so that it is destroyed after it: the application object exists
    // for the delegate's whole life.
    ToolApplication tool(argc, argv);
    AppDelegateHolder delegate;
    delegate.make();
    const QString dir = dataDir(delegate);
    if (dir.isEmpty()) {
        return DevCommand::fail(QStringLiteral("the data root can't be made"));
    }
    KPLExternalSourceItemManager list(dir);
    QObject observer;
    // Registered before any edit below, and for this list object only, so a change notification
    // posted by an edit is printed as a JSON line as it happens.
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLExternalSourceItemManagerItemsDidChanged, &list,
                                                    [](const Notification &n) { outLine(jsonLine(n.userInfo)); });
    int status = 0;
    if (sub == QLatin1String("list") && args.size() == 1) {
        const QList<KPLExternalSourceItemPtr> &items = list.items();
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Path and name go into a single arg() call. Chained calls would search the already
            // inserted path again, and a folder named "a%3" would swallow the name.
            outLine(QStringLiteral("%1\t%2\t%3").arg(i).arg(items[i]->realPath(), items[i]->name()));
        }
    } else if (sub == QLatin1String("add") && (args.size() == 2 || args.size() == 4)) {
        // Without --at the index is the current count, so with three folders the new one goes in
        // at 3, after the last. parseCount overwrites it only when N is a valid number.
        quint64 at = quint64(list.items().size());
        if (args.size() == 4 && (args[2] != QLatin1String("--at") || !parseCount(args[3], &at))) {
            return DevCommand::fail(QStringLiteral("usage: ext folders add DIR [--at N]"));
        }
        const QString path = absolute(args[1]);
        if (!QFileInfo(path).isDir()) {
            return DevCommand::fail(QStringLiteral("%1 is not a folder").arg(args[1]));
        }
        // A folder already listed ends the command with status 1, before the add and the save. An
        // unknown folder in remove and move ends the same way.
        if (list.itemWithPath(path)) {
            outLine(QStringLiteral("already added"));
            return 1;
        }
        list.addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(path)), at);
    } else if (sub == QLatin1String("remove") && args.size() == 2) {
        const KPLExternalSourceItemPtr item = list.itemWithPath(absolute(args[1]));
        if (!item) {
            outLine(QStringLiteral("not listed"));
            return 1;
        }
        list.removeItem(item);
    } else if (sub == QLatin1String("move") && args.size() == 3) {
        quint64 to = 0;
        if (!parseCount(args[2], &to)) {
            return DevCommand::fail(QStringLiteral("usage: ext folders move DIR N"));
        }
        const KPLExternalSourceItemPtr item = list.itemWithPath(absolute(args[1]));
        if (!item) {
            outLine(QStringLiteral("not listed"));
            return 1;
        }
        list.moveItem(item, to);
    } else {
        return DevCommand::fail(QStringLiteral("usage: ext folders list | add DIR [--at N] | remove DIR | move DIR N"));
    }
    // One save serves the branches above. Those that refuse a request return earlier and never get
    // here.
    if (!list.saveItems()) {
        std::fprintf(stderr, "vorn-dev: the folder list was not saved\n");
        status = 1;
    }
    return status;
}

// ---- settings ----

QVariant optionalText(bool set, const QString &value)
{
    // An unset text becomes an invalid variant and prints as null, which keeps it apart from a
    // text set to "".
    return set ? QVariant(value) : QVariant();
}

QVariantMap settingsMap(const KPLExternalSettingData &s)
{
    // The keys are spelled exactly as applySetting() takes them, mediaFloder included, so a key
    // read from the output can be used with --set. Renaming one means changing both places.
    return {
        {QStringLiteral("name"), optionalText(s.isNameSet(), s.name())},
        {QStringLiteral("mediaFloder"), optionalText(s.isMediaFloderSet(), s.mediaFloder())},
        {QStringLiteral("fileExtension"), optionalText(s.isFileExtensionSet(), s.fileExtension())},
        {QStringLiteral("newlinesToBR"), qulonglong(s.newlinesToBR())},
        {QStringLiteral("folderType"), qlonglong(s.folderType())},
        {QStringLiteral("orderBy"), qulonglong(s.orderBy())},
        {QStringLiteral("autoUploadInsertedImage"), s.autoUploadInsertedImage()},
        {QStringLiteral("autoUploadInsertedImageKey"),
         optionalText(s.isAutoUploadInsertedImageKeySet(), s.autoUploadInsertedImageKey())},
    };
}

bool applySetting(KPLExternalSettingData &s, const QString &key, const QString &value)
{
    // Parsing is part of each numeric condition, so a bad number matches no branch and ends in the
    // final else like an unknown key: orderBy=x returns false and sets nothing.
    quint64 number = 0;
    if (key == QLatin1String("name")) {
        s.setName(value);
    } else if (key == QLatin1String("mediaFloder")) {
        s.setMediaFloder(value);
    } else if (key == QLatin1String("fileExtension")) {
        s.setFileExtension(value);
    } else if (key == QLatin1String("autoUploadInsertedImageKey")) {
        s.setAutoUploadInsertedImageKey(value);
    } else if (key == QLatin1String("newlinesToBR") && parseCount(value, &number)) {
        s.setNewlinesToBR(number);
    } else if (key == QLatin1String("folderType") && parseCount(value, &number)) {
        s.setFolderType(number);
    } else if (key == QLatin1String("orderBy") && parseCount(value, &number)) {
        s.setOrderBy(number);
    } else if (key == QLatin1String("autoUploadInsertedImage")
               && (value == QLatin1String("true") || value == QLatin1String("false"))) {
        s.setAutoUploadInsertedImage(value == QLatin1String("true"));
    } else {
        return false;
    }
    return true;
}

int settings(const QStringList &args)
{
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ext settings DIR [--set KEY=VALUE]... [--save]"));
    }
    // The pairs are only collected here, so the whole command line is checked before the settings
    // object is created.
    QList<QPair<QString, QString>> sets;
    bool save = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--save")) {
            save = true;
        } else if (args[i] == QLatin1String("--set") && i + 1 < args.size() && args[i + 1].contains(QLatin1Char('='))) {
            const QString pair = args[++i];
            // Splits at the first equals sign, so name=a=b sets name to "a=b", and name= sets it
            // to an empty text. The condition above ensures that there is one.
            const qsizetype eq = pair.indexOf(QLatin1Char('='));
            sets.append({pair.left(eq), pair.mid(eq + 1)});
        } else {
            return DevCommand::fail(QStringLiteral("usage: ext settings DIR [--set KEY=VALUE]... [--save]"));
        }
    }
    KPLExternalSettingData data(QUrl::fromLocalFile(absolute(args[0])));
    // Applied in the order given, so the last of two values for one key wins. A pair that is
    // refused returns before saveData(), and the earlier pairs are not saved either.
    for (const auto &[key, value] : sets) {
        if (!applySetting(data, key, value)) {
            return DevCommand::fail(QStringLiteral("cannot set %1 to %2").arg(key, value));
        }
    }
    QVariantMap map;
    if (save) {
        // The map is read after the save, so it shows the settings as saveData() leaves them. The
        // extra saved key appears only with --save and carries the save's result.
        const bool saved = data.saveData();
        map = settingsMap(data);
        map.insert(QStringLiteral("saved"), saved);
    } else {
        map = settingsMap(data);
    }
    outLine(jsonLine(map));
    return 0;
}

// ---- scan ----

void printNodes(KPLExternalCategoryItem &node, int depth, int maxDepth, QString &out)
{
    // Walks depth first, printing a node before its children. The first call passes depth 1 for
    // the root's children, so the root itself has no row; with a maximum of 2, their children are
    // printed too and the recursion stops there.
    for (const auto &child : node.children()) {
        // A child that isn't a category item gives null here and is skipped along with whatever
        // lies below it.
        const KPLExternalCategoryItemPtr item = KPLExternalCategoryItem::fromItem(child);
        if (!item) {
            continue;
        }
        out += QStringLiteral("%1\t%2\t%3\t%4\n").arg(depth).arg(item->catType()).arg(item->sortNumber()).arg(item->name());
        if (depth < maxDepth) {
            printNodes(*item, depth + 1, maxDepth, out);
        }
    }
}

// Counts the map itself plus all maps nested under children. A map without that key counts as 1,
// so a root with two leaves gives 3; unlike the printed rows, the total includes the root.
int countNodes(const QVariantMap &coded)
{
    int n = 1;
    for (const QVariant &child : coded.value(QStringLiteral("children")).toList()) {
        n += countNodes(child.toMap());
    }
    return n;
}

int scan(const QStringList &args)
{
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ext scan DIR [--depth N] [--encode]"));
    }
    quint64 depth = 1;
    bool encode = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--encode")) {
            // Zero parses as a number but is refused by the second test, so depth is at least 1
            // from here on.
            encode = true;
        } else if (args[i] == QLatin1String("--depth") && i + 1 < args.size() && parseCount(args[i + 1], &depth)
                   && depth > 0) {
            ++i;
        } else {
            return DevCommand::fail(QStringLiteral("usage: ext scan DIR [--depth N] [--encode]"));
        }
    }
    const QString dir = absolute(args[0]);
    if (!QFileInfo(dir).isDir()) {
        return DevCommand::fail(QStringLiteral("%1 is not a folder").arg(args[0]));
    }
    KPLExternalCategoryItemPtr root = KPLExternalCategoryItem::initWithFullPath(dir);
    QString out;
    // The cap comes before the cast, so a huge N can't wrap to a negative int and cut the walk
    // short. It also bounds the recursion.
    printNodes(*root, 1, int(std::min<quint64>(depth, 100000)), out);
    DevCommand::out(out);
    if (encode) {
        outLine(QStringLiteral("encoded %1").arg(countNodes(root->encodeWithCoder())));
    }
    return 0;
}

// ---- row ----

QString isoDate(const QDateTime &date)
{
    // Converting to UTC makes the text independent of the machine's time zone: 12:00 at +02:00
    // prints as 10:00:00Z. An invalid date gives an empty value.
    return date.isValid() ? date.toUTC().toString(Qt::ISODate) : QString();
}

int row(const QStringList &args)
{
    if (args.size() != 1) {
        return DevCommand::fail(QStringLiteral("usage: ext row FILE"));
    }
    const KPLExternalListDataItem item(absolute(args[0]));
    QString out;
    out += QStringLiteral("fileName=%1\n").arg(item.fileName());
    // A negative size prints as an empty value, while an empty file still prints 0.
    out += QStringLiteral("size=%1\n").arg(item.fileSize() >= 0 ? QString::number(item.fileSize()) : QString());
    out += QStringLiteral("created=%1\n").arg(isoDate(item.creationDate()));
    out += QStringLiteral("modified=%1\n").arg(isoDate(item.modificationDate()));
    // Kept last because the content is written unescaped: line breaks in it would run on into
    // further output lines.
    out += QStringLiteral("content=%1\n").arg(item.content());
    DevCommand::out(out);
    return 0;
}

// ---- recent ----

int recent(int argc, char **argv, const QStringList &args)
{
    const QString sub = args.value(0);
    // The shape of the command is settled before the application and delegate are built, so below
    // this point the subcommand is either list or add with at least one path.
    if (!(sub == QLatin1String("list") && args.size() == 1) && !(sub == QLatin1String("add") && args.size() >= 2)) {
        return DevCommand::fail(QStringLiteral("usage: ext recent list | ext recent add PATH..."));
    }
    ToolApplication tool(argc, argv);
    AppDelegateHolder delegate;
    delegate.make();
    const QString dir = dataDir(delegate);
    if (dir.isEmpty()) {
        return DevCommand::fail(QStringLiteral("the data root can't be made"));
    }
    KPLExternalRecentDocumentManager recentDocuments(dir);
    if (sub == QLatin1String("list")) {
        QString out;
        for (const QString &path : recentDocuments.items()) {
            out += path + QLatin1Char('\n');
        }
        DevCommand::out(out);
        return 0;
    }
    for (qsizetype i = 1; i < args.size(); ++i) {
        // Paths are passed on as typed, without absolute(). They are added in argument order, and
        // a single save follows the last one.
        recentDocuments.addItem(args[i]);
    }
    if (!recentDocuments.saveItemsReportingResult()) {
        std::fprintf(stderr, "vorn-dev: the recent documents were not saved\n");
        return 1;
    }
    return 0;
}

// ---- tree-data ----

int treeData(int argc, char **argv, const QStringList &args)
{
    if (!args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ext tree-data"));
    }
    ToolApplication tool(argc, argv);
    AppDelegateHolder delegate;
    delegate.make();
    bool done = false;
    ExternalFolders *folders = delegate.owners().externalFolders;
    folders->fetchExternalTreeDataWithCompletion([&] { done = true; });
    // No event loop runs between the fetch and this test, so the completion has to be called
    // before the fetch returns; otherwise the command fails here.
    if (!done) {
        return DevCommand::fail(QStringLiteral("the tree data was not built"));
    }
    QString out;
    auto line = [&out](const std::shared_ptr<KPLBaseTreeItem> &item) {
        const KPLExternalCategoryItemPtr node = KPLExternalCategoryItem::fromItem(item);
        if (node) {
            out += QStringLiteral("%1\t%2\t%3\t%4\n")
                       .arg(node->catType())
                       .arg(node->sortNumber())
                       .arg(node->name(), node->fullPath());
        }
    };
    // Prints two levels only: each top item, then its direct children. Nothing in a row marks the
    // level, so the order of the rows carries the grouping.
    for (const auto &top : folders->externalTreeData()) {
        line(top);
        for (const auto &child : top->children()) {
            line(child);
        }
    }
    DevCommand::out(out);
    return 0;
}

// ---- watch ----

int watch(int argc, char **argv, const QStringList &args)
{
    double seconds = 0;
    double latency = 1.0;
    double window = 1.3;
    // Options come in name and value pairs, hence the step of two. An unknown name leaves target
    // null and is caught before parseSeconds() could write through it; a name without a value
    // fails the size test.
    for (qsizetype i = 0; i < args.size(); i += 2) {
        double *target = args[i] == QLatin1String("--seconds") ? &seconds
            : args[i] == QLatin1String("--latency")            ? &latency
            : args[i] == QLatin1String("--window")             ? &window
                                                               : nullptr;
        if (!target || i + 1 >= args.size() || !parseSeconds(args[i + 1], target)) {
            return DevCommand::fail(QStringLiteral("usage: ext watch [--seconds S] [--latency S] [--window S]"));
        }
    }
    ToolApplication tool(argc, argv);
    QElapsedTimer clock;
    // Started before the delegate is built, so the ms values printed below include the setup time.
    clock.start();
    AppDelegateHolder delegate;
    delegate.make();
    const QString dir = dataDir(delegate);
    if (dir.isEmpty()) {
        return DevCommand::fail(QStringLiteral("the data root can't be made"));
    }
    KPLExternalSourceItemManager list(dir);
    QObject observer;
    // In place before the controller is constructed, so a notification posted during its
    // construction is printed too.
    NotificationCenter::defaultCenter().addObserver(
        &observer, kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification, [&clock](const Notification &n) {
            const QStringList paths = n.userInfo.value(QStringLiteral("changePaths")).toStringList();
            QJsonObject line{{QStringLiteral("ms"), clock.elapsed()},
                             {QStringLiteral("changePaths"), QJsonArray::fromStringList(paths)}};
            outLine(QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact)));
        });
    // Declared after the list it is given a pointer to, so it is destroyed first and the list
    // outlives it.
    KPLDirWatchingController controller(&list, latency, window);
    QObject::connect(&controller, &KPLDirWatchingController::watchesPlaced, [](int folders, int directories) {
        outLine(QStringLiteral("watching %1 %2").arg(folders).arg(directories));
    });
    // With no paths to listen on, this prints the line itself, so a script waiting for a
    // "watching" line gets one even when the folder list is empty.
    if (controller.eventListenerPaths().isEmpty()) {
        outLine(QStringLiteral("watching 0 0"));
    }
    if (seconds > 0) {
        // The timer can fire only once exec() runs. 1.5 seconds becomes 1500 ms; at 0 no timer is
        // set and the loop runs until something else ends the process.
        QTimer::singleShot(int(std::lround(seconds * 1000)), tool.app.get(), &QCoreApplication::quit);
    }
    return tool.app->exec();
}

int runExt(int argc, char **argv, const QStringList &args)
{
    // value(0) and mid(1) are well defined on an empty list, so a bare command matches no
    // subcommand and ends in the full usage text.
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("folders")) {
        return folders(argc, argv, rest);
    }
    if (sub == QLatin1String("settings")) {
        return settings(rest);
    }
    if (sub == QLatin1String("scan")) {
        return scan(rest);
    }
    if (sub == QLatin1String("row")) {
        return row(rest);
    }
    if (sub == QLatin1String("recent")) {
        return recent(argc, argv, rest);
    }
    if (sub == QLatin1String("tree-data")) {
        return treeData(argc, argv, rest);
    }
    if (sub == QLatin1String("watch")) {
        return watch(argc, argv, rest);
    }
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// A global object, so it is constructed before main() runs. It ties the command word to its usage
// text and to runExt(), which nothing else here calls.
DevCommand extCommand("ext", kUsage, runExt);

} // namespace

} // namespace CmdExt
