// New documents, export and the document list's commands and drags, in a library window on a
// fixture library (a real SQLite file and docs/ files), off-screen.
#include "app/SharedServices.h"
#include "tests/library/ui/LibraryWindowFixture.h"

#include "tests/support/TestSupport.h"

#include "tests/kit/RecordingAlertPresenter.h"
#include "app/QueuedFilePanel.h"
#include "editor/KPLCategoriesAndTagsInfoView.h"
#include "library/KPLLibraryListFetcher.h"
#include "librarydb/SqlConnection.h"
#include "platform/ActionDispatcher.h"
#include "platform/Trash.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QTest>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Records the alerts and answers questions with a set button.
using DocumentAlerts = RecordingAlertPresenter;

// Runs the window's commands with both ways of talking to the user scripted: alerts go to a
// recorder that also gives the answers, and file panels take theirs from a queue. Both are in
// place before a test opens its window. `db` lets a test check the library's database beside what
// the list shows.
class DocumentCommands : public LibraryWindow
{
protected:
    void SetUp() override
    {
        LibraryWindow::SetUp();
        alerts = std::make_shared<DocumentAlerts>();
        owners().services->setAlertPresenter(alerts);
        panel = std::make_shared<QueuedFilePanel>();
        owners().services->setFilePanel(panel);
        db = owners().libraries->libraryModeDBManagerByURL(QUrl::fromLocalFile(lib));
    }

    QString docPath(qint64 uuid) const { return QStringLiteral("%1/docs/%2.md").arg(lib).arg(uuid); }

    // Makes the database refuse a kind of statement.
    void refuse(const char *trigger)
    {
        // A connection of its own, gone when the helper returns. The trigger stays in the database
        // file, so it also stops statements sent over other connections. A failed check here ends
        // this helper, not the test that called it.
        SqlConnection c(lib + "/mainlib.db");
        ASSERT_TRUE(c.open());
        ASSERT_TRUE(c.execBatch(trigger));
    }

