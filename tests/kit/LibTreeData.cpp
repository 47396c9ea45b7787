#include "tests/kit/LibTreeData.h"

#include "tests/kit/DevCommand.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/LibraryRegistry.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBManager.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>

namespace {

void printItems(const KPLTreeItemList &items, int depth, QString &out)
{
    for (const auto &child : items) {
        const KPLCatTreeItemPtr item = KPLCatTreeItem::fromItem(child);
        if (!item) {
            continue;
        }
        out += QString(depth * 2, QLatin1Char(' '))
            + QStringLiteral("%1 %2 %3\n").arg(item->name()).arg(item->uuid()).arg(item->itemCount());
        // The fixed items keep their order; categories show by their sort.
        KPLTreeItemList children;
        if (depth == 0) {
            children = item->children();
        } else {
            for (const KPLCatTreeItemPtr &c : item->sortedChildren()) {
                children.append(c);
            }
        }
        printItems(children, depth + 1, out);
    }
}

} // namespace

int runLibTreeData(int argc, char **argv, const QStringList &args)
{
    if (args.size() != 1) {
        return DevCommand::fail(QStringLiteral("usage: lib tree-data DIR"));
    }
    const QString dir = QFileInfo(args[0]).absoluteFilePath();
    if (!QFileInfo(dir + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(dir + QStringLiteral("/docs")).isDir()) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(args[0]));
    }
    {
        // The tree data shows an unreadable library as an empty one; say so instead.
        KPLDBManager manager(dir + QStringLiteral("/mainlib.db"));
        bool treeOk = false, inboxOk = false, uncategorizedOk = false, trashOk = false;
        manager.getAllItemDBCatTree(&treeOk);
        manager.getAllItemsDBArticleCount(&inboxOk);
        manager.getUnCatsItemsDBArticleCount(&uncategorizedOk);
        manager.getTrashItemsDBArticleCount(&trashOk);
        if (!treeOk || !inboxOk || !uncategorizedOk || !trashOk) {
            return failUnreadableLibrary(args[0]);
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppDelegateHolder delegate;
    delegate.makeWithMainLibrary(QDir::cleanPath(dir));
    QEventLoop loop;
    bool done = false;
    delegate.owners().libraries->fetchLibraryTreeDataWithCompletion([&] {
        done = true;
        loop.quit();
    });
    if (!done) {
        loop.exec();
    }
    QString out;
    KPLTreeItemList top;
    for (const auto &item : delegate.owners().libraries->libraryCatsTreeContent()) {
        top.append(item);
    }
    printItems(top, 0, out);
    DevCommand::out(out);
    return 0;
}
