// vorn-dev ui tree, run as a user runs it on real library files: new, moved and deleted
// categories, documents dropped on the tree, exports and the category popovers.
#include "tests/support/TestSupport.h"

#include "librarydb/SqlConnection.h"
#include "librarydb/SqlStatement.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// These tests drive vorn-dev ui tree against a real library in a temporary home and check both the
// JSON it prints and the rows it leaves in the database. A test builds its data with cat() and
// doc(), shapes or reads the tables directly with sql() and query(), and passes a list of steps to
// tree(). Steps of one tree() call run in one process and are looked up by position with step(). A
// later tree() call is a new process, so what it sees of earlier steps comes from the files in the
// temporary home.
class TreeCommand : public ::testing::Test
{
protected:
    // The runtime folder has to exist before the first command, because vornDev() points
    // XDG_RUNTIME_DIR at it. A failed ASSERT here makes gtest skip the test body, so no test runs
    // without its library.
    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(home.path() + "/runtime"));
        dir = home.path() + "/lib";
        ASSERT_EQ(vornDev({"lib", "create", dir}).first, 0);
    }

    // Returns the exit code and standard output. A command that can't start or runs past 90
    // seconds gives -1 with empty output and leaves `err` untouched, which the exit code checks in
    // the callers turn into a test failure.
    std::pair<int, QByteArray> vornDev(const QStringList &args, QString *err = nullptr)
    {
        // The rest of the environment is inherited, but the home and XDG folders move into the
        // temporary one, so settings and caches of whoever runs the tests neither affect the
        // result nor get changed. The offscreen platform lets windows open without a display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_CACHE_HOME", home.path() + "/.cache");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VORN_DEV_PATH), args);
        if (!p.waitForFinished(90000)) {
            p.kill();
            // Waits for the killed process to be gone before the QProcess is destroyed.
            p.waitForFinished();
            return {-1, {}};
        }
        if (err) {
            *err = QString::fromUtf8(p.readAllStandardError());
        }
        return {p.exitCode(), p.readAllStandardOutput()};
    }

    // Returns the new category's id as the command prints it, without the line end, so that it can
    // be pasted into steps and SQL. Without `parent` the category goes to the top level.
    QString cat(const QString &name, const QString &parent = {}, const QString &type = {})
    {
        QStringList args{"lib", "add-cat", dir, name};
        if (!parent.isEmpty()) {
            args << "--parent" << parent;
        }
        if (!type.isEmpty()) {
            args << "--type" << type;
        }
        const auto r = vornDev(args);
        EXPECT_EQ(r.first, 0);
        return QString::fromUtf8(r.second).trimmed();
    }

    // Adds an article to the given categories and then writes its Markdown file, named by the id,
    // under docs. The checks are EXPECT because gtest's ASSERT can't be used in a function that
    // returns a value.
    QString doc(const QStringList &cats = {})
    {
        QStringList args{"lib", "add-article", dir};
        for (const QString &c : cats) {
            args << "--cat" << c;
        }
        const auto r = vornDev(args);
        EXPECT_EQ(r.first, 0);
        const QString id = QString::fromUtf8(r.second).trimmed();
        EXPECT_TRUE(VornTest::writeFile(dir + "/docs/" + id + ".md", "# Doc " + id.toUtf8() + "\n"));
        return id;
    }

    // Runs the steps; the printed JSON.
    QJsonObject tree(const QStringList &steps)
    {
        // Standard error is kept apart from the JSON and shown when the command fails.
        QString err;
        const auto r = vornDev(QStringList{"ui", "tree", dir} + steps, &err);
        EXPECT_EQ(r.first, 0) << err.toStdString();
        return QJsonDocument::fromJson(r.second).object();
    }

    // Changes the database behind the command's back, to set up orders, names or failures. Several
    // statements may be given, separated by semicolons. The ASSERTs leave this helper on failure,
    // not the test that called it.
    void sql(const QString &statement)
    {
        SqlConnection db(dir + "/mainlib.db");
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch(statement.toUtf8().constData()));
    }

    // The first column of every row of a query, as text.
    QStringList query(const QString &statement)
    {
        // Rows come in the order the query gives, so a caller that expects several needs an ORDER
        // BY for a stable comparison.
        SqlConnection db(dir + "/mainlib.db");
        EXPECT_TRUE(db.open());
        SqlStatement q(db, statement.toUtf8().constData());
        QStringList out;
        while (q.next()) {
            out << q.text(0);
        }
        return out;
    }

    // `n` counts from 0 over all steps passed to tree(), including ones such as "answer 2" that
    // merely prepare the next.
    static QJsonObject step(const QJsonObject &out, int n) { return out["steps"].toArray()[n].toObject(); }

    // The tree rows as "name:kind:sort" in shown order, under `parent` (0: the top level).
    static QStringList rows(const QJsonObject &out, const QString &parent)
    {
        QStringList list;
        for (const QJsonValue &v : out["tree"].toArray()) {
            const QJsonObject row = v.toObject();
            // Ids up to 999 are left out, which drops fixed items such as 14 and 15 and keeps the
            // categories a test made. JSON numbers are doubles, and the cast to qint64 makes a
            // large id print in full digits instead of an exponent form.
            if (QString::number(qint64(row["pid"].toDouble())) == parent && row["uuid"].toDouble() > 999) {
                list << QStringLiteral("%1:%2:%3").arg(row["name"].toString()).arg(row["kind"].toInt()).arg(row["sort"].toInt());
            }
        }
        return list;
    }

    // The names of the notifications a step posted, in order and with repeats, so callers can
    // count them.
    static QStringList names(const QJsonArray &posted)
    {
        QStringList list;
        for (const QJsonValue &v : posted) {
            list << v.toObject()["name"].toString();
        }
        return list;
    }

    QTemporaryDir home;
    QString dir;
};

} // namespace

