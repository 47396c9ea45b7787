// Importing Markdown and text files and folders into a library on disk (a real database file).
#include "library/KPLLibraryDocumentImport.h"

#include "librarydb/KPLDBManager.h"
#include "platform/DirectoryWalk.h"
#include "librarydb/LibrarySchema.h"
#include "librarydb/SqlConnection.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Shared start of every picture the tests write. A test usually appends a word such as "first" or
// "secret", so that comparing bytes later shows which source a copy came from.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489");

// Creates the parent folders first, so a test can name a nested path straight away. The result of
// mkpath is not looked at, because a folder that could not be made shows up as a failed open. A
// short write also gives false.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A missing or unreadable file and an empty one both give an empty array, so only a comparison
// with non-empty bytes proves that the file is there.
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file below `folder`, relative to it, sorted.
QStringList filesBelow(const QString &folder)
{
    QStringList files;
    // QDir::Hidden makes a leftover dot file count as well, so a test that expects an exact list
    // or number of files also notices stray ones.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// Gives each test its own temporary folder holding a library: docs/, a database and the category
// 2001 that imports can be filed under. The members are destroyed in reverse order, so the manager
// goes before the folder that holds its database file. Keep `home` declared first.
class DocumentImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The library is a subfolder of `home`, so tests can put their sources beside it and
        // filesBelow(lib) still lists nothing but the library's own content.
        lib = home.filePath("lib");
        ASSERT_TRUE(QDir().mkpath(lib + "/docs"));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + "/mainlib.db"));
        db = std::make_unique<KPLDBManager>(lib + "/mainlib.db");
        KPLDBCat cat;
        cat.setUuid(2001);
        cat.setName("Notes");
        cat.setCatType(12);
        ASSERT_TRUE(db->insertItemDBCat(cat));
    }

    // The text of the one imported document whose source is `source`.
    QString importedText(const KPLLibraryDocumentImport::Outcome &outcome, const QString &source)
    {
        // The source is compared as a plain string, so it must be spelled as the import reports
        // it, for example src + "/main.md". The document's file name is its id: id 5 is read from
        // docs/5.md. A source that is not found gives a marker text, which makes the failed
        // comparison explain itself.
        for (const auto &[uuid, path] : outcome.imported) {
            if (path == source) {
                return QString::fromUtf8(read(QStringLiteral("%1/docs/%2.md").arg(lib).arg(uuid)));
            }
        }
        return QStringLiteral("<not imported>");
    }

    QTemporaryDir home;
    QString lib;
    std::unique_ptr<KPLDBManager> db;
};

TEST(DocumentImportLinks, LinkTargetEndsAtTheFirstBlank)
{
    EXPECT_EQ(KPLLibraryDocumentImport::fetchRealImgPath("a.png \"Title\""), "a.png");
    EXPECT_EQ(KPLLibraryDocumentImport::fetchRealImgPath("a.png"), "a.png");
    // A leading blank already ends the target, so the result is empty rather than the name after
    // the blank.
    EXPECT_EQ(KPLLibraryDocumentImport::fetchRealImgPath(" a.png"), "");
}