    // The row is made straight from the database, so an export can be given documents without
    // looking them up in the list. The uuid has to be in the database, as the article is moved out
    // of the optional at once.
    KPLLibraryListDataItemPtr rowOf(qint64 uuid)
    {
        std::optional<KPLDBArticle> article = db->itemDBArticleWithUUID(uuid);
        EXPECT_TRUE(article);
        return KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
            std::make_shared<const KPLDBArticle>(std::move(*article)), *db);
    }

    // Clicks the item at its place in the tree, which needs every ancestor expanded first: a row
    // inside a closed parent has no place to click. Events run afterwards so that what the
    // selection sets off can reach the list.
    void selectTreeItem(KPLLibraryWindowController *window, qint64 uuid)
    {
        KPLTreeViewController *tree = window->libraryTreeVC();
        const QModelIndex index = tree->indexOfUUID(uuid);
        ASSERT_TRUE(index.isValid());
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
            tree->outlineView()->expand(parent);
        }
        click(tree, index);
        QApplication::processEvents();
    }

    static void selectRows(KPLListViewController *list, const QList<int> &rows)
    {
        QItemSelectionModel *selection = list->tableView()->selectionModel();
        selection->clearSelection();
        for (int row : rows) {
            selection->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Gives the place in listContent, which the tests use as the model's row as well. Headings
    // take up a number but are passed over before their article is asked for. -1 means the
    // document is not listed, which the tests also wait on while the list refills.
    static int rowOfDocument(KPLListViewController *list, qint64 uuid)
    {
        for (int i = 0; i < list->listContent().size(); ++i) {
            auto *row = static_cast<KPLLibraryListDataItem *>(list->listContent()[i].get());
            if (!row->isGroup() && row->art()->uuid() == uuid) {
                return i;
            }
        }
        return -1;
    }

    std::shared_ptr<DocumentAlerts> alerts;
    std::shared_ptr<QueuedFilePanel> panel;
    std::shared_ptr<KPLDBManager> db;
};

TEST_F(DocumentCommands, NewDocumentInTheInboxIsUnfiledListedCurrentAndReadyForTyping)
{
    KPLLibraryWindowController *window = openWindow();
    qint64 made = 0;
    QObject::connect(window, &KPLLibraryWindowController::documentCreated, window, [&made](qint64 id) { made = id; });
    window->newDocument(nullptr);
    ASSERT_GT(made, 0);
    EXPECT_EQ(VornTest::readFile(docPath(made)), QByteArray("# "));
    EXPECT_TRUE(db->articleCatsIIDSByArticleUUID(made).isEmpty());
    const std::optional<KPLDBArticle> article = db->itemDBArticleWithUUID(made);
    ASSERT_TRUE(article);
    EXPECT_EQ(article->sort(), made);
    EXPECT_EQ(article->state(), 1);

    ASSERT_TRUE(waitFor([&] { return rowOfDocument(window->libraryListVC(), made) >= 0; }));
    EXPECT_EQ(window->libraryListVC()->fetchUUID(), 15);
    ASSERT_TRUE(window->editorVC() && window->editorVC()->doc());
    EXPECT_EQ(window->editorVC()->doc()->libraryDocumentUUID(), made);
    const TextRange caret = window->editorVC()->textView()->selectedRange();
    // Right behind the two characters of "# ", with nothing selected.
    EXPECT_EQ(caret.location, 2);
    EXPECT_EQ(caret.length, 0);
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

// The list row of a new document follows its title as it is typed, before anything is saved, also
// when the typing began before the list showed the row; typing goes on where it left off.
TEST_F(DocumentCommands, ANewDocumentsRowShowsItsTitleAsItIsTyped)
{
    KPLLibraryWindowController *window = openWindow();
    qint64 made = 0;
    QObject::connect(window, &KPLLibraryWindowController::documentCreated, window, [&made](qint64 id) { made = id; });
    window->newDocument(nullptr);
    ASSERT_GT(made, 0);
    KPLListViewController *list = window->libraryListVC();
    KPLMDTextView *text = window->editorVC()->textView();
    text->setFocus();
    text->setSelectedRange({2, 0});
    QTest::keyClicks(text, QStringLiteral("Fresh"));
    // Five letters are in the text before the test waits for the row, so the row has to pick up a
    // title typed earlier.
    ASSERT_TRUE(waitFor([&] { return rowOfDocument(list, made) >= 0; }));
    QApplication::processEvents();
    // No caret is set again here: the keys land behind "Fresh" only if the list's refill moved
    // neither the caret nor the focus.
    QTest::keyClicks(text, QStringLiteral(" title"));
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, QStringLiteral("and a first line"));
    EXPECT_EQ(text->string(), QStringLiteral("# Fresh title\nand a first line"));
    EXPECT_EQ(VornTest::readFile(docPath(made)), QByteArray("# ")) << "nothing is saved yet";
    const int row = rowOfDocument(list, made);
    ASSERT_GE(row, 0);
    auto *item = static_cast<KPLLibraryListDataItem *>(list->listContent()[row].get());
    // The first line without its mark is the title and the next line the content, both taken from
    // the unsaved text.
    EXPECT_EQ(item->title(), QStringLiteral("Fresh title"));
    EXPECT_EQ(item->content(), QStringLiteral("and a first line"));

    // Typed only before the list showed the row, the title is there too.
    const qint64 first = made;
    window->newDocument(nullptr);
    ASSERT_NE(made, first);
    KPLMDTextView *second = window->editorVC()->textView();
    second->setFocus();
    second->setSelectedRange({2, 0});
    QTest::keyClicks(second, QStringLiteral("Quick"));
    ASSERT_TRUE(waitFor([&] { return rowOfDocument(list, made) >= 0; }));
    QApplication::processEvents();
    auto *quick = static_cast<KPLLibraryListDataItem *>(list->listContent()[rowOfDocument(list, made)].get());
    EXPECT_EQ(quick->title(), QStringLiteral("Quick"));
    // "# Quick" has 2 + 5 = 7 characters, so the caret is still behind the last letter after the
    // row appeared.
    EXPECT_EQ(second->selectedRange(), (TextRange{7, 0}));
}

TEST_F(DocumentCommands, NewDocumentGoesIntoTheClickedCategoryWhileTheListStaysOnTheSelection)
{
    KPLLibraryWindowController *window = openWindow();
    selectTreeItem(window, subB);
    QList<qint64> made;
    QObject::connect(window, &KPLLibraryWindowController::documentCreated, window, [&made](qint64 id) { made << id; });
    KPLTreeViewController *tree = window->libraryTreeVC();
    // A category clicked files into it; a fixed item clicked files nowhere.
    for (const qint64 clicked : {qint64(subA), qint64(14)}) {
        // Marks the item as clicked without selecting it, which is how an item other than the
        // selected subB can be the target.
        tree->setClickedIndex(tree->indexOfUUID(clicked));
        window->newDocument(nullptr);
    }
    tree->setClickedIndex(QModelIndex());
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(db->articleCatsIIDSByArticleUUID(made[0]), QList<qint64>{subA});
    EXPECT_TRUE(db->articleCatsIIDSByArticleUUID(made[1]).isEmpty());
    // The condition never holds, so this runs events for the full 500 ms and its result is
    // ignored.
    waitFor([] { return false; }, 500); // the delayed refill
    EXPECT_EQ(window->libraryListVC()->fetchUUID(), subB);
    EXPECT_EQ(window->editorVC()->doc()->libraryDocumentUUID(), made[1]);
}

TEST_F(DocumentCommands, RefusedNewDocumentLeavesNoFileAndIsReported)
{
    KPLLibraryWindowController *window = openWindow();
    refuse("CREATE TRIGGER no_docs BEFORE INSERT ON article BEGIN SELECT RAISE(ABORT, 'no'); END;");
    // Compared by name afterwards: a file written before the refused insert would show up as an
    // extra entry, so it must be taken back or not be written at all.
    const QStringList before = QDir(lib + "/docs").entryList(QDir::Files);
    int made = 0;
    QObject::connect(window, &KPLLibraryWindowController::documentCreated, window, [&made](qint64) { ++made; });
    window->newDocument(nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(QDir(lib + "/docs").entryList(QDir::Files), before);
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, KPLLocalizedString("Error:"));
}

TEST_F(DocumentCommands, ImportFilesIntoTheItemClickedWhenTheCommandBegan)
{
    KPLLibraryWindowController *window = openWindow();
    const QString src = home.path() + "/src";
    ASSERT_TRUE(VornTest::writeFile(src + "/a.md", "# A"));
    ASSERT_TRUE(QDir().mkpath(home.path() + "/empty"));
    QList<qint64> imported;
    QObject::connect(window, &KPLLibraryWindowController::documentImported, window,
                     [&imported](qint64 id, const QString &) { imported << id; });
    KPLTreeViewController *tree = window->libraryTreeVC();
    panel->queueOpenAnswer({src});
    tree->setClickedIndex(tree->indexOfUUID(subA));
    window->importToLibrary(nullptr);
    tree->setClickedIndex(tree->indexOfUUID(top)); // a click while the panel is open changes nothing
    // The import may finish in the event loop after the command has returned, which is what gives
    // the click above time to interfere.
    ASSERT_TRUE(waitFor([&] { return !imported.isEmpty(); }));
    EXPECT_EQ(db->articleCatsIIDSByArticleUUID(imported[0]), QList<qint64>{subA});
    // The list goes to the category the files went into, not to the `top` clicked later.
    EXPECT_EQ(window->libraryListVC()->fetchUUID(), subA);
    ASSERT_EQ(panel->openPanelsShown().size(), 1);
    const FilePanelInterface::OpenOptions asked = panel->openPanelsShown()[0];
    EXPECT_TRUE(asked.canChooseFiles && asked.canChooseDirectories && asked.allowsMultipleSelection);
    EXPECT_EQ(asked.allowedFileTypes, QStringList({"txt", "TXT", "md", "MD", "markdown"}));
    EXPECT_TRUE(alerts->alerts.isEmpty());

    // Nothing to import: one alert says so.
    tree->setClickedIndex(QModelIndex());
    // A folder without files answers the panel. With no item clicked and nothing imported, the
    // list has to stay on subA from the first import.
    panel->queueOpenAnswer({home.path() + "/empty"});
    window->importToLibrary(nullptr);
    ASSERT_TRUE(waitFor([&] { return !alerts->alerts.isEmpty(); }));
    EXPECT_EQ(alerts->alerts[0].messageText, KPLLocalizedString("Error:"));
    EXPECT_EQ(window->libraryListVC()->fetchUUID(), subA);
}

TEST_F(DocumentCommands, MarkdownExportNamesFilesAfterTitlesNumbersThemAndNeverReplaces)
{
    // The texts are chosen for the naming rules: two documents with the same title, one with a
    // slash in it and one whose first line is blank.
    ASSERT_TRUE(VornTest::writeFile(docPath(inTop), "# Same\none"));
    ASSERT_TRUE(VornTest::writeFile(docPath(inAB), "# Same\ntwo"));
    ASSERT_TRUE(VornTest::writeFile(docPath(deep), "## a/b\nthree"));
    ASSERT_TRUE(VornTest::writeFile(docPath(page), "\nno title"));
    ASSERT_TRUE(VornTest::writeFile(QStringLiteral("%1/docs/media/%2/p.png").arg(lib).arg(inTop), "picture"));
    KPLLibraryWindowController *window = openWindow();
    QFile::remove(docPath(loose)); // a missing file is left out
    const QString out = home.path() + "/out";
    ASSERT_TRUE(VornTest::writeFile(out + "/Same.md", "keep"));

    QStringList written;
    QObject::connect(window, &KPLLibraryWindowController::documentExported, window,
                     [&written](const QString &name) { written << name; });
    window->exportDocumentsToMarkdown({rowOf(inTop), rowOf(inAB), rowOf(deep), rowOf(page), rowOf(loose)},
                                      QUrl::fromLocalFile(out));
    // Traced by row: Same.md is taken by the file put there before, so the first document becomes
    // Same-1.md and the second, finding that taken too, Same-2.md. The slash in "a/b" turns into a
    // dash, the blank first line falls back to the document's number, and the missing file adds no
    // name.
    EXPECT_EQ(written, QStringList({"Same-1.md", "Same-2.md", "a-b.md", QString::number(page) + ".md"}));
    EXPECT_EQ(VornTest::readFile(out + "/Same.md"), QByteArray("keep"));
    EXPECT_EQ(VornTest::readFile(out + "/Same-1.md"), QByteArray("# Same\none"));
    EXPECT_EQ(VornTest::readFile(out + "/Same-2.md"), QByteArray("# Same\ntwo"));
    EXPECT_EQ(VornTest::readFile(QStringLiteral("%1/media/%2/p.png").arg(out).arg(inTop)), QByteArray("picture"));
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(DocumentCommands, MarkdownExportOfALinkOutOfTheLibraryCopiesNothingOfItAndSaysWhy)
{
    const QString secret = home.path() + "/secret.txt";
    ASSERT_TRUE(VornTest::writeFile(secret, "# Secret title\nsecret content"));
    ASSERT_TRUE(VornTest::writeFile(docPath(inTop), "# Own\ntext"));
    QFile::remove(docPath(inAB));
    // Replaces the document's file in docs/ by a link of the same name, so the path lies inside
    // the library while the content lies outside.
    ASSERT_TRUE(QFile::link(secret, docPath(inAB)));
    KPLLibraryWindowController *window = openWindow();
    const QString out = home.path() + "/out";
    ASSERT_TRUE(QDir().mkpath(out));

    window->exportDocumentsToMarkdown({rowOf(inTop), rowOf(inAB)}, QUrl::fromLocalFile(out));
    // The whole folder is listed, so neither the outside text nor a name made from its title may
    // turn up. The document before it is still exported.
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"Own.md"});
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].informativeText,
              docPath(inAB) + QStringLiteral(": it is a link to a file outside the library"));
}