TEST_F(TreeCommand, NewCategoriesFollowTheLastAndOpenThePopoverOfTheirKind)
{
    const QJsonObject out = tree({"new-top general", "new-top general", "new-top site"});
    // In a new library the first category gets sort 5 and the following ones count on from there.
    // General categories have kind 12, sites 11.
    EXPECT_EQ(rows(out, "0"), (QStringList{"Category:12:5", "Category:12:6", "Category:11:7"}));
    EXPECT_EQ(step(out, 0)["result"].toString(), "ok");
    EXPECT_EQ(step(out, 0)["popover"].toObject()["class"].toString(), "KPLCatEditSiteOffViewController");
    EXPECT_EQ(step(out, 0)["popover"].toObject()["controls"].toObject()["tbName"].toString(), "Category");
    EXPECT_EQ(step(out, 2)["popover"].toObject()["class"].toString(), "KPLCatEditSiteOnViewController");
    QString site;
    // The steps don't name the id of what they made, so the site is found by its kind. Just one of
    // the three has kind 11.
    for (const QJsonValue &row : out["tree"].toArray()) {
        if (row.toObject()["kind"].toInt() == 11) {
            site = QString::number(qint64(row.toObject()["uuid"].toDouble()));
        }
    }
    EXPECT_EQ(step(out, 2)["selected"].toDouble(), site.toDouble());

    const QString general = cat("Plain");
    // The kind of the parent decides the popover: below the site it is the "On" one, below the
    // general category the "Off" one.
    const QJsonObject sub = tree({"new-sub " + site, "new-sub " + general, "new-sub 15"});
    EXPECT_EQ(step(sub, 0)["popover"].toObject()["class"].toString(), "KPLCatEditFloderOnViewController");
    EXPECT_EQ(step(sub, 1)["popover"].toObject()["class"].toString(), "KPLCatEditFloderOffViewController");
    // A sub-category has kind 13, and the first below a parent starts at sort 1.
    EXPECT_EQ(rows(sub, site), QStringList{"Untitled:13:1"});
    // A fixed item takes no sub-category.
    EXPECT_EQ(step(sub, 2)["result"].toString(), "none");
    EXPECT_EQ(step(sub, 2)["alerts"].toArray()[0].toObject()["message"].toString(), "Please select parent category !");
}

