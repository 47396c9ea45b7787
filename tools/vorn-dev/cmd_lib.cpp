// vorn-dev lib: creates a library folder and adds to it, and prints its category tree and counts.
#include "tests/kit/DevCommand.h"
#include "tests/kit/LibList.h"
#include "tests/kit/LibMove.h"
#include "tests/kit/LibTreeData.h"

#include "library/KPLLibraryDocumentImport.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace CmdLib {

namespace {

QString dbPathOf(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("mainlib.db"));
}

// Looks only for the docs folder and the database file and does not open the database. A damaged
// one passes here and shows up when it is read, through failUnreadableLibrary.
bool isLibrary(const QString &dir)
{
    return QFileInfo(QDir(dir).filePath(QStringLiteral("docs"))).isDir() && QFileInfo::exists(dbPathOf(dir));
}

// *out is written only when the whole text is a number, so a caller's default survives a failed
// parse. Signs are accepted; callers that need a positive id check that themselves.
bool parseId(const QString &text, qint64 *out)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (ok) {
        *out = v;
    }
    return ok;
}

// Only an existing database stops the command. DIR may be missing or may already hold other files,
// because mkpath also succeeds for folders that are there.
int create(const QStringList &args)
{
    if (args.size() != 1) {
        return DevCommand::fail(QStringLiteral("usage: lib create DIR"));
    }
    const QString dir = args[0];
    if (QFileInfo::exists(dbPathOf(dir))) {
        return DevCommand::fail(QStringLiteral("%1 already holds a library database").arg(dir));
    }
    // The folders come first: mkpath also creates DIR itself, and the database file needs that
    // folder to exist.
    QDir root(dir);
    if (!root.mkpath(QStringLiteral("docs")) || !root.mkpath(QStringLiteral("metadata"))) {
        return DevCommand::fail(QStringLiteral("cannot create the folders of %1").arg(dir));
    }
    if (!LibrarySchema::createDatabase(dbPathOf(dir))) {
        return DevCommand::fail(QStringLiteral("cannot create %1").arg(dbPathOf(dir)));
    }
    return 0;
}

// Everything that can be judged from the arguments is checked before the database is opened, and
// the new uuid is printed only after the row was stored. A script can therefore take any output as
// the id of a real category.
int addCat(const QStringList &args)
{
    if (args.size() < 2) {
        return DevCommand::fail(QStringLiteral("usage: lib add-cat DIR NAME [--parent UUID] [--type 11|12|13]"));
    }
    const QString dir = args[0];
    const QString name = args[1];
    qint64 parent = 0;
    qint64 type = 0;
    // Options are read as name and value pairs, hence the step of 2. An odd word at the end has no
    // partner and is reported as lacking a value.
    for (int i = 2; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(args[i]));
        }
        if (args[i] == QLatin1String("--parent")) {
            if (!parseId(args[i + 1], &parent) || parent <= 0) {
                return DevCommand::fail(QStringLiteral("bad parent uuid: %1").arg(args[i + 1]));
            }
        } else if (args[i] == QLatin1String("--type")) {
            // A range test is enough because the three types are the consecutive numbers 11, 12
            // and 13.
            if (!parseId(args[i + 1], &type) || type < KPLCatTypeSite || type > KPLCatTypeSubCategory) {
                return DevCommand::fail(QStringLiteral("type must be 11, 12 or 13"));
            }
        } else {
            return DevCommand::fail(QStringLiteral("unknown option %1").arg(args[i]));
        }
    }
    // 0 means that --type was not given; the range test above keeps a user from passing it. The
    // default follows the parent, so a plain "--parent UUID" makes a sub-category.
    if (type == 0) {
        type = parent ? KPLCatTypeSubCategory : KPLCatTypeGeneral;
    }
    // Both sides must agree. "--type 13" alone gives true against false and fails; "--type 12
    // --parent 5" gives false against true and fails too.
    if ((type == KPLCatTypeSubCategory) != (parent != 0)) {
        return DevCommand::fail(QStringLiteral("a sub-category (13) needs --parent; 11 and 12 are top-level"));
    }
    if (!isLibrary(dir)) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(dir));
    }
    KPLDBManager manager(dbPathOf(dir));
    if (parent && !manager.itemDBCatWithUUID(parent)) {
        return DevCommand::fail(QStringLiteral("no category %1").arg(parent));
    }
    // Top-level categories sort below the tree's fixed items (Inbox 1 to Trash 4), as the
    // application files them.
    qint64 sort = parent ? 0 : 4;
    // Finds the highest sort value among the siblings, so that the new category goes last. With
    // siblings at 1, 2 and 3 under a parent it gets 4; the first child of a parent gets 1, and the
    // first top-level category gets 5.
    for (const KPLDBCat &cat : manager.getAllItemsDBCat()) {
        if (cat.pid() == parent) {
            sort = std::max(sort, cat.sort());
        }
    }
    KPLDBCat cat;
    cat.setUuid(DocumentId::mint(dir));
    cat.setPid(parent);
    cat.setName(name);
    cat.setCatType(int(type));
    cat.setSort(sort + 1);
    if (!manager.insertItemDBCat(cat)) {
        return DevCommand::fail(QStringLiteral("the category was not stored"));
    }
    DevCommand::out(QString::number(cat.uuid()) + QLatin1Char('\n'));
    return 0;
}