TEST_F(DocumentImport, FolderBringsItsFilesAndTheImagesInsideItWithoutLeavingDocs)
{
    const QString src = home.filePath("src");
    const QString secret = home.filePath("secret.png");
    // This picture exists and lies just outside the chosen folder. The links to it in main.md must
    // therefore stay unchanged because of where it lies, not because nothing was found.
    ASSERT_TRUE(write(secret, kPng + "secret"));
    ASSERT_TRUE(write(src + "/a.png", kPng + "first"));
    // Same file name as the picture one level up but other bytes, which forces two copies in one
    // media folder to get different names.
    ASSERT_TRUE(write(src + "/sub/a.png", kPng + "second"));
    ASSERT_TRUE(write(src + "/notes.txt", "plain text, not a picture"));
    ASSERT_TRUE(write(src + "/.hidden.md", "# hidden\n"));
    ASSERT_TRUE(write(src + "/other.rtf", "{\\rtf1}"));
    ASSERT_TRUE(write(src + "/x.MD", "# Upper\n"));
    // The first line holds links to bring along, one of them used twice. The others must stay as
    // written: a web address, two paths that leave the folder once %2F is read as a slash
    // (a/../../secret.png ends up at ../secret.png), a text file, a missing file and a link to the
    // folder itself.
    ASSERT_TRUE(write(src + "/main.md",
                      "![one](a.png \"The title\") ![again](a.png) ![two](sub/a.png)\n"
                      "![web](https://example.org/a.png) ![out](..%2Fsecret.png) ![out2](a%2F..%2F..%2Fsecret.png)\n"
                      "![text](notes.txt) ![none](missing.png) ![dot](sub/..)\n"));
    // The target goes up from sub/ but is still inside the chosen folder, so it is brought along.
    // The limit is the folder given to importPaths, not the one the document lies in.
    ASSERT_TRUE(write(src + "/sub/inner.markdown", "![up](../a.png)\n"));

    KPLLibraryDocumentImport import(*db, lib);
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({src}, 2001);
    // The hidden file, the .rtf file and the links left alone are passed over silently; none of
    // them counts as a failure.
    EXPECT_TRUE(outcome.failures.isEmpty()) << outcome.failures.join('\n').toStdString();
    QStringList sources;
    for (const auto &entry : outcome.imported) {
        sources << QDir(src).relativeFilePath(entry.second);
        EXPECT_EQ(db->articleCatsIIDSByArticleUUID(entry.first), QList<qint64>{2001});
    }
    sources.sort();
    // The ending is matched in any letter case (x.MD), and plain text counts as a document too.
    EXPECT_EQ(sources, QStringList({"main.md", "notes.txt", "sub/inner.markdown", "x.MD"}));

    // Ids are only known after the import, so the expected text has to be built from the outcome.
    // If main.md was not imported the id is 0, and the comparisons below fail.
    const qint64 mainId = [&] {
        for (const auto &entry : outcome.imported) {
            if (entry.second.endsWith("main.md")) {
                return entry.first;
            }
        }
        return qint64(0);
    }();
    const QString media = QStringLiteral("media/%1/").arg(mainId);
    // The new links are relative to docs/, where the document itself lies. Both uses of a.png
    // share one copy, while sub/a.png becomes a-1.png because the name is taken. The title after
    // the first target is kept.
    EXPECT_EQ(importedText(outcome, src + "/main.md"),
              "![one](" + media + "a.png \"The title\") ![again](" + media + "a.png) ![two](" + media + "a-1.png)\n"
              "![web](https://example.org/a.png) ![out](..%2Fsecret.png) ![out2](a%2F..%2F..%2Fsecret.png)\n"
              "![text](notes.txt) ![none](missing.png) ![dot](sub/..)\n");
    EXPECT_EQ(read(lib + "/docs/" + media + "a.png"), kPng + "first");
    EXPECT_EQ(read(lib + "/docs/" + media + "a-1.png"), kPng + "second");

    // Only the documents and their pictures were written, all inside docs/; the sources stay.
    for (const QString &file : filesBelow(lib)) {
        EXPECT_TRUE(file == "mainlib.db" || file.startsWith("docs/")) << file.toStdString();
    }
    EXPECT_EQ(filesBelow(lib + "/docs/media").size(), 3); // two for main.md, one for inner.markdown
    EXPECT_EQ(read(secret), kPng + "secret");
    // All eight files written above are still in the source folder, so the import copies and does
    // not move.
    EXPECT_EQ(filesBelow(src).size(), 8);
}