TEST_F(TreeCommand, DraggedCategoriesAreRenumberedInTheirNewOrderInOneTransaction)
{
    const QString c = cat("C");
    const QString a = cat("A", c, "13"), b = cat("B", c, "13"), d = cat("D", c, "13");
    const QString s = cat("S", {}, "11");
    // Fixes the starting order as A, B, D, so the expected positions don't depend on the sort
    // values add-cat gives.
    sql(QStringLiteral("UPDATE cat SET sort = 1 WHERE uuid = %1; UPDATE cat SET sort = 2 WHERE uuid = %2;"
                       "UPDATE cat SET sort = 3 WHERE uuid = %3;").arg(a, b, d));

    // The step takes the dragged category, the new parent and the index among its children; -1
    // means dropped onto the parent row itself.
    const QJsonObject first = tree({"drag " + b + " " + c + " 0"});
    EXPECT_EQ(step(first, 0)["result"].toString(), "ok");
    EXPECT_EQ(step(first, 0)["commits"].toInt(), 1);
    // All the children are renumbered from 80, not just the moved one: B takes 80, A 81 and D 82.
    // The next line checks that the same order was stored.
    EXPECT_EQ(rows(first, c), (QStringList{"B:13:80", "A:13:81", "D:13:82"}));
    EXPECT_EQ(query("SELECT name FROM cat WHERE pid = " + c + " ORDER BY sort"), (QStringList{"B", "A", "D"}));

    // The index is a gap in the list as shown. From B, A, D, index 3 is the gap after D, which
    // gives A, D, B.
    const QJsonObject after = tree({"drag " + b + " " + c + " 3"});
    EXPECT_EQ(rows(after, c), (QStringList{"A:13:80", "D:13:81", "B:13:82"}));

    // Refused: into itself or below, and among the fixed items; nothing is written.
    const QJsonObject refused = tree({"drag " + c + " " + a + " -1", "drag " + c + " " + c + " 0", "drag " + s + " 0 2",
                                      "drag " + s + " 0 0", "drag " + a + " 14 -1"});
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(step(refused, i)["result"].toString(), "refused") << i;
        EXPECT_EQ(step(refused, i)["commits"].toInt(), 0) << i;
    }
    // The tree as printed has to be unchanged too, sort numbers included.
    EXPECT_EQ(rows(refused, c), rows(after, c));

    // A site dropped onto the group row becomes a general category, last.
    const QJsonObject top = tree({"drag " + s + " 0 -1"});
    EXPECT_EQ(step(top, 0)["result"].toString(), "ok");
    // The top level is numbered from 80 as well: C comes first, so S gets 81. Its kind changes
    // from 11 to 12, which the next line checks in the database.
    EXPECT_EQ(rows(top, "0").last(), "S:12:81");
    EXPECT_EQ(query("SELECT catType FROM cat WHERE uuid = " + s), QStringList{"12"});
}

TEST_F(TreeCommand, AFailedWriteOfOneMovedRowChangesNothing)
{
    const QString c = cat("C");
    const QString a = cat("A", c, "13"), b = cat("B", c, "13");
    const QString x = cat("X");
    const QString one = doc();
    sql(QStringLiteral("UPDATE cat SET sort = 1 WHERE uuid = %1; UPDATE cat SET sort = 2 WHERE uuid = %2;").arg(a, b));
    // The triggers are stored in the database file, so they also stop the command's own
    // connection. Moving B to the front renumbers A as well, and that update aborts; B's new
    // number must not survive it. The second trigger blocks the link of a document to X.
    sql(QStringLiteral("CREATE TRIGGER no_a BEFORE UPDATE ON cat WHEN NEW.uuid = %1 BEGIN SELECT RAISE(ABORT, 'locked'); END;"
                       "CREATE TRIGGER no_link BEFORE INSERT ON cat_article WHEN NEW.rid = %2 BEGIN SELECT RAISE(ABORT, 'locked'); END;")
            .arg(a, x));
    const QJsonObject out = tree({"drag " + b + " " + c + " 0", "drop " + one + ":1 " + x + " none"});
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(step(out, i)["result"].toString(), "refused") << i;
        EXPECT_EQ(step(out, i)["commits"].toInt(), 0) << i;
        // A failed write is told to the user in an alert, unlike a drag that is refused by the
        // rules.
        EXPECT_EQ(step(out, i)["alerts"].toArray()[0].toObject()["message"].toString(), "Error:") << i;
    }
    // Both the tree in the window and the table must still hold the old numbers 1 and 2, not the
    // renumbering from 80.
    EXPECT_EQ(rows(out, c), (QStringList{"A:13:1", "B:13:2"}));
    EXPECT_EQ(query("SELECT sort FROM cat WHERE pid = " + c + " ORDER BY sort"), (QStringList{"1", "2"}));
    EXPECT_TRUE(query("SELECT rid FROM cat_article WHERE aid = " + one).isEmpty());
}

