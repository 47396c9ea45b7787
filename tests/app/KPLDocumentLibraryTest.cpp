/*
 * Runs documents against a real library on disk, with a database, a docs folder and media folders,
 * and checks what opening, saving, exporting, restoring and closing do to each of them. The
 * fixture creates the database and points the preferences at it before the app sets up its
 * library, since the article rows go in through the manager that this setup provides. Tests then
 * edit a document's text storage, save, and compare three places: the file, the article's row and
 * the alerts recorded by the presenter. Several of them plant links, paths or outside edits that
 * must not lead to a read or write beyond the library, or to lost text.
 */
#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "launch/VornComposition.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "librarydb/OtherMedia.h"
#include "platform/Bookmark.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The id is also the file name: this article lives in docs/17000000000001.md and its images in
// docs/media/17000000000001/.
constexpr qint64 kDoc = 17000000000001;
constexpr qint64 kOther = 17000000000002;

// A library with two articles: this document and another whose image it borrows.
class KPLDocumentLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib = VornTest::homePath() + QStringLiteral("/lib");
        docs = lib + QStringLiteral("/docs");
        ASSERT_TRUE(QDir().mkpath(docs));
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        // The bookmark has to be stored, and the database has to exist, before
        // clearAndSetupLibrarySecurityScoped() below; the rows inserted after it go to this
        // library.
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        app.sharedServices()->setAlertPresenter(alerts);
        app.sharedServices()->setLibraryRecentDocumentManager(recent);
        app.clearAndSetupLibrarySecurityScoped();
        for (qint64 uuid : {kDoc, kOther}) {
            KPLDBArticle art;
            art.setUuid(uuid);
            art.setState(1);
            // A marker no save would produce, so a test can tell a column that was rewritten or
            // emptied from one that was left alone.
            art.setOtherMedia(QStringLiteral("stale"));
            ASSERT_TRUE(app.libraryModeMainDBManager()->insertItemDBArticle(art));
        }
        // Only kDoc gets a text file. kOther exists as a row and an image, which is all that
        // borrowing from it takes.
        ASSERT_TRUE(VornTest::writeFile(docPath(kDoc), "# Title\n"));
        ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/%1/own.png").arg(kDoc), "own"));
        ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/media/%1/y.png").arg(kOther), "other"));
        // Lies two levels above docs: from home/lib/docs, "../../secret.txt" leads to
        // home/secret.txt. The tests below use that path to try to leave the library.
        ASSERT_TRUE(VornTest::writeFile(VornTest::homePath() + QStringLiteral("/secret.txt"), "secret"));
    }

    QString docPath(qint64 uuid) const { return docs + QStringLiteral("/%1.md").arg(uuid); }

    std::unique_ptr<KPLDocument> open(const QString &path)
    {
        auto doc = std::make_unique<KPLDocument>();
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        return doc;
    }

    // The row must exist, because the lookup's result is dereferenced unchecked. What comes back
    // is a copy, so call it again after a save to see the new values.
    KPLDBArticle article(qint64 uuid) { return *app.libraryModeMainDBManager()->itemDBArticleWithUUID(uuid); }

    QString lib, docs;
    AppDelegate app;
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    std::shared_ptr<RecordingLibraryRecent> recent = std::make_shared<RecordingLibraryRecent>();
};

} // namespace

TEST_F(KPLDocumentLibrary, ALibraryFileOpensAsALibraryDocumentAndIsRecordedAsRecent)
{
    auto doc = open(docPath(kDoc));
    EXPECT_TRUE(doc->isLibraryDocument());
    EXPECT_EQ(doc->libraryDocumentUUID(), kDoc);
    // Both sides are made canonical, so a symbolic link in the path to the test's home can't make
    // equal folders look different.
    EXPECT_EQ(QFileInfo(doc->libraryURL().toLocalFile()).canonicalFilePath(), QFileInfo(lib).canonicalFilePath());
    ASSERT_EQ(recent->list.size(), 1);
    EXPECT_EQ(recent->list[0].value(QStringLiteral("uuid")).toLongLong(), kDoc);
    EXPECT_EQ(recent->list[0].value(QStringLiteral("libName")).toString(), QStringLiteral(""));
    // Taken from the heading "# Title" without its mark; the file's own name is just the id.
    EXPECT_EQ(doc->documentTitleRemoveMark(), QStringLiteral("Title"));

    // 12345.md is below the file-name bound; an id of 10000 set by hand already counts.
    ASSERT_TRUE(VornTest::writeFile(docs + QStringLiteral("/12345.md"), "x"));
    // 12345 is greater than 10000, yet it is refused as a file name while 10000 is accepted below.
    // The two checks have different bounds, so one can't stand in for the other.
    auto small = open(docs + QStringLiteral("/12345.md"));
    EXPECT_FALSE(small->isLibraryDocument());
    small->setLibraryURL(QUrl::fromLocalFile(lib));
    small->setLibraryDocumentUUID(10000);
    EXPECT_TRUE(small->isLibraryDocument());
}