TEST(DocumentImportLinks, AngleBracketsEncloseTheTarget)
{
    using Range = std::pair<qsizetype, qsizetype>;
    // A range is the start and the length of the bare target. Here it starts at 1, after the
    // bracket, and "img/red circle.png" has 18 characters; the blank inside does not end it.
    EXPECT_EQ(KPLLibraryDocumentImport::imageLinkTargetRange("<img/red circle.png>"), Range(1, 18));
    // The leading blank and the bracket are both skipped, so the start is 2, and "a b.png" has 7
    // characters. The title is left out.
    EXPECT_EQ(KPLLibraryDocumentImport::imageLinkTargetRange(" <a b.png> \"T\""), Range(2, 7));
    EXPECT_EQ(KPLLibraryDocumentImport::imageLinkTargetRange("a.png \"T\""), Range(0, 5));
    // The closing bracket is directly followed by more text, so the brackets do not enclose the
    // target and all 8 characters belong to it.
    EXPECT_EQ(KPLLibraryDocumentImport::imageLinkTargetRange("<a>b.png"), Range(0, 8));
}

// The engine strips one pair of angle brackets around a target; the import finds the same file.
TEST_F(DocumentImport, FolderBringsPicturesWhoseTargetsAreInAngleBrackets)
{
    const QString src = home.filePath("src");
    ASSERT_TRUE(write(src + "/img/red circle.png", kPng + "red"));
    ASSERT_TRUE(write(src + "/img/a.png", kPng + "a"));
    // The second and third link name the same file, once without and once with a title, so both
    // must end up pointing at one copy.
    ASSERT_TRUE(write(src + "/main.md", "![x](img/a.png) ![x](<img/red circle.png>) ![](<img/red circle.png> \"T\")\n"));
    KPLLibraryDocumentImport import(*db, lib);
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({src}, 2001);
    ASSERT_EQ(outcome.imported.size(), 1);
    const QString media = QStringLiteral("media/%1/").arg(outcome.imported[0].first);
    // Only the text between the brackets is replaced: the brackets and the title stay. The blank
    // is written as %20 in the link, while the copy on disk keeps the real blank in its name.
    EXPECT_EQ(importedText(outcome, src + "/main.md"), "![x](" + media + "a.png) ![x](<" + media +
                                                           "red%20circle.png>) ![](<" + media +
                                                           "red%20circle.png> \"T\")\n");
    EXPECT_EQ(read(lib + "/docs/" + media + "red circle.png"), kPng + "red");
}

// Pictures written as HTML come along as the Markdown ones do: the src of each img element outside
// code, in any quoting and letter case, read as the browser reads it.
TEST_F(DocumentImport, FolderBringsPicturesWrittenAsHtml)
{
    const QString src = home.filePath("src");
    ASSERT_TRUE(write(home.filePath("secret.png"), kPng + "secret"));
    ASSERT_TRUE(write(src + "/img/a.png", kPng + "a"));
    ASSERT_TRUE(write(src + "/img/red circle.png", kPng + "red"));
    ASSERT_TRUE(write(src + "/img/b&c.png", kPng + "b&c"));
    ASSERT_TRUE(write(src + "/notes.txt", "not a picture"));
    // The part of the text that must come back unchanged: a web address, a picture outside the
    // folder, a missing one, a text file, a link element that is no img, and img elements inside a
    // code span and a fenced block. Two of these name img/a.png, which does exist, so only their
    // context keeps them as they are.
    const QString kept = "<img src=\"https://example.org/a.png\"> <img src=\"../secret.png\"> "
                         "<img src=\"img/missing.png\"> <img src=\"notes.txt\"> <a href=\"img/a.png\">a</a>\n"
                         "`<img src=\"img/a.png\">`\n\n```html\n<img src=\"img/a.png\">\n```\n";
    // Each element needs another reading step: single quotes and capitals, no quotes at all, &amp;
    // for the & in a file name, and blanks around a target that also holds %20. The Markdown link
    // at the end shares a.png with the HTML ones.
    ASSERT_TRUE(write(src + "/main.md", ("<p align=\"center\"><img src=\"img/a.png\" alt=\"A\"></p>\n"
                                         "<IMG SRC='img/red circle.png'> <img width=20 src=img/a.png />\n"
                                         "<img src=\"img/b&amp;c.png\"> <img src=\" img/red%20circle.png \"> "
                                         "![md](img/a.png)\n" + kept).toUtf8()));
    KPLLibraryDocumentImport import(*db, lib);
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({src}, 2001);
    // This has to be the id of main.md, although notes.txt in the same folder is a document too.
    // With nothing imported, value(0) gives the id 0 and the comparison fails instead of reading
    // past the end.
    const QString media = QStringLiteral("media/%1/").arg(outcome.imported.value(0).first);
    // The quoting of each element stays as it was. The blanks around the last target are gone, and
    // & comes back as %26, so it needs no HTML escape in the attribute.
    EXPECT_EQ(importedText(outcome, src + "/main.md"),
              "<p align=\"center\"><img src=\"" + media + "a.png\" alt=\"A\"></p>\n"
              "<IMG SRC='" + media + "red%20circle.png'> <img width=20 src=" + media + "a.png />\n"
              "<img src=\"" + media + "b%26c.png\"> <img src=\"" + media + "red%20circle.png\"> "
              "![md](" + media + "a.png)\n" + kept);
    EXPECT_EQ(read(lib + "/docs/" + media + "a.png"), kPng + "a");
    EXPECT_EQ(read(lib + "/docs/" + media + "red circle.png"), kPng + "red");
    EXPECT_EQ(read(lib + "/docs/" + media + "b&c.png"), kPng + "b&c");
    // Five links were rewritten but only three files copied, since the uses of a.png share one
    // copy and so do those of red circle.png.
    EXPECT_EQ(filesBelow(lib + "/docs/media").size(), 3);
}

