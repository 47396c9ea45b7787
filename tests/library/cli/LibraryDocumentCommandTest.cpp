// vorn-dev ui library --cmd: new documents, import, export and the list's commands, run as a user
// runs them.
#include "tests/library/cli/LibraryCommandFixture.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

QString valueOf(const QStringList &out, const QString &prefix)
{
    const QStringList found = out.filter(QRegularExpression("^" + QRegularExpression::escape(prefix)));
    return found.isEmpty() ? QString() : found.first().mid(prefix.size());
}

// The window command's library, in a suite of its own.
class DocumentCommand : public LibraryWindowCommand
{
};

} // namespace

TEST_F(DocumentCommand, NewDocumentHoldsAHeadingMarkAndLandsInTheClickedCategory)
{
    const QStringList inbox = window({"--select", "15", "--cmd", "new"}, "new.png");
    ASSERT_TRUE(inbox.contains("cmd new"));
    const QString id = valueOf(inbox, "new ");
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(VornTest::readFile(dir + "/docs/" + id + ".md"), QByteArray("# "));
    EXPECT_TRUE(inbox.contains("current " + id));
    EXPECT_FALSE(inbox.filter(QRegularExpression("^list\t" + id + "\t")).isEmpty());
    EXPECT_FALSE(list({"--item", "19"}).filter(id).isEmpty());

    const QStringList filed = window({"--select", top, "--cmd", "new:" + subB}, "filed.png");
    const QString second = valueOf(filed, "new ");
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(filed.contains("selected " + top));
    EXPECT_FALSE(list({"--cat", subB}).filter(second).isEmpty());
}

TEST_F(DocumentCommand, ImportedFolderAndExportedRowsAreNamedInTheOutput)
{
    const QString src = home.path() + "/src";
    ASSERT_TRUE(VornTest::writeFile(src + "/x.MD", "# Imported\n"));
    ASSERT_TRUE(VornTest::writeFile(src + "/.hidden.md", "# Hidden\n"));
    const QStringList out = window({"--select", "15", "--cmd", "import:" + src, "--cmd", "import:"}, "import.png");
    const QStringList imported = out.filter(QRegularExpression("^imported "));
    ASSERT_EQ(imported.size(), 1);
    EXPECT_TRUE(imported[0].endsWith("\t" + src + "/x.MD")) << imported[0].toStdString();
    EXPECT_TRUE(out.filter(QRegularExpression("^alert ")).isEmpty());

    // Nothing importable: the one alert says so.
    const QString empty = home.path() + "/empty";
    ASSERT_TRUE(QDir().mkpath(empty));
    const QStringList none = window({"--cmd", "import:" + empty}, "none.png");
    EXPECT_EQ(none.filter(QRegularExpression("^alert Error:\t")).size(), 1);

    const QString exportDir = home.path() + "/export";
    ASSERT_TRUE(QDir().mkpath(exportDir));
    const QStringList exported = window({"--select", top, "--cmd", "export-md:" + exportDir + "@0"}, "export.png");
    EXPECT_EQ(exported.filter(QRegularExpression("^exported ")).size(), 1);
    EXPECT_EQ(QDir(exportDir).entryList({"*.md"}, QDir::Files).size(), 1);
}

TEST_F(DocumentCommand, NoteLinksDragAndOrderThroughTheList)
{
    const QStringList out = window({"--select", "15", "--cmd", "note-link@0,1,2", "--cmd", "drag-out@0", "--cmd",
                                    "drop:0@1"},
                                   "list.png");
    const QString clipboard = valueOf(out, "clipboard ");
    const QJsonDocument json = QJsonDocument::fromJson(("[" + clipboard + "]").toUtf8());
    ASSERT_TRUE(json.isArray()) << clipboard.toStdString();
    const QStringList links = json.array().at(0).toString().split('\n');
    EXPECT_EQ(links.size(), 3);
    for (const QString &link : links) {
        EXPECT_TRUE(link.contains("](vornlib://")) << link.toStdString();
    }
    EXPECT_TRUE(out.contains("mime kKPL_LIB_DOC_PASTEBOARD_TYPE"));
    EXPECT_TRUE(out.contains("mime text/uri-list"));
    EXPECT_EQ(out.filter(QRegularExpression("^uri file://.*/docs/\\d+\\.md$")).size(), 1);
    EXPECT_TRUE(out.contains("actions copy"));
    EXPECT_TRUE(valueOf(out, "payload ").startsWith("[{"));
    // The Inbox takes no reorder, and says nothing.
    EXPECT_TRUE(out.contains("drop refused"));
    EXPECT_TRUE(out.filter(QRegularExpression("^alert ")).isEmpty());

    // A category in another order offers the custom one; OK switches it.
    const QStringList offered = window({"--select", top, "--cmd", "drop:0:ok@1"}, "offer.png");
    EXPECT_EQ(offered.filter(QRegularExpression("^alert ")).size(), 1);
    const QStringList custom = window({"--select", top, "--cmd", "drop:0@1"}, "custom.png");
    EXPECT_TRUE(custom.contains("drop accepted"));
}

TEST_F(DocumentCommand, TrashPutBackAndDeleteFromTheList)
{
    const QStringList trashed = window({"--select", "19", "--cmd", "trash@0"}, "trash.png");
    EXPECT_TRUE(trashed.filter(QRegularExpression("^list\t" + loose + "\t")).isEmpty());
    const QStringList back = window({"--select", "14", "--cmd", "put-back@0"}, "back.png");
    EXPECT_TRUE(back.filter(QRegularExpression("^list\t")).isEmpty());
    window({"--select", "19", "--cmd", "trash@0"}, "trash2.png");
    const QStringList deleted = window({"--select", "14", "--cmd", "delete@0"}, "delete.png");
    EXPECT_TRUE(deleted.contains("posted kKPLListViewControllerDeleteDocumentNotification {\"url\":\"" +
                                 QUrl::fromLocalFile(dir + "/docs/" + loose + ".md").toString() + "\"}"))
        << deleted.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir + "/docs/" + loose + ".md"));
    // Into the Trash the program uses, which outlives the run.
    const QString trash = home.path() + "/.local/share/Trash";
    // The text bears the document's title there.
    EXPECT_EQ(VornTest::readFile(trash + "/files/Loose.md"), QByteArray("# Loose\nfree\n"));
    EXPECT_TRUE(QFileInfo(trash + "/info/Loose.md.trashinfo").isFile());
}