TEST_F(DocumentCommands, ExportNameDropsMarksTurnsSlashesAndKeepsTwoHundredBytes)
{
    EXPECT_EQ(KPLLibraryWindowController::exportBaseName("## A/B", 7), "A-B");
    // With no text left for a name, the number given as second argument is the name; marks alone
    // count as no text.
    EXPECT_EQ(KPLLibraryWindowController::exportBaseName("", 7), "7");
    EXPECT_EQ(KPLLibraryWindowController::exportBaseName("###", 7), "7");
    // The character U+00E9 takes two bytes in UTF-8, so 150 of them make 300 bytes and the name
    // keeps 100 of them, which is exactly 200 bytes. The limit counts bytes, not characters, as
    // many file systems do for names.
    const QString longName = KPLLibraryWindowController::exportBaseName(QString(150, QChar(0x00E9)), 7);
    EXPECT_EQ(longName.toUtf8().size(), 200);
}

TEST_F(DocumentCommands, TrashThenDeleteSendsTextAndMediaToTheDesktopTrash)
{
    KPLLibraryWindowController *window = openWindow();
    ASSERT_TRUE(VornTest::writeFile(QStringLiteral("%1/docs/media/%2/p.png").arg(lib).arg(loose), "picture"));
    KPLListViewController *list = window->libraryListVC();
    const int row = rowOfDocument(list, loose);
    ASSERT_GE(row, 0);
    selectRows(list, {row});
    list->moveToTrashAction(nullptr);
    EXPECT_EQ(rowOfDocument(list, loose), -1);
    EXPECT_EQ(db->itemDBArticleWithUUID(loose)->state(), 0);

    selectTreeItem(window, 14);
    // A row number here, which hides the fixture's document id of the same name for the rest of
    // this test.
    const int trashed = rowOfDocument(list, loose);
    ASSERT_GE(trashed, 0);
    QVariantMap posted;
    NotificationCenter::defaultCenter().addObserver(list, kKPLListViewControllerDeleteDocumentNotification,
                                                    [&posted](const Notification &n) { posted = n.userInfo; });
    // Opening the context menu on the row stands for a right click; the delete then applies to
    // that row without the test selecting it.
    list->menuNeedsUpdate(trashed);
    list->deleteAction(nullptr);
    EXPECT_EQ(rowOfDocument(list, loose), -1);
    EXPECT_FALSE(db->itemDBArticleWithUUID(loose));
    EXPECT_FALSE(QFileInfo::exists(docPath(loose)));
    // The desktop Trash keeps contents in files/ and, for each entry, a .trashinfo record in info/
    // that says where it came from. Text and media go in as separate entries: the text under its
    // title, the media folder under the document's number.
    const QString trash = VornTest::homePath() + "/.local/share/Trash";
    // The text bears the document's title in the desktop Trash.
    EXPECT_EQ(VornTest::readFile(QStringLiteral("%1/files/Doc 5.md").arg(trash)), QByteArray("# Doc 5\nabout 5\n"));
    EXPECT_EQ(VornTest::readFile(QStringLiteral("%1/files/%2/p.png").arg(trash).arg(loose)), QByteArray("picture"));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("%1/info/Doc 5.md.trashinfo").arg(trash)));
    EXPECT_EQ(posted.value("url").toUrl(), QUrl::fromLocalFile(docPath(loose)));
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(DocumentCommands, DeleteWhoseTrashFailsKeepsTheFileInDocsAndSaysSo)
{
    // No trash can be made: its place is taken by a file.
    const QString data = VornTest::homePath() + "/.local/share";
    // A Trash folder left by an earlier test would keep the plain file from taking its name.
    QDir(data + "/Trash").removeRecursively();
    ASSERT_TRUE(VornTest::writeFile(data + "/Trash", "not a folder"));
    KPLLibraryWindowController *window = openWindow();
    selectTreeItem(window, 14);
    KPLListViewController *list = window->libraryListVC();
    selectRows(list, {rowOfDocument(list, trashed)});
    list->deleteAction(nullptr);
    // Cleared away before the checks, so that a failing ASSERT below cannot leave the blocked
    // Trash to later tests.
    QFile::remove(data + "/Trash");
    // The database row is gone although the file could not be moved. The text is kept in docs/
    // instead of being lost, and the alert gives its path because the library no longer lists the
    // document.
    EXPECT_FALSE(db->itemDBArticleWithUUID(trashed));
    EXPECT_TRUE(QFileInfo::exists(docPath(trashed)));
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(docPath(trashed)));
}