TEST_F(DocumentImport, SingleFileKeepsItsLinksAndFilesNothing)
{
    const QString file = home.filePath("one.md");
    ASSERT_TRUE(write(home.filePath("a.png"), kPng));
    ASSERT_TRUE(write(file, "![a](a.png)\n"));
    KPLLibraryDocumentImport import(*db, lib);
    // The category 0 means that the document is filed under none. The second path does not exist
    // and must not keep the first from being imported.
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({file, home.filePath("gone.md")}, 0);
    ASSERT_EQ(outcome.imported.size(), 1);
    // The picture lies right beside the document, yet the link stays and no media folder is made:
    // pictures come along only when their folder was chosen.
    EXPECT_EQ(importedText(outcome, file), "![a](a.png)\n");
    EXPECT_FALSE(QFileInfo::exists(lib + "/docs/media"));
    EXPECT_TRUE(db->articleCatsIIDSByArticleUUID(outcome.imported[0].first).isEmpty());
    const std::optional<KPLDBArticle> article = db->itemDBArticleWithUUID(outcome.imported[0].first);
    ASSERT_TRUE(article);
    // A new row has state 1, uses its own id as the custom sort value and starts with equal added
    // and modified dates.
    EXPECT_EQ(article->state(), 1);
    EXPECT_EQ(article->sort(), article->uuid());
    EXPECT_EQ(article->dateModif(), article->dateAdd());
}