// Pages of a library document resolve against the library's docs folder, where their local
// images may also come from; a document without a file takes the main library's docs folder.
TEST_F(KPLDocumentLibrary, PagesResolveAgainstTheDocsFolder)
{
    auto doc = open(docPath(kDoc));
    const KPLDocumentPageSnapshot page = doc->pageSnapshot();
    EXPECT_EQ(page.imageBaseFolder, docs);
    EXPECT_EQ(page.baseFolder, docs);
    EXPECT_EQ(page.documentRoot, docs);
    EXPECT_EQ(doc->previewMarkdownBaseURL(), QUrl::fromLocalFile(docs + QStringLiteral("/")));

    // Never read from a file, so it has a base folder to resolve against but an empty document
    // root.
    KPLDocument untitled;
    EXPECT_EQ(untitled.previewMarkdownBaseURL(), QUrl::fromLocalFile(docs + QStringLiteral("/")));
    EXPECT_EQ(untitled.pageSnapshot().baseFolder, docs);
    EXPECT_TRUE(untitled.pageSnapshot().documentRoot.isEmpty());
}

TEST_F(KPLDocumentLibrary, SavingRecordsOnlyBorrowedImagesInsideTheLibraryAsOtherMedia)
{
    auto doc = open(docPath(kDoc));
    QTextCursor cursor(doc->textStorage());
    cursor.movePosition(QTextCursor::End);
    // arg() fills the lowest numbered marker first, at every place it occurs: kDoc goes into %1,
    // then kOther into %2. "%zz" is no marker and stays as a malformed escape. The "media%2F" line
    // is joined on afterwards because arg() would read its "%2" as a marker and break the encoded
    // slash.
    cursor.insertText(QStringLiteral("![a](media/%1/own.png)\n"
                                     "![b](media/%2/y.png \"title\")\n"
                                     "![c](https://example.com/z.png)\n"
                                     "[p](../../../etc/passwd) [p](../../../../../../../../../../../../etc/passwd) [s](../../secret.txt) [s2](media/../../../secret.txt)\n"
                                     "![missing](media/%2/none.png) ![bad](media/%zz)\n")
                          .arg(kDoc)
                          .arg(kOther)
                      + QStringLiteral("![enc](media%2F") + QString::number(kOther) + QStringLiteral("/y.png)\n"));
    // Whole seconds, taken before the save. The save may fall within the same second, hence the
    // greater-or-equal check on the row's date.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    bool saved = false;
    // The completion has run by the time this call returns: `saved` is checked next with no event
    // loop in between.
    doc->saveToURL(doc->fileURL(), KPLDocument::markdownTypeName(), Document::SaveOperation,
                   [&](bool ok, const QString &) { saved = ok; });
    ASSERT_TRUE(saved);

    const KPLDBArticle art = article(kDoc);
    // Two entries for one image: the plain link with a title and the percent-encoded link both
    // come out as media/17000000000002/y.png, and duplicates are kept. The document's own image,
    // the web address, the missing file, the malformed escape and the paths out of the library add
    // nothing.
    EXPECT_EQ(OtherMedia::decode(art.otherMedia()),
              (QStringList{QStringLiteral("media/%1/y.png").arg(kOther), QStringLiteral("media/%1/y.png").arg(kOther)}));
    EXPECT_GE(art.dateModif(), before);

    // Without borrowed images the column is emptied.
    doc->textStorage()->setPlainText(QStringLiteral("# Title\n![a](media/%1/own.png)\n").arg(kDoc));
    // Goes through the other save call, which has to update the row as well. The other article's
    // "stale" below shows that only this document's row was written.
    doc->saveCurrentDocument();
    EXPECT_EQ(article(kDoc).otherMedia(), QStringLiteral(""));
    EXPECT_EQ(article(kOther).otherMedia(), QStringLiteral("stale"));
}