TEST_F(DocumentCommands, RefusedDeleteKeepsFileAndRowAndIsReported)
{
    KPLLibraryWindowController *window = openWindow();
    // The database has to agree before the file may go: with the DELETE aborted, both the row and
    // the file must still be there.
    refuse("CREATE TRIGGER no_delete BEFORE DELETE ON article BEGIN SELECT RAISE(ABORT, 'no'); END;");
    selectTreeItem(window, 14);
    KPLListViewController *list = window->libraryListVC();
    const int row = rowOfDocument(list, trashed);
    ASSERT_GE(row, 0);
    selectRows(list, {row});
    list->deleteAction(nullptr);
    EXPECT_TRUE(QFileInfo::exists(docPath(trashed)));
    EXPECT_TRUE(db->itemDBArticleWithUUID(trashed));
    EXPECT_GE(rowOfDocument(list, trashed), 0);
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QString::number(trashed)));
}

TEST_F(DocumentCommands, CtrlDeleteTrashesOrDeletesAsTheFirstRowSays)
{
    KPLLibraryWindowController *window = openWindow();
    KPLListViewController *list = window->libraryListVC();
    selectRows(list, {rowOfDocument(list, loose)});
    // What the key does depends on the first selected row: `loose` is not in the Trash yet, so it
    // goes there with its file left in docs/. Pressed again on rows with state 0, the same key
    // deletes them.
    list->tableViewDeleteKeyDidPress();
    EXPECT_EQ(db->itemDBArticleWithUUID(loose)->state(), 0);
    EXPECT_TRUE(QFileInfo::exists(docPath(loose)));

    selectTreeItem(window, 14);
    selectRows(list, {rowOfDocument(list, loose), rowOfDocument(list, trashed)});
    list->tableViewDeleteKeyDidPress();
    EXPECT_FALSE(db->itemDBArticleWithUUID(loose));
    EXPECT_FALSE(db->itemDBArticleWithUUID(trashed));
    EXPECT_TRUE(list->listContent().isEmpty());
}