TEST_F(DocumentImport, RefusedInsertsLeaveDocsAsItWasAndNameEveryFile)
{
    const QString src = home.filePath("src");
    ASSERT_TRUE(write(src + "/a.png", kPng));
    ASSERT_TRUE(write(src + "/one.md", "![a](a.png)\n"));
    ASSERT_TRUE(write(src + "/two.md", "# Two\n"));
    // The length 5 is given because the literal contains zero bytes; without it the array would
    // end at the first one.
    ASSERT_TRUE(write(home.filePath("binary.md"), QByteArray("\xff\xfe\x00\xd8\x00", 5) + QByteArray(64, '\x81')));
    {
        // The trigger is set up through a connection of its own, whose life ends with this block,
        // before the import begins. From then on the database refuses every new article, whatever
        // the import has already written to docs/.
        SqlConnection c(lib + "/mainlib.db");
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.execBatch("CREATE TRIGGER no_docs BEFORE INSERT ON article BEGIN SELECT RAISE(ABORT, 'no'); END;"));
    }
    KPLLibraryDocumentImport import(*db, lib);
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({src, home.filePath("binary.md")}, 2001);
    EXPECT_TRUE(outcome.imported.isEmpty());
    ASSERT_EQ(outcome.failures.size(), 3);
    // Three failures with each name found exactly once mean that no file is left out or named
    // twice. The picture a.png gets no line of its own.
    EXPECT_TRUE(outcome.failures.filter("one.md").size() == 1 && outcome.failures.filter("two.md").size() == 1
                && outcome.failures.filter("binary.md").size() == 1)
        << outcome.failures.join('\n').toStdString();
    EXPECT_EQ(filesBelow(lib + "/docs"), QStringList());
    // filesBelow lists files only. This second look also finds folders, so an empty media folder
    // left behind would fail the test.
    EXPECT_EQ(QDir(lib + "/docs").entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(DocumentImport, EveryFileOfALargeFolderGetsItsOwnId)
{
    const QString src = home.filePath("many");
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(write(QStringLiteral("%1/n%2.md").arg(src).arg(i), QByteArray::number(i)));
    }
    KPLLibraryDocumentImport import(*db, lib);
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({src}, 0);
    QSet<qint64> ids;
    for (const auto &entry : outcome.imported) {
        ids.insert(entry.first);
    }
    // The set drops duplicates, so two documents sharing an id would make it smaller than 200. The
    // row count and the number of files in docs/ then show that none replaced another.
    EXPECT_EQ(ids.size(), 200);
    EXPECT_EQ(db->getAllItemsDBArticleCount(), 200);
    EXPECT_EQ(QDir(lib + "/docs").entryList({"*.md"}, QDir::Files).size(), 200);
}