// The document file is written before its database row, because writing the file is what settles
// the uuid that the row, the categories and the tags then use.
int addArticle(const QStringList &args)
{
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: lib add-article DIR [--cat UUID]... [--tag NAME]..."));
    }
    const QString dir = args[0];
    QList<qint64> cats;
    QStringList tags;
    // --cat and --tag may be repeated; their values are collected in the order given.
    for (int i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(args[i]));
        }
        if (args[i] == QLatin1String("--cat")) {
            qint64 id = 0;
            if (!parseId(args[i + 1], &id)) {
                return DevCommand::fail(QStringLiteral("bad category uuid: %1").arg(args[i + 1]));
            }
            cats.append(id);
        } else if (args[i] == QLatin1String("--tag")) {
            if (args[i + 1].isEmpty()) {
                return DevCommand::fail(QStringLiteral("a tag needs a name"));
            }
            tags.append(args[i + 1]);
        } else {
            return DevCommand::fail(QStringLiteral("unknown option %1").arg(args[i]));
        }
    }
    if (!isLibrary(dir)) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(dir));
    }
    KPLDBManager manager(dbPathOf(dir));
    // Every category is looked up before anything is written, so an unknown id leaves neither a
    // file nor a row behind.
    for (qint64 id : cats) {
        if (!manager.itemDBCatWithUUID(id)) {
            return DevCommand::fail(QStringLiteral("no category %1").arg(id));
        }
    }
    // Created only where no file is (another process may draw the same id), so the removal below
    // can only ever take this command's own file.
    qint64 uuid = 0;
    QString why;
    if (!KPLLibraryDocumentImport::writeNewDocumentFile(dir, QByteArrayLiteral("# "), &uuid, &why)) {
        return DevCommand::fail(QStringLiteral("cannot write a new document in %1: %2").arg(dir, why));
    }
    // Has to name the same file that writeNewDocumentFile created, since this path is the one
    // removed if the row can't be stored.
    const QString file = QDir(dir).filePath(QStringLiteral("docs/%1.md").arg(uuid));
    // The clock is read once, so the three dates of a new article are equal to the second.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    KPLDBArticle article;
    article.setUuid(uuid);
    article.setType(KPLArticleTypePost);
    article.setState(KPLArticleStateNormal);
    article.setSort(uuid);
    article.setDateAdd(now);
    article.setDateModif(now);
    article.setDateArt(now);
    // Without its row the new file would be an orphan in docs/, so it is taken away again before
    // the failure is reported.
    if (!manager.insertItemDBArticle(article)) {
        QFile::remove(file);
        return DevCommand::fail(QStringLiteral("the document was not stored"));
    }
    // Without --cat or --tag the matching update is skipped, so an empty list is never passed on.
    if (!cats.isEmpty() && !manager.updateDBArticleWithCatIIDS(uuid, cats)) {
        return DevCommand::fail(QStringLiteral("the categories of %1 were not stored").arg(uuid));
    }
    if (!tags.isEmpty() && !manager.updateDBArticleWithTagNames(uuid, tags)) {
        return DevCommand::fail(QStringLiteral("the tags of %1 were not stored").arg(uuid));
    }
    DevCommand::out(QString::number(uuid) + QLatin1Char('\n'));
    return 0;
}