TEST_F(TreeCommand, DocumentsDroppedOnACategoryOrTheTrash)
{
    const QString x = cat("X");
    const QString d1 = doc(), d2 = doc(), d3 = doc();
    // A dropped document is written as id:state, where 1 is a document in use and 0 one in the
    // Trash.
    const QString three = d1 + ":1," + d2 + ":1," + d3 + ":1";
    const QString linked = "SELECT aid FROM cat_article WHERE rid = " + x + " ORDER BY aid";

    // The word after the target is the modifier key held, and list-cat names the category whose
    // documents the list shows. With Alt the first two documents leave X; target 14 is the Trash.
    const QJsonObject out = tree({"drop " + three + " " + x + " none", "drop " + three + " " + x + " ctrl",
                                  "drop " + d1 + ":1," + d2 + ":1 " + x + " alt list-cat " + x, "drop " + three + " 14 none"});
    // Three documents linked by one drop are one transaction.
    EXPECT_EQ(step(out, 0)["commits"].toInt(), 1);
    EXPECT_TRUE(names(step(out, 0)["posted"].toArray()).contains("kKPLLibraryDocumentCategoriesDidChangeNotification"));
    EXPECT_EQ(step(out, 3)["result"].toString(), "ok");
    EXPECT_EQ(query(linked), QStringList{d3}); // Alt took X from the first two; the Trash keeps categories
    // The Trash marks the articles with state 0; their rows stay in the table.
    EXPECT_EQ(query("SELECT state FROM article ORDER BY uuid"), (QStringList{"0", "0", "0"}));

    // A document from the Trash comes back into the category, whatever the keys.
    const QJsonObject back = tree({"drop " + d1 + ":0 " + x + " alt"});
    EXPECT_EQ(step(back, 0)["result"].toString(), "ok");
    EXPECT_EQ(query("SELECT state FROM article WHERE uuid = " + d1), QStringList{"1"});
    // d3 kept its link from the first run and d1 gains one here, though the same Alt key removed
    // it before. Listing d1 first relies on ids growing in the order of creation.
    EXPECT_EQ(query(linked), (QStringList{d1, d3}));

    // Not onto Inbox, Recent, Uncategorized or the group row.
    const QJsonObject refused = tree({"drop " + d2 + ":0 15 none", "drop " + d2 + ":0 19 none", "drop " + d2 + ":0 0 none"});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step(refused, i)["result"].toString(), "refused") << i;
    }
}

TEST_F(TreeCommand, DeletingACategoryKeepsEveryDocument)
{
    const QString p = cat("P");
    const QString q = cat("Q", p, "13");
    // One document is filed in the sub-category alone and one in both, so deleting P would show up
    // if it took documents from either place.
    const QString only = doc({q}), both = doc({p, q});
    // "answer 2" sets the reply to the next question and takes up index 1, so the confirmed delete
    // is step 2.
    const QJsonObject out = tree({"delete " + p, "answer 2", "delete " + p, "delete 15"});
    EXPECT_EQ(step(out, 0)["result"].toString(), "none"); // the default button cancels
    EXPECT_EQ(step(out, 0)["alerts"].toArray()[0].toObject()["message"].toString(), "Delete the category?");
    EXPECT_EQ(step(out, 2)["result"].toString(), "ok");
    EXPECT_EQ(step(out, 2)["selected"].toDouble(), 15); // the group row's first child: Inbox
    EXPECT_EQ(step(out, 3)["alerts"].toArray()[0].toObject()["message"].toString(), "Please select a category !");
    EXPECT_TRUE(rows(out, "0").isEmpty());
    // Q goes along with its parent, and the links of both documents go with the categories.
    EXPECT_TRUE(query("SELECT uuid FROM cat WHERE uuid > 999").isEmpty());
    EXPECT_TRUE(query("SELECT aid FROM cat_article").isEmpty());
    // Both documents are still in use with state 1, not moved to the Trash, although no category
    // holds them now.
    EXPECT_EQ(query("SELECT uuid FROM article WHERE state = 1 ORDER BY uuid"), (QStringList{only, both}));
}

TEST_F(TreeCommand, MarkdownExportMakesAFolderPerSubCategoryInsideTheChosenOne)
{
    const QString f = cat("F");
    cat("A", f, "13");
    cat("B", f, "13");
    // A category name can hold a path. Taken as it is, "../x" would lead from out/F to out/x,
    // outside the chosen folder.
    cat("../x", f, "13");
    doc({f});
    const QString out = home.path() + "/out/F";
    ASSERT_TRUE(QDir().mkpath(out));
    const QJsonObject result = tree({"export-md " + f + " " + out, "export-pdf 14", "export-epub " + f});
    const QJsonArray calls = step(result, 0)["calls"].toArray();
    // One call for F itself and one for each of its three sub-categories.
    ASSERT_EQ(calls.size(), 4);
    EXPECT_TRUE(calls[0].toString().startsWith("exportDocumentsToMarkdown " + out + " ["));
    // The slash in "../x" becomes a dash, so the name stays a single folder inside the chosen one.
    for (const QString sub : {"A", "B", "..-x"}) {
        EXPECT_TRUE(QFileInfo(out + "/" + sub).isDir()) << sub.toStdString();
    }
    EXPECT_FALSE(QFileInfo(home.path() + "/out/x").exists());
    // Nothing is in the Trash, so the export ends with an alert.
    EXPECT_EQ(step(result, 1)["alerts"].toArray()[0].toObject()["info"].toString(), "Can't find any document in this category.");
    EXPECT_TRUE(step(result, 2)["calls"].toArray().contains(QJsonValue("epub setupExportToLibraryCat " + f)));
}