TEST_F(DocumentCommands, EmptyTrashAsksFirstAndEmptiesTheShownTrashOnOk)
{
    // A document of the same title went to the desktop Trash before.
    QDir(Trash::homeTrashPath()).removeRecursively();
    // Named like the title of the document to be deleted, so its entry in the Trash forces a
    // numbered name later.
    const QString earlier = home.path() + QStringLiteral("/earlier/Doc 6.md");
    ASSERT_TRUE(VornTest::writeFile(earlier, "earlier"));
    ASSERT_TRUE(Trash::moveToTrash(earlier));
    KPLLibraryWindowController *window = openWindow();
    selectTreeItem(window, 14);
    KPLListViewController *list = window->libraryListVC();
    // Button 1 declines and button 0 is OK; after the refusal the one listed document must still
    // be there.
    alerts->answer = 1;
    window->emptyTrashAction(nullptr);
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, KPLLocalizedString("Empty Trash?"));
    EXPECT_TRUE(db->itemDBArticleWithUUID(trashed));
    EXPECT_EQ(list->listContent().size(), 1);

    alerts->answer = 0;
    window->emptyTrashAction(nullptr);
    EXPECT_FALSE(db->itemDBArticleWithUUID(trashed));
    EXPECT_TRUE(list->listContent().isEmpty());
    EXPECT_TRUE(db->itemDBArticleWithUUID(loose));
    // The question says where the files go and what they are when put back; in the desktop Trash
    // the document's file bears its title, not its number, numbered before its extension when the
    // Trash holds that name already.
    EXPECT_EQ(alerts->alerts[1].informativeText,
              KPLLocalizedString("The documents leave the library. Their files go to the desktop Trash, named after "
                                 "their titles. Put back from there, they are files outside the library, which the "
                                 "library does not list: Import Files To Library... brings one back in."));
    const QString trashFiles = Trash::homeTrashPath() + QStringLiteral("/files");
    EXPECT_FALSE(QFileInfo::exists(trashFiles + QStringLiteral("/%1.md").arg(trashed)));
    EXPECT_EQ(VornTest::readFile(trashFiles + QStringLiteral("/Doc 6.md")), QByteArray("earlier"));
    EXPECT_EQ(VornTest::readFile(trashFiles + QStringLiteral("/Doc 6-0001.md")), QByteArray("# Doc 6\nabout 6\n"))
        << QDir(trashFiles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(docPath(trashed)));
}

// A document in the Trash that is open in a tab with edits: Empty Trash asks about the edits
// before anything is deleted (Cancel stops it all, Don't Save lets them go, Save... keeps them in a
// file through Save As), then closes the tab. No save afterwards writes a file the database does
// not list.
TEST_F(DocumentCommands, EmptyTrashClosesTheTabsOfWhatItDeletesAskingAboutEditsFirst)
{
    // One way to answer the question about edits: its button, whether the document is then
    // deleted, and the file that should hold the edited text, empty where nothing is saved
    // elsewhere.
    struct Case {
        const char *name;
        int answer; // to "Do you want to save the changes ...?"
        bool deleted;
        QString savedAs;
    };
    const QString elsewhere = QDir(home.path()).filePath(QStringLiteral("kept.md"));
    const QList<Case> cases{
        {"Cancel", 2, false, QString()},
        {"Don't Save", 1, true, QString()},
        {"Save...", 0, true, elsewhere},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KPLLibraryWindowController *window = openWindow(trashed);
        ASSERT_TRUE(waitFor([window] { return window->editorVC() && window->editorVC()->isDocumentReadyToEditing(); }));
        KPLDocument *doc = window->editorVC()->doc();
        ASSERT_EQ(doc->libraryDocumentUUID(), trashed);
        // Edits the text behind the view, with no typing; this gives the document unsaved changes,
        // which is what brings up the second question.
        QTextCursor cursor(doc->textStorage());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("unsaved edit\n"));
        alerts->clear();
        alerts->answer = 0;
        alerts->answers = {0, c.answer}; // OK to "Empty Trash?", then the answer to saving
        if (!c.savedAs.isEmpty()) {
            panel->queueSaveAnswer(c.savedAs);
        }
        // Closing the tab may destroy the document. The QPointer is then null, and the steps below
        // skip it.
        QPointer<KPLDocument> watched(doc);

        window->emptyTrashAction(nullptr);
        // For Cancel the condition holds at once; the other two cases wait until the row is gone.
        ASSERT_TRUE(waitFor([&] { return !c.deleted || !db->itemDBArticleWithUUID(trashed); }, 5000));
        // More time for whatever comes late, so that in the Cancel case a deletion that came after
        // the answer would show.
        waitFor([] { return false; }, 300);
        ASSERT_GE(alerts->count(), 2);
        EXPECT_EQ(alerts->alerts[1].messageText, KPLLocalizedString("Do you want to save the changes to “%1”?").arg("Doc 6"));
        EXPECT_EQ(bool(db->itemDBArticleWithUUID(trashed)), !c.deleted);
        EXPECT_EQ(QFileInfo::exists(docPath(trashed)), !c.deleted);
        KPLEditorWrapViewController *area = window->editorWrapViewVC();
        EXPECT_EQ(area->openTabCount(), c.deleted ? 0 : 1) << "the deleted document's tab closes";
        if (!c.savedAs.isEmpty()) {
            EXPECT_EQ(VornTest::readFile(c.savedAs), QByteArray("# Doc 6\nabout 6\nunsaved edit\n"));
        }
        // Whatever is still open saves nothing into docs/ for the deleted document.
        if (watched) {
            watched->saveCurrentDocument();
            watched->saveDocument(static_cast<QObject *>(nullptr));
        }
        EXPECT_EQ(QFileInfo::exists(docPath(trashed)), !c.deleted) << "a file the library does not list";
        // The next case starts again from the document in the Trash, closed and without edits.
        windows.clear();
        // The windows are gone by now, but the document may still be registered with its edits; it
        // is removed so that the next window does not meet them.
        if (watched) {
            documents.removeDocument(watched.data());
        }
        if (c.deleted) {
            // Puts back what the case deleted, under the same number and with state 0, so it is in
            // the Trash again; the file is written anew in either case.
            KPLDBArticle article;
            article.setUuid(trashed);
            article.setState(0);
            ASSERT_TRUE(db->insertItemDBArticle(article));
        }
        ASSERT_TRUE(VornTest::writeFile(docPath(trashed), "# Doc 6\nabout 6\n"));
    }
}