TEST_F(KPLDocumentLibrary, ASaveOnAFullDiskKeepsTheFileAndTheEditsAndSaysSo)
{
    auto doc = open(docPath(kDoc));
    QTextCursor cursor(doc->textStorage());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("A paragraph the disk has no room for.\n"));
    ASSERT_TRUE(doc->isDocumentEdited());
    // Starts as true so that only a completion reporting failure can turn it false.
    bool saved = true;
    QString error;
    {
        // Lives just for this block, so the checks after it run with the disk usable again.
        VornTest::FullDisk full;
        doc->saveToURL(doc->fileURL(), KPLDocument::markdownTypeName(), Document::SaveOperation,
                       [&](bool ok, const QString &why) {
                           saved = ok;
                           error = why;
                       });
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(VornTest::readFile(docPath(kDoc)), QByteArray("# Title\n"));
    // The failed save must leave the document marked as edited; otherwise closing it could drop
    // the paragraph without a question.
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains(error) || alerts->shown[0].alert.messageText.contains(error));
}

TEST_F(KPLDocumentLibrary, ADocumentThatLinksOutsideTheLibraryIsNeverOpened)
{
    constexpr qint64 kOutside = 17000000000003;
    constexpr qint64 kAlias = 17000000000004;
    const QString secret = VornTest::homePath() + QStringLiteral("/secret.txt");
    // QFile::link takes the target first: docs/17000000000003.md becomes a link to
    // home/secret.txt. The name passes for a library document, so only following the link reveals
    // where it leads. The second link stays inside docs.
    ASSERT_TRUE(QFile::link(secret, docPath(kOutside)));
    ASSERT_TRUE(QFile::link(docPath(kDoc), docPath(kAlias)));

    // Read directly rather than through open(), which expects success. After the refusal the
    // document must hold neither the text nor the URL, or a later save could reach the linked
    // file.
    KPLDocument outside;
    QString error;
    EXPECT_FALSE(outside.readFromURL(QUrl::fromLocalFile(docPath(kOutside)), KPLDocument::markdownTypeName(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("outside the library"))) << error.toStdString();
    EXPECT_TRUE(outside.textStorageString().isEmpty());
    EXPECT_TRUE(outside.fileURL().isEmpty());
    EXPECT_EQ(VornTest::readFile(secret), QByteArray("secret"));

    // A link to a document of the same library opens as that document's text.
    auto alias = open(docPath(kAlias));
    EXPECT_EQ(alias->textStorageString(), QStringLiteral("# Title\n"));
}

TEST_F(KPLDocumentLibrary, MediaExportCopiesTheDocumentsImagesAndNothingFromOutsideTheLibrary)
{
    // A local copy: the row in the database keeps "stale", and the export works from the article
    // passed to it.
    KPLDBArticle art = article(kDoc);
    // One real borrowed image and three paths that climb out. The long chain reaches the file
    // system's root, where further ".." steps stay put, so it names /etc/passwd however deep the
    // test's home lies.
    art.setOtherMedia(OtherMedia::encode({QStringLiteral("media/%1/y.png").arg(kOther),
                                          QStringLiteral("../../../etc/passwd"),
                                          QStringLiteral("../../../../../../../../../../../../etc/passwd"),
                                          QStringLiteral("../../secret.txt")}));
    const QString dest = VornTest::homePath() + QStringLiteral("/export/inner");
    ASSERT_TRUE(QDir().mkpath(dest));

    const MediaExport::Result first = app.exportTheDocumentMedia(art, QUrl::fromLocalFile(dest), QUrl::fromLocalFile(lib));
    // own.png is copied although neither the list above nor the document's text names it: the
    // images in the article's own media folder are taken as well. Both keep their relative path
    // under the destination, so links in an exported text still resolve.
    EXPECT_EQ(first.copied, (QStringList{QStringLiteral("media/%1/own.png").arg(kDoc),
                                         QStringLiteral("media/%1/y.png").arg(kOther)}));
    EXPECT_EQ(first.failed.size(), 2);
    EXPECT_EQ(VornTest::readFile(dest + QStringLiteral("/media/%1/y.png").arg(kOther)), QByteArray("other"));
    EXPECT_FALSE(QFileInfo::exists(VornTest::homePath() + QStringLiteral("/export/secret.txt")));
    EXPECT_FALSE(QFileInfo::exists(VornTest::homePath() + QStringLiteral("/etc/passwd")));

    // A second export finds every target and overwrites none.
    ASSERT_TRUE(VornTest::writeFile(dest + QStringLiteral("/media/%1/own.png").arg(kDoc), "edited"));
    const MediaExport::Result second = app.exportTheDocumentMedia(art, QUrl::fromLocalFile(dest), QUrl::fromLocalFile(lib));
    EXPECT_TRUE(second.copied.isEmpty());
    EXPECT_EQ(VornTest::readFile(dest + QStringLiteral("/media/%1/own.png").arg(kDoc)), QByteArray("edited"));
}

TEST_F(KPLDocumentLibrary, LibraryDocumentsRefuseSaveAsMoveDuplicateAndRename)
{
    auto doc = open(docPath(kDoc));
    ASSERT_TRUE(VornTest::writeFile(VornTest::homePath() + QStringLiteral("/plain.md"), "plain"));
    auto plain = open(VornTest::homePath() + QStringLiteral("/plain.md"));
    // Each command is tried on both documents. The plain file accepting it shows that the refusal
    // comes from being in a library and not from an unknown selector.
    for (const char *selector : {"moveDocument:", "saveDocumentAs:", "duplicateDocument:", "renameDocument:"}) {
        SCOPED_TRACE(selector);
        QAction action;
        action.setProperty("selector", QString::fromLatin1(selector));
        EXPECT_FALSE(doc->validateUserInterfaceItem(&action));
        EXPECT_TRUE(plain->validateUserInterfaceItem(&action));
    }
    EXPECT_TRUE(doc->validateUserInterfaceAction(QStringLiteral("saveDocument:")));
    // Revert to Saved has something to do only once the text has edits its file does not hold.
    EXPECT_FALSE(doc->validateUserInterfaceAction(QStringLiteral("revertDocumentToSaved:")));
    // A new cursor stands at position 0, so this goes before the heading. Where it lands doesn't
    // matter; one unsaved edit is enough to enable the command.
    QTextCursor(doc->textStorage()).insertText(QStringLiteral("edit "));
    EXPECT_TRUE(doc->validateUserInterfaceAction(QStringLiteral("revertDocumentToSaved:")));
}

TEST_F(KPLDocumentLibrary, ALibraryDocumentRestoresFromItsLibraryAndId)
{
    auto doc = open(docPath(kDoc));
    const QVariantMap state = doc->encodeRestorableState();
    // QVariantMap sorts its keys, so this order is fixed. The id and the library's URL are the
    // whole state; no file path is stored.
    EXPECT_EQ(state.keys(), (QStringList{QStringLiteral("libDocUUID"), QStringLiteral("libURL")}));

    // Declared before `restored`, so it outlives the document that ends up listing it among its
    // window controllers.
    FakeDocumentWindowController controller;
    VornComposition::Overrides windows;
    windows.libraryWindow = [&]() -> QObject * { return &controller; };
    // Must come before the restore, which asks for the library window and gets the fake from the
    // override.
    VornComposition::composeMainWindows(&app, windows);
    KPLDocument restored;
    QObject *window = nullptr;
    restored.restoreDocumentWindowWithIdentifier(QStringLiteral("w"), state,
                                                 [&](QObject *w, const QString &) { window = w; });
    EXPECT_TRUE(restored.isLibraryDocument());
    EXPECT_EQ(restored.libraryDocumentUUID(), kDoc);
    EXPECT_EQ(window, &controller);
    EXPECT_EQ(restored.documentWindowControllers(), (QList<KPLBaseWindowControllerInterface *>{&controller}));
}

TEST_F(KPLDocumentLibrary, AnArticleChangedOnDiskIsShownAndNeverWrittenOver)
{
    auto doc = open(docPath(kDoc));
    // Read before the outside write, to compare with the row after the reload. A reload that went
    // through a save would move this date.
    const qint64 modified = article(kDoc).dateModif();
    // Clean: the file's new text shows, and the database is left as it was (nothing was saved).
    ASSERT_TRUE(VornTest::writeFile(docPath(kDoc), "# Title\n\nwritten by a sync tool\n"));
    // Called directly, so the test doesn't depend on when a file event arrives.
    doc->checkFileChangedOnDisk();
    EXPECT_EQ(doc->textStorageString(), QStringLiteral("# Title\n\nwritten by a sync tool\n"));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(article(kDoc).dateModif(), modified);

    // With edits: the save asks first; closing the question writes nothing, also on later
    // automatic saves; Keep Mine (here at the user's Save) keeps the sync tool's version in the
    // Trash and writes.
    QTextCursor cursor(doc->textStorage());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("mine\n"));
    ASSERT_TRUE(VornTest::writeFile(docPath(kDoc), "# Title\n\nwritten again\n"));
    // Stands for closing the question without choosing a button. Two saves follow, but only one
    // alert is expected: the unanswered question is remembered for this version of the file.
    alerts->answer = -1;
    doc->saveCurrentDocument();
    doc->saveCurrentDocument();
    EXPECT_EQ(VornTest::readFile(docPath(kDoc)), QByteArray("# Title\n\nwritten again\n"));
    ASSERT_EQ(alerts->shown.size(), 1);
    alerts->answer = 1;
    // The cast selects the overload that stands for the user's own Save, which may ask again; the
    // automatic saves above had gone quiet. With answer 1, the text edited in the tab replaces
    // "written again", which is moved to the Trash first.
    doc->saveDocument(static_cast<QObject *>(nullptr));
    EXPECT_EQ(VornTest::readFile(docPath(kDoc)), QByteArray("# Title\n\nwritten by a sync tool\nmine\n"));
    EXPECT_EQ(VornTest::readFile(VornTest::homePath() + QStringLiteral("/.local/share/Trash/files/%1.md").arg(kDoc)),
              QByteArray("# Title\n\nwritten again\n"));
    // The question at the first automatic save, the question at the user's Save, and the note
    // telling where the other version went.
    ASSERT_EQ(alerts->shown.size(), 3);
    EXPECT_TRUE(alerts->shown[2].alert.informativeText.contains(QStringLiteral("Trash as “%1.md”").arg(kDoc)));
}