TEST_F(TreeCommand, PopoversStoreWhatWasTypedAndAnnounceChanges)
{
    const QString g = cat("General");
    const QString site = cat("Site", {}, "11");
    const QString page = cat("Page", site, "13"), other = cat("Other", site, "13");
    // Gives the neighbour of Page under the same site the file name that is typed for Page later.
    sql("UPDATE cat SET docName = 'taken' WHERE uuid = " + other);

    // Nine steps, checked by index: 0 to 2 rename with Return, 3 and 4 open and close without a
    // change, 5 to 8 pick a sort order, type a name and turn the category into a site.
    const QJsonObject out = tree({"edit " + g, "set tbName Renamed", "return tbName", "edit " + g, "close",
                                  "edit " + g, "pick puOrderType 3", "set tbName Site Now", "press setToSiteCategory"});
    EXPECT_EQ(step(out, 0)["popover"].toObject()["class"].toString(), "KPLCatEditSiteOffViewController");
    EXPECT_TRUE(step(out, 2)["popover"].isNull());
    // Return closes the popover and announces the new name once. Closing without a change, as in
    // step 4, announces nothing.
    EXPECT_EQ(names(step(out, 2)["posted"].toArray()).count("kKPLLibraryCategoryItemDidChangedNotification"), 1);
    EXPECT_EQ(names(step(out, 4)["posted"].toArray()).count("kKPLLibraryCategoryItemDidChangedNotification"), 0);
    const QJsonArray sorted = step(out, 6)["posted"].toArray();
    bool sortPosted = false;
    for (const QJsonValue &v : sorted) {
        const QJsonObject n = v.toObject();
        // Picking a sort order has its own notification, which must carry both the chosen order
        // and the category it is for.
        if (n["name"] == "kKPLCatSortDidChangedNotification") {
            sortPosted = n["userInfo"].toObject()["sortType"].toInt() == 3 && n["userInfo"].toObject()["uuid"].toDouble() == g.toDouble();
        }
    }
    EXPECT_TRUE(sortPosted);
    // Once the category is a site, the popover changes to the one for sites without being opened
    // again.
    EXPECT_EQ(step(out, 8)["popover"].toObject()["class"].toString(), "KPLCatEditSiteOnViewController");
    // "Site Now" was typed but never confirmed with Return, and it is stored all the same, next to
    // kind 11 and order 3.
    EXPECT_EQ(query("SELECT name || ':' || catType || ':' || sortType FROM cat WHERE uuid = " + g), QStringList{"Site Now:11:3"});

    const QJsonObject html = tree({"edit " + page, "set tbDocName taken", "set tbDocName", "close"});
    EXPECT_EQ(step(html, 0)["popover"].toObject()["class"].toString(), "KPLCatEditFloderOnViewController");
    // The message appears as soon as the name is typed, before the popover closes. Clearing the
    // field clears it, and the empty name is what gets stored.
    EXPECT_EQ(step(html, 1)["popover"].toObject()["controls"].toObject()["lbMsg"].toString(), "This HTML file name is existed!");
    EXPECT_EQ(step(html, 2)["popover"].toObject()["controls"].toObject()["lbMsg"].toString(), "");
    EXPECT_EQ(query("SELECT docName FROM cat WHERE uuid = " + page), QStringList{""});
    EXPECT_EQ(tree({"edit " + page, "set tbDocName taken", "close"})["steps"].toArray()[1].toObject()["popover"].toObject()["controls"].toObject()["lbMsg"].toString(),
              "This HTML file name is existed!");
    // The message is a warning and doesn't block: a name already in use is stored when the popover
    // closes.
    EXPECT_EQ(query("SELECT docName FROM cat WHERE uuid = " + page), QStringList{"taken"});
}