// The Trash row of the category tree offers the list's Empty Trash: the same question, then the
// same deletion.
TEST_F(DocumentCommands, TheTreesEmptyTrashItemAsksAndEmptiesTheTrash)
{
    KPLLibraryWindowController *window = openWindow();
    KPLTreeViewController *tree = window->libraryTreeVC();
    tree->menuNeedsUpdate(tree->indexOfUUID(14));
    // value(0) gives null for an empty menu, which the next check turns into a failure in place of
    // a crash.
    QAction *empty = tree->contextMenu()->actions().value(0);
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->objectName(), "emptyTrashAction:");
    ASSERT_TRUE(empty->isEnabled());

    alerts->answer = 1;
    empty->trigger();
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, KPLLocalizedString("Empty Trash?"));
    EXPECT_TRUE(db->itemDBArticleWithUUID(trashed));

    alerts->answer = 0;
    empty->trigger();
    EXPECT_FALSE(db->itemDBArticleWithUUID(trashed));
    EXPECT_FALSE(QFileInfo::exists(docPath(trashed)));
    EXPECT_TRUE(db->itemDBArticleWithUUID(loose));
}

// Edit > Delete reaches the focused list: selected rows go to the Trash as Ctrl+Delete sends them;
// without a selected row the item is off.
TEST_F(DocumentCommands, TheDeleteMenuItemTrashesTheListsSelectedRows)
{
    KPLLibraryWindowController *window = openWindow();
    KPLListViewController *list = window->libraryListVC();
    QAction item;
    // Stands for the Edit menu's entry: the dispatcher goes by this selector, starting from the
    // widget it is given as the focused one.
    item.setProperty("selector", QStringLiteral("delete:"));
    list->tableView()->setFocus();
    selectRows(list, {});
    EXPECT_FALSE(ActionDispatcher::validate(&item, list->tableView()));
    selectRows(list, {rowOfDocument(list, loose)});
    ASSERT_TRUE(ActionDispatcher::validate(&item, list->tableView()));
    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("delete:"), &item, list->tableView()));
    EXPECT_EQ(db->itemDBArticleWithUUID(loose)->state(), 0);
    EXPECT_TRUE(QFileInfo::exists(docPath(loose)));
}

TEST_F(DocumentCommands, NoteLinksOfTheRowsJoinedByLineFeedsWithTitlesEscaped)
{
    // Written before the list reads (and keeps) the titles of the rows it paints.
    ASSERT_TRUE(VornTest::writeFile(docPath(inTop), "# See [x] \\ y\n"));
    KPLLibraryWindowController *window = openWindow();
    KPLListViewController *list = window->libraryListVC();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");

    // No rows: the item is off and the clipboard keeps its text.
    list->tableView()->selectionModel()->clearSelection();
    list->menuNeedsUpdate(-1);
    for (QAction *item : list->contextMenu()->actions()) {
        if (item->text() == KPLLocalizedString("Copy Note Link")) {
            EXPECT_FALSE(item->isEnabled());
        }
    }
    // Called although its item is off: the command itself has to leave the clipboard alone when
    // there are no rows.
    list->copyNoteLinkMenuAction(nullptr);
    EXPECT_EQ(clipboard->text(), "before");

    selectRows(list, {rowOfDocument(list, loose), rowOfDocument(list, inTop), rowOfDocument(list, deep)});
    list->copyNoteLinkMenuAction(nullptr);
    const QStringList links = clipboard->text().split('\n');
    ASSERT_EQ(links.size(), 3);
    EXPECT_TRUE(links.contains(QStringLiteral("[Doc 5](vornlib://%1)").arg(loose)));
    EXPECT_TRUE(links.contains(QStringLiteral("[See \\[x\\] \\\\ y](vornlib://%1)").arg(inTop)));
    EXPECT_FALSE(clipboard->text().endsWith('\n'));
}