// An article deleted for good (Empty Trash) while its text is open: no save writes its file
// again, automatic or the user's; closing asks, and "Save..." goes through Save As.
TEST_F(KPLDocumentLibrary, NoSaveWritesTheFileOfAnArticleTheLibraryNoLongerLists)
{
    auto doc = open(docPath(kDoc));
    QTextCursor cursor(doc->textStorage());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("mine\n"));
    // Both the row and the file go, so a save would have to create the file anew, which is what
    // must not happen.
    ASSERT_TRUE(app.libraryModeMainDBManager()->deleteDBArticle(kDoc));
    ASSERT_TRUE(QFile::remove(docPath(kDoc)));

    // The autosave and the save of the current document share one alert; the user's Save then
    // raises the second.
    doc->autosaveInPlace();
    doc->saveCurrentDocument();
    doc->saveDocument(static_cast<QObject *>(nullptr));
    EXPECT_FALSE(QFileInfo::exists(docPath(kDoc)));
    // Looks at the whole folder and not just the old name, so a copy saved under another visible
    // name would be caught too. The media folder doesn't count, as only files are listed.
    EXPECT_EQ(QDir(docs).entryList(QDir::Files), QStringList{});
    ASSERT_EQ(alerts->shown.size(), 2) << "told once for the automatic saves, and at the user's Save";
    EXPECT_TRUE(alerts->shown[0].alert.messageText.contains(QStringLiteral("no longer in the library")));
    EXPECT_TRUE(doc->wouldLoseTextOnClose());

    // The same while its file is still there (the database lost it some other way).
    ASSERT_TRUE(VornTest::writeFile(docPath(kDoc), "# Title\n"));
    doc->saveDocument(static_cast<QObject *>(nullptr));
    // The tab's text also holds "mine", so a write would have changed these bytes. The missing row
    // alone is enough to stop the save, even with the file in place.
    EXPECT_EQ(VornTest::readFile(docPath(kDoc)), QByteArray("# Title\n"));
    EXPECT_TRUE(doc->wouldLoseTextOnClose());
}