TEST_F(DocumentImport, AFifoNamedLikeMarkdownIsSkippedWithoutWaitingOnIt)
{
    const QString src = home.filePath("src");
    ASSERT_TRUE(write(src + "/a.md", "# A\n"));
    const QString inFolder = src + "/pipe.md";
    const QString chosen = home.filePath("chosen.md");
    for (const QString &fifo : {inFolder, chosen}) {
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    // Anyone who opens a FIFO to read it waits for a writer: this one comes by and goes at once,
    // so a reader that waits gets an empty text instead of waiting for ever.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done.load()) {
            for (const QString &fifo : {inFolder, chosen}) {
                // With O_NONBLOCK, opening a FIFO for writing fails at once while nobody has it
                // open for reading, so a negative handle is the normal case. It succeeds only when
                // a reader is there, and closing it again gives that reader the end of the file.
                const int handle = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
                if (handle >= 0) {
                    ::close(handle);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    KPLLibraryDocumentImport import(*db, lib);
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({src, chosen}, 0);
    // The writer has to be stopped and joined before the first ASSERT: a failing one returns from
    // the test, and destroying a thread that is still joinable ends the whole program.
    done = true;
    writer.join();
    ASSERT_EQ(outcome.imported.size(), 1);
    EXPECT_EQ(outcome.imported[0].second, src + "/a.md");
    // The FIFO chosen by name is reported, since someone asked for it, while the one found inside
    // the folder is passed over without a word.
    ASSERT_EQ(outcome.failures.size(), 1);
    EXPECT_TRUE(outcome.failures[0].startsWith(chosen)) << outcome.failures[0].toStdString();
    EXPECT_EQ(KPLLibraryDocumentImport::markdownFilesInFolder(src), QStringList{src + "/a.md"});
}

TEST_F(DocumentImport, ANewDocumentNeverTakesTheNameOfAFileOrLinkThatIsThere)
{
    // Another process drew the same ids first: one made a file, one a link to its own file.
    const QString other = home.filePath("elsewhere.md");
    ASSERT_TRUE(write(other, "theirs"));
    ASSERT_TRUE(write(lib + "/docs/100.md", "mine"));
    // Writing through this link would replace the text of elsewhere.md outside the library, so a
    // link has to count as a taken name just as a file does.
    ASSERT_TRUE(QFile::link(other, lib + "/docs/101.md"));
    QList<qint64> ids{100, 101, 102};
    qint64 uuid = 0;
    QString error;
    // The last argument supplies the ids to try. 100 is a file and 101 a link, so both are passed
    // over and 102 is used. The list holds just these three, so a fourth draw would find it empty.
    ASSERT_TRUE(KPLLibraryDocumentImport::writeNewDocumentFile(lib, "# New", &uuid, &error, [&ids] { return ids.takeFirst(); }))
        << error.toStdString();
    EXPECT_EQ(uuid, 102);
    EXPECT_EQ(read(lib + "/docs/102.md"), QByteArray("# New"));
    EXPECT_EQ(read(lib + "/docs/100.md"), QByteArray("mine"));
    EXPECT_EQ(QFileInfo(lib + "/docs/101.md").symLinkTarget(), other);
    EXPECT_EQ(read(other), QByteArray("theirs"));
}

TEST_F(DocumentImport, AFolderGivesOnlyWhatLiesInsideItAndNamesTheLinksLeadingOut)
{
    const QString src = home.filePath("src");
    ASSERT_TRUE(write(src + "/doc.md", "# Mine\n"));
    ASSERT_TRUE(write(src + "/sub/b.md", "# Also mine\n"));
    ASSERT_TRUE(write(home.filePath("private/diary.md"), "# Private\n"));
    ASSERT_TRUE(write(home.filePath("elsewhere.md"), "# Not chosen\n"));
    // Links out of the folder (its parent, a private folder, a file) and links that stay inside it.
    const QStringList out = {src + "/up", src + "/private", src + "/elsewhere.md"};
    // This link leads to the folder that holds src itself, so following it would reach the
    // library, the private folder and src over again.
    ASSERT_TRUE(QFile::link("..", out[0]));
    ASSERT_TRUE(QFile::link(home.filePath("private"), out[1]));
    ASSERT_TRUE(QFile::link(home.filePath("elsewhere.md"), out[2]));
    ASSERT_TRUE(QFile::link("sub", src + "/again"));
    ASSERT_TRUE(QFile::link("doc.md", src + "/same.md"));

    KPLLibraryDocumentImport import(*db, lib);
    const KPLLibraryDocumentImport::Outcome outcome = import.importPaths({src}, 0);
    QStringList sources;
    for (const auto &entry : outcome.imported) {
        sources << QDir(src).relativeFilePath(entry.second);
    }
    sources.sort();
    // The links again and same.md stay inside the folder, but what they lead to is found under its
    // real path anyway. Each document comes in once, and these two links are not reported either.
    EXPECT_EQ(sources, QStringList({"doc.md", "sub/b.md"}));
    EXPECT_EQ(db->getAllItemsDBArticleCount(), 2);
    // Every link leading out is named, and nothing else.
    QStringList named;
    for (const QString &line : outcome.failures) {
        // A failure line is the path, then ": " and the reason. Only the path is compared, so the
        // wording of the reason is free to change.
        named << line.section(QStringLiteral(": "), 0, 0);
    }
    named.sort();
    QStringList expected = out;
    expected.sort();
    EXPECT_EQ(named, expected) << outcome.failures.join('\n').toStdString();
}

TEST(DocumentImportFolders, LargestFileNumberComesFirst)
{
    QTemporaryDir dir;
    for (const char *name : {"a.md", "b.txt", "c.markdown", "sub/d.Md"}) {
        ASSERT_TRUE(write(dir.filePath(name), "x"));
    }
    const QStringList files = KPLLibraryDocumentImport::markdownFilesInFolder(dir.path());
    ASSERT_EQ(files.size(), 4);
    // Starting from the largest possible value lets the first file pass; after that, no number may
    // be higher than the one before it.
    quint64 last = std::numeric_limits<quint64>::max();
    for (const QString &file : files) {
        const quint64 inode = DirectoryWalk::attributes(file).inode;
        EXPECT_LE(inode, last);
        last = inode;
    }
}

} // namespace