// A document dragged from the list lands on the category it is dropped on, a site too, also
// when the drag entered the tree over a row that takes no documents (the Inbox) on its way there.
TEST_F(DocumentCommands, DocumentsDraggedAcrossOtherRowsLandOnACategoryOrASite)
{
    KPLLibraryWindowController *window = openWindow();
    KPLListViewController *list = window->libraryListVC();
    KPLTreeViewController *tree = window->libraryTreeVC();
    ASSERT_TRUE(waitFor([&] { return rowOfDocument(list, loose) >= 0; }));
    // A scroll area gets its drag events through the viewport, so they are sent there, with
    // positions in the viewport's coordinates.
    QWidget *viewport = tree->outlineView()->viewport();
    auto centreOf = [tree](qint64 uuid) {
        const QModelIndex index = tree->indexOfUUID(uuid);
        EXPECT_TRUE(index.isValid()) << uuid;
        return QPointF(tree->outlineView()->visualRect(index).center());
    };
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    for (const qint64 target : {qint64(site), qint64(top)}) {
        SCOPED_TRACE(target);
        std::unique_ptr<QMimeData> data(list->mimeDataForRows({rowOfDocument(list, loose)}));
        // Qt sends no move or drop to a widget that refused the enter, so the tree has to accept
        // even over a row that takes nothing and decide row by row on the moves.
        QDragEnterEvent enter(centreOf(KPLLibraryListFetcher::kInbox).toPoint(), offered, data.get(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "the tree must stay a target of the drag";
        QDragMoveEvent overInbox(centreOf(KPLLibraryListFetcher::kInbox).toPoint(), offered, data.get(), Qt::LeftButton,
                                 Qt::NoModifier);
        QApplication::sendEvent(viewport, &overInbox);
        EXPECT_FALSE(overInbox.isAccepted()) << "the Inbox takes no documents";
        QDragMoveEvent onto(centreOf(target).toPoint(), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &onto);
        EXPECT_TRUE(onto.isAccepted());
        QDropEvent drop(centreOf(target), offered, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_TRUE(db->articleCatsIIDSByArticleUUID(loose).contains(target));
    }
}

TEST_F(DocumentCommands, DragCarriesTheDocumentsAndTheirFilesForCopyingOnly)
{
    KPLLibraryWindowController *window = openWindow();
    KPLListViewController *list = window->libraryListVC();
    const int row = rowOfDocument(list, loose);
    std::unique_ptr<QMimeData> data(list->model()->mimeData({list->model()->index(row, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(list->draggedRowIndexes(), QList<int>{row});
    EXPECT_TRUE(data->hasFormat(kKPL_LIB_DOC_PASTEBOARD_TYPE));
    // One drag serves two kinds of target: the application's own format for its views, and a file
    // URL for other programs.
    EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(docPath(loose))});
    const std::optional<QVariant> payload = Archive::keyedRootObject(data->data(kKPL_LIB_DOC_PASTEBOARD_TYPE));
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->toList().size(), 1);
    EXPECT_EQ(payload->toList().value(0).toMap().value("uuid").toLongLong(), loose);
    EXPECT_EQ(payload->toList().value(0).toMap().value("state").toInt(), 1);
    // No move is offered, since a program taking the file by a move could remove it from docs/
    // without the database knowing.
    EXPECT_EQ(list->model()->supportedDragActions(), Qt::CopyAction);

    // Only this list's own drag of rows is taken.
    EXPECT_TRUE(list->dragIsLocalReorder(list->tableView(), data.get()));
    // Source and format both count: rows in this format coming from the tree's view are refused,
    // and so is a drag from the table that holds files alone.
    EXPECT_FALSE(list->dragIsLocalReorder(window->libraryTreeVC()->outlineView(), data.get()));
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(docPath(loose))});
    EXPECT_FALSE(list->dragIsLocalReorder(list->tableView(), &files));
}

// A flat category in the custom order holding five documents, listed newest sort first.
class Reorder : public DocumentCommands
{
protected:
    void SetUp() override
    {
        DocumentCommands::SetUp();
        // Without grouping there are no heading rows, so a row number is a document's position.
        MyPreferences::sharedInstance()->setIsGroupLibDocumentsList(false);
        KPLDBCat cat;
        cat.setUuid(flat);
        cat.setName("Flat");
        cat.setCatType(12);
        cat.setSort(7);
        cat.setSortType(2);
        ASSERT_TRUE(db->insertItemDBCat(cat));
        for (int i = 0; i < 5; ++i) {
            KPLDBArticle article;
            article.setUuid(18000000000000 + i);
            article.setState(1);
            // Gives 100, 99, 98, 97 and 96. With the highest sort first, the list starts as 0 to
            // 4.
            article.setSort(100 - i);
            ASSERT_TRUE(db->insertItemDBArticle(article));
            ASSERT_TRUE(db->updateDBArticleWithCatIIDS(article.uuid(), {flat}));
            ASSERT_TRUE(VornTest::writeFile(docPath(article.uuid()), QByteArray("# N") + QByteArray::number(i)));
        }
    }

    // Fetches the list again before reading it, so the tests compare what was stored and not what
    // the drop left on screen.
    QStringList order(KPLLibraryWindowController *window)
    {
        window->fetchAndReloadListDataByCatUUID(flat, false, 0);
        return listed(window);
    }

    static constexpr qint64 flat = 2100;
};

TEST_F(Reorder, DroppedRowsTakeTheirPlaceAndEveryDocumentIsNumbered)
{
    struct Case {
        QList<int> dragged;
        int at;
        QStringList expected;
    };
    // `at` is the gap dropped into, counted with the dragged rows still in place, and each case
    // starts from the order the last one left. Rows 3 and 4 dropped at 4 land where they were.
    // Dropped at 0 they come first: 3, 4, 0, 1, 2. Row 1 is then document 4, and gap 5 lies behind
    // the last row, so it goes to the end: 3, 0, 1, 2, 4.
    const QList<Case> cases = {
        {{3, 4}, 4, {"0", "1", "2", "3", "4"}},
        {{3, 4}, 0, {"3", "4", "0", "1", "2"}},
        {{1}, 5, {"3", "0", "1", "2", "4"}},
    };
    KPLLibraryWindowController *window = openWindow();
    selectTreeItem(window, flat);
    KPLListViewController *list = window->libraryListVC();
    for (const Case &c : cases) {
        order(window);
        // Setting the rows stands for the start of a drag and emptying them for its end, in place
        // of real mouse events.
        list->setDraggedRowIndexes(c.dragged);
        EXPECT_TRUE(list->acceptDropAtRow(c.at));
        list->setDraggedRowIndexes({});
        EXPECT_EQ(order(window), c.expected) << c.at;
    }
    // The last row holds 1001, the first N + 1000.
    EXPECT_EQ(db->itemDBArticleWithUUID(18000000000004)->sort(), 1001);
    // Five documents count down from 5 + 1000 to 1001, and document 3 is first after the last
    // case.
    EXPECT_EQ(db->itemDBArticleWithUUID(18000000000003)->sort(), 1005);
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(Reorder, FixedListsRefuseSilentlyAndOtherOrdersOfferTheCustomOne)
{
    KPLLibraryWindowController *window = openWindow();
    KPLListViewController *list = window->libraryListVC();
    list->setDraggedRowIndexes({0});
    EXPECT_FALSE(list->acceptDropAtRow(2)); // the Inbox
    // An alert could also come later from the event loop, so its absence is checked after 400 ms.
    waitFor([] { return false; }, 400);
    EXPECT_TRUE(alerts->alerts.isEmpty());

    selectTreeItem(window, top);
    // Refused first: 1 leaves the category's order at 0, so the second round still meets an order
    // that is not the custom one. Answer 0 then switches it to 2.
    for (int answer : {1, 0}) {
        alerts->answer = answer;
        list->setDraggedRowIndexes({0});
        // False in both rounds: agreeing changes the order of the category, but the drop itself is
        // not carried out.
        EXPECT_FALSE(list->acceptDropAtRow(2));
        // The question may come after acceptDropAtRow has returned. The count is 1 after the first
        // round and 2 after the second.
        ASSERT_TRUE(waitFor([&] { return alerts->count() == (answer ? 1 : 2); }));
        EXPECT_EQ(alerts->alerts.last().messageText, KPLLocalizedString("Library_Canot_Drag_DocsList_Title"));
        EXPECT_EQ(db->itemDBCatWithUUID(top)->sortType(), answer ? 0u : 2u);
    }
}

// A document dragged in a grouped list under another sub-category's heading moves there, and the
// strip of its open editor names the new category at once; a drag within its own group leaves the
// strip's categories alone.
TEST_F(DocumentCommands, ADocumentDraggedUnderAnotherHeadingShowsItsNewCategoryInItsEditor)
{
    std::optional<KPLDBCat> topCat = db->itemDBCatWithUUID(top);
    ASSERT_TRUE(topCat);
    // The custom order, without which the drop would bring up the question about the order in
    // place of moving the document.
    topCat->setSortType(2);
    ASSERT_TRUE(db->saveItemDBCat(*topCat));
    KPLLibraryWindowController *window = openWindow(deep);
    ASSERT_TRUE(waitFor([window] { return window->editorVC() && window->editorVC()->isDocumentReadyToEditing(); }));
    KPLCategoriesAndTagsInfoView *strip = window->editorVC()->libraryCategoriesAndTagsInfoView();
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->categories(), QStringList{"SubSub"});
    selectTreeItem(window, top);
    KPLListViewController *list = window->libraryListVC();
    const QStringList rows = listed(window);
    // Headings are listed in brackets. indexOf gives -1 for a missing one, which the next check
    // catches before the row is used.
    const int subBHeading = int(rows.indexOf("[SubB]"));
    ASSERT_GE(subBHeading, 0) << rows.join(' ').toStdString();

    QObject observer;
    int notices = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLLibraryDocumentCategoriesDidChangeNotification,
                                                    [&notices](const Notification &) { ++notices; });
    list->setDraggedRowIndexes({rowOfDocument(list, deep)});
    // The gap right below the heading, so the document goes to the top of SubB's group.
    EXPECT_TRUE(list->acceptDropAtRow(subBHeading + 1));
    list->setDraggedRowIndexes({});
    EXPECT_EQ(db->articleCatsIIDSByArticleUUID(deep), QList<qint64>{subB});
    // Checked without running events in between: the strip has to be up to date when the drop
    // returns.
    EXPECT_EQ(strip->categories(), QStringList{"SubB"});
    EXPECT_EQ(notices, 1);

    // Within its own group: only the order changes.
    ASSERT_TRUE(waitFor([&] { return listed(window) != rows; }));
    // Looked up after the refill, since the drop has moved the document to another row.
    const int row = rowOfDocument(list, deep);
    list->setDraggedRowIndexes({row});
    // The gap right below the document's own row is where it already is; the drop still counts as
    // taken.
    EXPECT_TRUE(list->acceptDropAtRow(row + 1));
    list->setDraggedRowIndexes({});
    EXPECT_EQ(db->articleCatsIIDSByArticleUUID(deep), QList<qint64>{subB});
    EXPECT_EQ(notices, 1);
}

TEST_F(Reorder, RefusedOrderWritesChangeNothingAndAreReported)
{
    KPLLibraryWindowController *window = openWindow();
    selectTreeItem(window, flat);
    KPLListViewController *list = window->libraryListVC();
    order(window);
    // Refuses one write out of the renumbering: 1001, the sort of the last row. Others may go
    // through before it, so the old values remain only when the whole numbering is undone
    // together. Document 0, dropped behind the last row, is the one that would take 1001.
    refuse("CREATE TRIGGER no_sort BEFORE UPDATE OF sort ON article WHEN NEW.sort = 1001 "
           "BEGIN SELECT RAISE(ABORT, 'no'); END;");
    list->setDraggedRowIndexes({0});
    EXPECT_FALSE(list->acceptDropAtRow(5));
    EXPECT_EQ(db->itemDBArticleWithUUID(18000000000000)->sort(), 100);
    EXPECT_EQ(db->itemDBArticleWithUUID(18000000000004)->sort(), 96);
    EXPECT_EQ(listed(window), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_EQ(alerts->count(), 1);
}

} // namespace