// Walks the tree depth first and appends to out, each parent before its children, two spaces per
// level. A node "Notes" with uuid 17 and 3 items at depth 2 becomes "    Notes 17 3".
void printTree(const QList<KPLCatTreeItemPtr> &nodes, int depth, QString &out)
{
    for (const auto &node : nodes) {
        out += QString(depth * 2, QLatin1Char(' '))
            + QStringLiteral("%1 %2 %3\n").arg(node->name()).arg(node->uuid()).arg(node->itemCount());
        // Children arrive in order from sortedChildren(); the top level has no parent to do that,
        // so tree() sorts the roots before calling.
        printTree(node->sortedChildren(), depth + 1, out);
    }
}

int tree(const QStringList &args)
{
    if (args.size() != 1) {
        return DevCommand::fail(QStringLiteral("usage: lib tree DIR"));
    }
    if (!isLibrary(args[0])) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(args[0]));
    }
    KPLDBManager manager(dbPathOf(args[0]));
    // ok tells an unreadable database from an empty tree. With ok set and no roots, the command
    // prints nothing and succeeds.
    bool ok = false;
    QList<KPLCatTreeItemPtr> roots = manager.getAllItemDBCatTree(&ok);
    if (!ok) {
        return failUnreadableLibrary(args[0]);
    }
    // A stable sort keeps roots with equal sort values in the order the manager returned them, so
    // the output does not vary between runs on the same result.
    std::stable_sort(roots.begin(), roots.end(),
                     [](const KPLCatTreeItemPtr &a, const KPLCatTreeItemPtr &b) { return a->sort() < b->sort(); });
    QString out;
    printTree(roots, 0, out);
    DevCommand::out(out);
    return 0;
}

int counts(const QStringList &args)
{
    if (args.size() != 1) {
        return DevCommand::fail(QStringLiteral("usage: lib counts DIR"));
    }
    if (!isLibrary(args[0])) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(args[0]));
    }
    KPLDBManager manager(dbPathOf(args[0]));
    // Each count has its own flag, and nothing is printed unless all three queries worked. A
    // printed 0 is thus a real count and not a failed query.
    bool inboxOk = false, uncategorizedOk = false, trashOk = false;
    const qint64 inbox = manager.getAllItemsDBArticleCount(&inboxOk);
    const qint64 uncategorized = manager.getUnCatsItemsDBArticleCount(&uncategorizedOk);
    const qint64 trash = manager.getTrashItemsDBArticleCount(&trashOk);
    if (!inboxOk || !uncategorizedOk || !trashOk) {
        return failUnreadableLibrary(args[0]);
    }
    DevCommand::out(QStringLiteral("inbox %1\nuncategorized %2\ntrash %3\n").arg(inbox).arg(uncategorized).arg(trash));
    return 0;
}

// value(0) gives an empty string when there are no arguments, so a bare "lib" matches no
// subcommand and falls through to the usage message. The subcommands get the list without their
// own name, which is why DIR is args[0] in them.
int runLib(int argc, char **argv, const QStringList &args)
{
    const QString sub = args.value(0);
    const QStringList rest = args.mid(1);
    if (sub == QLatin1String("create")) {
        return create(rest);
    }
    if (sub == QLatin1String("add-cat")) {
        return addCat(rest);
    }
    if (sub == QLatin1String("add-article")) {
        return addArticle(rest);
    }
    if (sub == QLatin1String("tree")) {
        return tree(rest);
    }
    if (sub == QLatin1String("counts")) {
        return counts(rest);
    }
    if (sub == QLatin1String("tree-data")) {
        return runLibTreeData(argc, argv, rest);
    }
    if (sub == QLatin1String("list")) {
        return runLibList(argc, argv, rest);
    }
    if (sub == QLatin1String("move")) {
        return runLibMove(argc, argv, rest);
    }
    return DevCommand::fail(QStringLiteral("usage: lib create|add-cat|add-article|tree|counts|tree-data|list|move ..."));
}

DevCommand libCommand("lib",
                      "lib create DIR | lib add-cat DIR NAME [--parent UUID] [--type 11|12|13] | "
                      "lib add-article DIR [--cat UUID]... [--tag NAME]... | lib tree DIR | lib counts DIR | "
                      "lib tree-data DIR | lib list DIR (--item 14|15|18|19 | --cat UUID | --tag ID [--within ID]) | "
                      "lib move OLD NEW",
                      runLib);

} // namespace

} // namespace CmdLib

// Defined outside CmdLib so that other subcommand sources can link to it. It still reaches
// dbPathOf because names of an unnamed namespace are visible through the namespace around it,
// within the same source.
int failUnreadableLibrary(const QString &dir)
{
    return DevCommand::fail(QStringLiteral("the library can't be read: %1").arg(CmdLib::dbPathOf(dir)));
}
