// The first-run window: choosing or dropping the library folder and an older library, and Start
// adopting, copying or creating the library, never leaving a half-made one behind.
#include "tests/kit/AppDelegateHolder.h"
#include "app/LibraryRegistry.h"
#include "app/DocumentOpener.h"
#include "app/StorageLocations.h"
#include "app/SharedServices.h"
#include "tests/app/AppDelegateTestSupport.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/QueuedFilePanel.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "platform/ResourceFolder.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QDirIterator>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

namespace {

// Expected texts are looked up by key, so the assertions don't depend on the wording of one
// language.
QString text(const char *key)
{
    return KPLLocalizedString(QString::fromUtf8(key));
}

// The same number is the row's uuid and the name of the document file, which ties the two
// together: docs/17000000000001.md.
constexpr qint64 kOldArticle = 17000000000001;

// A library as an older version left it: docs with one document and its row, metadata.
void makeLibrary(const QString &path)
{
    // A failed ASSERT in a helper like this one ends only the helper; the calling test goes on
    // with an incomplete library.
    ASSERT_TRUE(QDir().mkpath(path + "/docs"));
    ASSERT_TRUE(LibrarySchema::createDatabase(path + "/mainlib.db"));
    KPLDBArticle article;
    article.setUuid(kOldArticle);
    article.setState(1);
    ASSERT_TRUE(KPLDBManager(path + "/mainlib.db").insertItemDBArticle(article));
    ASSERT_TRUE(VornTest::writeFile(path + QStringLiteral("/docs/%1.md").arg(kOldArticle), "# Old\n"));
    ASSERT_TRUE(VornTest::writeFile(path + "/metadata/ImgUpload-1.data", "record"));
}

// Drags `path` onto `window` and drops it at `heightAboveBottom` above its bottom edge.
void drop(QWidget *window, const QString &path, double heightAboveBottom)
{
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    // Widget coordinates count down from the top, so the height above the bottom is subtracted. In
    // a window 500 high, a drop at 291 lands at y = 209 and one at 290 at y = 210.
    const QPointF at(window->width() / 2.0, window->height() - heightAboveBottom);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    // The enter event goes first, as in a real drag. sendEvent() delivers at once, so the mime
    // data on the stack lives long enough for both events.
    QCoreApplication::sendEvent(window, &enter);
    QDropEvent event(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

// Every entry below `root`, relative, sorted.
QStringList tree(const QString &root)
{
    QStringList entries;
    // Hidden and system entries are included so that a leftover temporary file can't go unnoticed.
    // Folders are listed as entries of their own. Only names are compared by callers, not
    // contents.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        entries << QDir(root).relativeFilePath(it.next());
    }
    entries.sort();
    return entries;
}

// Gives each test an open first-run window with no library chosen, recorded alerts and queued
// panel answers. The tests press the window's real buttons through choose() and start(), then look
// at the registry, the alerts and the disk for the result.
class FirstRunWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The preferences are one shared object, so a library chosen or installed by an earlier
        // test would still be set. Bookmark, installed flag and location file are all cleared
        // before the window is shown.
        MyPreferences *prefs = MyPreferences::sharedInstance();
        prefs->setBookmarkForMainLibrarySaveURL(QByteArray());
        prefs->setIsAppInstalled(false);
        QFile::remove(app.owners().storage->applicationSupportURL().toLocalFile() + "/libraryLocationURL.data");
        // The recording alerts, the queued panel and the fake document controller are put in place
        // before the window opens, so no real dialog waits for a user.
        app.owners().services->setAlertPresenter(alerts);
        app.owners().services->setFilePanel(panel);
        app.owners().services->setDocumentController(&documents);
        controller.showWindow(nullptr);
        ASSERT_NE(controller.window(), nullptr);
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    // Asks the registry instead of the window, so a choice counts only once it is the library the
    // program would use.
    QString libraryFolder() { return app.owners().libraries->resolveMainLibraryURL().toLocalFile(); }
    bool installed() { return MyPreferences::sharedInstance()->isAppInstalled(); }
    QStringList alertTexts() const
    {
        QStringList texts;
        for (const auto &shown : alerts->shown) {
            texts << shown.alert.informativeText;
        }
        return texts;
    }

    // Chooses `folder` in the panel of the button; returns once the window took it or answered
    // with an alert.
    void choose(const char *button, const QString &folder, const std::function<bool()> &taken)
    {
        // Only an alert newer than this count ends the wait; alerts left from an earlier step must
        // not.
        const qsizetype alertsBefore = alerts->shown.size();
        // The answer is queued before the click, because the click is what makes the panel ask for
        // it.
        panel->queueOpenAnswer({folder});
        controller.window()->findChild<QPushButton *>(button)->click();
        // The result of the wait is not checked here, so a test has to assert for itself whether
        // the folder was taken or refused.
        waitUntil([&] { return taken() || alerts->shown.size() > alertsBefore; }, 2000);
    }
    void chooseLibrary(const QString &folder)
    {
        choose("chooseLibraryButton", folder, [&] { return libraryFolder() == folder; });
    }
    void chooseOldLibrary(const QString &folder)
    {
        choose("chooseOldLibraryButton", folder, [&] { return controller.oldLibraryURL().toLocalFile() == folder; });
    }
    void start()
    {
        controller.startButton()->click();
        // Start may go on after the click returns, so the helper handles events until the window
        // reports it is done. Success is not implied: a refused or failed start ends the wait too.
        ASSERT_TRUE(waitUntil([&] { return !controller.isStarting(); }, 10000));
    }
    QTemporaryDir dir;
    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    FakeDocumentController documents;
    // Declared last, so it is built after the application and the services it works with and
    // destroyed before them.
    KPLFirstRunWindowController controller;
};

TEST_F(FirstRunWindow, AFolderDroppedAboveTheLineIsTheLibraryAndAtTheLineTheOlderLibrary)
{
    const QString older = path("older");
    makeLibrary(older);
    const QString plainFile = path("note.md");
    ASSERT_TRUE(VornTest::writeFile(plainFile, "x"));
    // The line lies between the first two heights: 290 still belongs to the older library and 291
    // to the new one. The third case lies above the line but drops a file, which neither side
    // takes.
    const struct {
        double height;
        QString folder;
        bool library;
        bool older;
        bool alert;
    } cases[] = {
        {291, path("new"), true, false, false},
        {290, older, false, true, false},
        {400, plainFile, false, false, true},
    };
    QDir().mkpath(path("new"));
    for (const auto &c : cases) {
        // Each case starts with no library and a new window, so a folder taken in the case before
        // can't satisfy or spoil this one.
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(QByteArray());
        KPLFirstRunWindowController fresh;
        fresh.showWindow(nullptr);
        alerts->clear();
        drop(fresh.window(), c.folder, c.height);
        // Where no alert is expected, the condition should stay false and the wait runs its full
        // 300 ms, giving an unwanted alert time to show up.
        waitUntil([&] { return !alerts->shown.isEmpty(); }, c.alert ? 2000 : 300);
        // Comparing with the expected flag checks both directions: the folder is taken where it
        // should be and left alone where it should not.
        EXPECT_EQ(libraryFolder() == c.folder, c.library) << c.height;
        EXPECT_EQ(fresh.oldLibraryURL().toLocalFile() == c.folder, c.older) << c.height;
        EXPECT_EQ(alertTexts(), c.alert ? QStringList{text("FirstRun/tranTheFolderYouDragNotHasLibrary")} : QStringList())
            << c.height;
    }
}

TEST_F(FirstRunWindow, StartInAnEmptyFolderCreatesTheLibraryWithTheWelcomeDocumentAndOpensIt)
{
    const QString lib = path("My Library");
    ASSERT_TRUE(QDir().mkpath(lib));
    // The View menu is built at launch, before the themes are installed.
    const QString editorThemes = app.owners().storage->applicationThemesDirectoryEditorThemes().toLocalFile();
    // Without the theme folder the menus are built empty. Otherwise the titles found after Start
    // would prove nothing, as they could have been there from launch.
    ASSERT_TRUE(QDir(editorThemes).removeRecursively());
    app.get()->dynamicMenus()->setupUIData();
    auto themeTitles = [&](const char *outlet) {
        // A missing outlet or menu also gives an empty list, so the check after Start fails for it
        // instead of crashing.
        QStringList titles;
        if (QAction *holder = app.get()->dynamicMenus()->menuOutlet(QString::fromLatin1(outlet)); holder && holder->menu()) {
            for (QAction *item : holder->menu()->actions()) {
                titles << item->text();
            }
        }
        return titles;
    };
    ASSERT_TRUE(themeTitles("editorLightThemesMenuItem").isEmpty());
    chooseLibrary(lib);
    ASSERT_EQ(libraryFolder(), lib);
    EXPECT_TRUE(controller.window()->findChild<QWidget *>("importSection")->isVisible());
    start();
    for (const char *outlet : {"editorDarkThemesMenuItem", "editorLightThemesMenuItem"}) {
        EXPECT_TRUE(themeTitles(outlet).contains(QStringLiteral("Paper"))) << outlet << ": the installed themes are listed at once";
    }
    EXPECT_TRUE(alerts->shown.isEmpty()) << alertTexts().join('|').toStdString();
    EXPECT_EQ(controller.lastStartOutcome(), KPLFirstRunWindowController::StartOutcome::Created);

    // Nothing but the database and one welcome document, no metadata and no leftovers.
    const QStringList entries = tree(lib);
    // The count is asserted first because the lines below index the list. Sorted, the entries are
    // the docs folder, the document in it and the database.
    ASSERT_EQ(entries.size(), 3) << entries.join(' ').toStdString();
    EXPECT_EQ(entries[0], "docs");
    EXPECT_TRUE(entries[1].startsWith("docs/") && entries[1].endsWith(".md"));
    EXPECT_EQ(entries[2], "mainlib.db");
    // The document's file name without its suffix is the article's id, which leads from the file
    // to its database row.
    const qint64 articleId = QFileInfo(entries[1]).completeBaseName().toLongLong();
    EXPECT_EQ(QString::fromUtf8(VornTest::readFile(lib + "/" + entries[1])), DocumentOpener::fetchWelcomeContent());

    KPLDBManager db(lib + "/mainlib.db");
    const QList<KPLDBCat> cats = db.getAllItemsDBCat();
    ASSERT_EQ(cats.size(), 1);
    EXPECT_EQ(cats[0].name(), "Vorn");
    EXPECT_EQ(cats[0].catType(), 12);
    EXPECT_EQ(cats[0].sort(), 10);
    EXPECT_EQ(cats[0].pid(), 0);
    const std::optional<KPLDBArticle> article = db.itemDBArticleWithUUID(articleId);
    ASSERT_TRUE(article);
    EXPECT_EQ(article->state(), 1);
    EXPECT_EQ(article->sort(), articleId);
    EXPECT_EQ(article->dateModif(), article->dateAdd());
    // The welcome article is linked to exactly one category, the one made with it.
    EXPECT_EQ(db.articleCatsIIDSByArticleUUID(articleId), QList<qint64>{cats[0].uuid()});

    // Installed, the bundled themes in place, the window gone and the library opened on the
    // welcome document.
    EXPECT_TRUE(installed());
    EXPECT_TRUE(QFileInfo(app.owners().storage->applicationThemesDirectory().toLocalFile() + "/EditorThemes/Paper.style").isFile());
    EXPECT_FALSE(controller.window()->isVisible());
    // Opening the document may come after Start has finished, so it is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return !documents.opened.isEmpty(); }));
    EXPECT_EQ(documents.opened.first().toLocalFile(), lib + "/" + entries[1]);
    // The location file holds the bare path as UTF-8 text, without a line end or other wrapping.
    EXPECT_EQ(QString::fromUtf8(VornTest::readFile(app.owners().storage->applicationSupportURL().toLocalFile() + "/libraryLocationURL.data")), lib);
}

TEST_F(FirstRunWindow, AFailedDatabaseBatchLeavesNoLibraryAndStartCanBePressedAgain)
{
    const QString lib = path("lib");
    ASSERT_TRUE(QDir().mkpath(lib));
    chooseLibrary(lib);
    // A batch that dies half-way, leaving its file behind as an interrupted run would.
    controller.setDatabaseCreator([](const QString &file) {
        VornTest::writeFile(file, "SQLite format 3 half");
        return false;
    });
    start();
    EXPECT_EQ(alertTexts(), QStringList{text("FirstRun/tranCreateDbError")});
    // An empty listing means that both the broken database and any docs folder made for it are
    // gone.
    EXPECT_EQ(tree(lib), QStringList());
    EXPECT_TRUE(controller.startButton()->isEnabled());
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_FALSE(installed());

    // The real creator is put back and the same window is used without choosing the folder again,
    // which shows that the failure kept the choice.
    controller.setDatabaseCreator(&LibrarySchema::createDatabase);
    start();
    EXPECT_EQ(controller.lastStartOutcome(), KPLFirstRunWindowController::StartOutcome::Created);
    EXPECT_TRUE(QFileInfo(lib + "/mainlib.db").isFile());
    EXPECT_TRUE(installed());
}

TEST_F(FirstRunWindow, AFolderHoldingALibraryIsAdoptedUnchangedOnlyAfterOK)
{
    // The declined case comes first because it leaves the window open for the second; a successful
    // adoption ends the first run.
    for (const bool ok : {false, true}) {
        const QString lib = path(ok ? "adopted" : "declined");
        makeLibrary(lib);
        const QStringList before = tree(lib);
        alerts->clear();
        // The answer is the index of the pressed button: 0 agrees to use the library found, 1
        // declines.
        alerts->answer = ok ? 0 : 1;
        chooseLibrary(lib);
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_EQ(alerts->shown[0].alert.informativeText, text("FirstRun/tranChooseFolderAlreadyHasLibrary"));
        EXPECT_EQ(alerts->shown[0].alert.buttons.size(), 2);
        EXPECT_EQ(libraryFolder() == lib, ok);
        if (!ok) {
            EXPECT_TRUE(controller.window()->isVisible());
            continue;
        }
        // The section for an older library is hidden once the chosen folder has a library of its
        // own; with an empty folder it is shown.
        EXPECT_FALSE(controller.window()->findChild<QWidget *>("importSection")->isVisible());
        alerts->clear();
        start();
        EXPECT_TRUE(alerts->shown.isEmpty()) << alertTexts().join('|').toStdString();
        EXPECT_EQ(controller.lastStartOutcome(), KPLFirstRunWindowController::StartOutcome::Adopted);
        EXPECT_EQ(tree(lib), before);
        KPLDBManager db(lib + "/mainlib.db");
        // No category and still one article: adopting adds no welcome document to an existing
        // library.
        EXPECT_TRUE(db.getAllItemsDBCat().isEmpty());
        EXPECT_EQ(db.getAllItemsDBArticleCount(), 1);
        EXPECT_TRUE(installed());
    }
}

TEST_F(FirstRunWindow, AnOlderLibraryIsCopiedInWholeAndAFolderWithoutOneIsRefused)
{
    const QString notLibrary = path("not-a-library");
    // A docs folder alone doesn't make a library; this one has no mainlib.db.
    ASSERT_TRUE(QDir().mkpath(notLibrary + "/docs"));
    chooseOldLibrary(notLibrary);
    ASSERT_TRUE(waitUntil([&] { return !alerts->shown.isEmpty(); }));
    EXPECT_EQ(alertTexts(), QStringList{text("FirstRun/tranChooseFolderNotHasLibrary")});
    EXPECT_TRUE(controller.oldLibraryURL().isEmpty());

    const QString older = path("older");
    makeLibrary(older);
    ASSERT_TRUE(VornTest::writeFile(older + "/unrelated.txt", "stays behind"));
    const QString lib = path("lib");
    ASSERT_TRUE(QDir().mkpath(lib));
    chooseOldLibrary(older);
    chooseLibrary(lib);
    alerts->clear();
    start();
    EXPECT_TRUE(alerts->shown.isEmpty()) << alertTexts().join('|').toStdString();
    EXPECT_EQ(controller.lastStartOutcome(), KPLFirstRunWindowController::StartOutcome::Copied);
    // The expected listing is taken from the source, less the stray file: the database, docs and
    // metadata are copied, and other items in the older folder are not.
    QStringList expected = tree(older);
    expected.removeAll("unrelated.txt");
    EXPECT_EQ(tree(lib), expected);
    EXPECT_TRUE(KPLDBManager(lib + "/mainlib.db").itemDBArticleWithUUID(kOldArticle));
    EXPECT_TRUE(installed());
}

TEST_F(FirstRunWindow, StartAgainAfterAFailedCopyNeverAdoptsAHalfCopy)
{
    const QString older = path("older");
    makeLibrary(older);
    const QString lib = path("lib");
    // An item of the library folder blocks one of the three copies.
    ASSERT_TRUE(VornTest::writeFile(lib + "/metadata", "mine"));
    chooseOldLibrary(older);
    chooseLibrary(lib);
    // The second attempt is the point of the test. Had the first left a database behind, Start
    // would now find a library in the folder and could adopt it; instead the same alert has to
    // come again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        alerts->clear();
        start();
        ASSERT_EQ(alerts->shown.size(), 1) << attempt;
        EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains("\"metadata\" already exists"))
            << alerts->shown[0].alert.informativeText.toStdString();
        // What was copied before the failure is removed, while the item that blocked the copy
        // stays with its content unchanged.
        EXPECT_EQ(tree(lib), QStringList{"metadata"}) << attempt;
        EXPECT_EQ(VornTest::readFile(lib + "/metadata"), "mine");
        EXPECT_TRUE(controller.startButton()->isEnabled());
        EXPECT_FALSE(installed());
    }
    // Once the way is clear the whole library arrives.
    ASSERT_TRUE(QFile::remove(lib + "/metadata"));
    alerts->clear();
    start();
    EXPECT_EQ(controller.lastStartOutcome(), KPLFirstRunWindowController::StartOutcome::Copied);
    EXPECT_EQ(tree(lib), tree(older));
}

// The window opens with the keys on Start, its default button: Return starts, and never opens
// the folder chooser of the button above it.
TEST_F(FirstRunWindow, TheWindowOpensWithTheKeysOnStart)
{
    QWidget *window = controller.window();
    // Keyboard focus is only given to a widget in an active window, so the focus check has to wait
    // for this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), controller.startButton());
    EXPECT_TRUE(controller.startButton()->isDefault());
    int starts = 0;
    QObject::connect(controller.startButton(), &QPushButton::clicked, [&] { ++starts; });
    // Typed as a person types: to whatever holds the keys.
    QTest::keyClick(static_cast<QWidget *>(nullptr), Qt::Key_Return);
    // No library has been chosen, so this start ends with an alert instead of making anything; the
    // test only needs it to finish.
    ASSERT_TRUE(waitUntil([&] { return !controller.isStarting(); }, 10000));
    EXPECT_EQ(starts, 1);
    // If Return had reached the chooser button, a panel would have been recorded here.
    EXPECT_TRUE(panel->openPanelsShown().isEmpty());
}

// Return, and Enter of the keypad, press the main button wherever the keys are in the window
// (as in the desktop's dialogs); another button with the focus takes Return for itself.
TEST_F(FirstRunWindow, ReturnPressesStart)
{
    QWidget *window = controller.window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    int starts = 0;
    QObject::connect(controller.startButton(), &QPushButton::clicked, [&] { ++starts; });
    // The keypad's Enter is a key code of its own and arrives with the keypad modifier, so both
    // are sent as a keyboard would send them.
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Return, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_Enter, Qt::KeyboardModifiers(Qt::KeypadModifier)}}) {
        const int before = starts;
        // Takes the focus off the Start button, so the key has to reach the default button from
        // elsewhere in the window.
        window->setFocus();
        QWidget *focus = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(focus, key, modifiers);
        ASSERT_TRUE(waitUntil([&] { return !controller.isStarting(); }, 10000));
        // Exactly one more click: a key handled by both the window and the button would count
        // twice.
        EXPECT_EQ(starts, before + 1) << QKeySequence(key).toString().toStdString();
    }
    const qsizetype alertsBefore = alerts->shown.size();
    // The panel answers with no paths, so pressing the chooser changes nothing and the count of
    // starts is all that matters.
    panel->queueOpenAnswer({});
    auto *choose = window->findChild<QPushButton *>("chooseLibraryButton");
    choose->setFocus();
    const int before = starts;
    QTest::keyClick(choose, Qt::Key_Return);
    // Gives events up to 500 ms in which a wrongly triggered start would show itself by its alert;
    // the result of the wait is not needed.
    waitUntil([&] { return alerts->shown.size() > alertsBefore; }, 500);
    EXPECT_EQ(starts, before);
}

TEST_F(FirstRunWindow, StartWithoutAFolderAsksForOne)
{
    start();
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].alert.messageText, text("FirstRun/tranPLChooseLibraryLocation"));
    EXPECT_EQ(alerts->shown[0].alert.informativeText, text("FirstRun/tranPLChooseLibraryLocationDes"));
    EXPECT_TRUE(controller.window()->isVisible());
    EXPECT_FALSE(installed());
}

// The root folder, a folder that can't be written (here /proc, which no user, root included, may
// make files in) and a file are refused at Start, saying why; nothing is made and
// Start can be pressed again.
TEST_F(FirstRunWindow, StartRefusesTheRootFolderAndFoldersThatCannotBeWritten)
{
    const QString file = VornTest::homePath() + QStringLiteral("/a-file");
    ASSERT_TRUE(VornTest::writeFile(file, "x"));
    // Each folder comes with a part of the message that belongs to its own reason, so a refusal
    // for the wrong reason fails too.
    const struct {
        QString folder;
        const char *why;
    } cases[] = {{QStringLiteral("/"), "choose a folder of your own"},
                 {QStringLiteral("/proc"), "\"/proc\": "},
                 {file, "is no folder"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        EXPECT_FALSE(KPLFirstRunWindowController::libraryFolderProblem(c.folder).isEmpty());
        // The bookmark is set directly, going round the chooser, so the refusal has to come from
        // Start itself.
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(c.folder));
        alerts->clear();
        start();
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_TRUE(alerts->shown[0].alert.informativeText.contains(QLatin1String(c.why)))
            << alerts->shown[0].alert.informativeText.toStdString();
        EXPECT_FALSE(installed());
        EXPECT_TRUE(controller.window()->isVisible());
        EXPECT_TRUE(controller.startButton()->isEnabled());
    }
    // A folder that doesn't exist yet is no problem in itself: under the home folder it is
    // accepted, under /proc it is refused because it couldn't be made there.
    EXPECT_FALSE(KPLFirstRunWindowController::libraryFolderProblem(QStringLiteral("/proc/vorn-library")).isEmpty());
    EXPECT_TRUE(KPLFirstRunWindowController::libraryFolderProblem(VornTest::homePath() + QStringLiteral("/new/lib")).isEmpty());
}

// Works without the fixture, as the copying is a static function that needs no window.
TEST(FirstRunThemes, BundledThemesNeverReplaceAFileOfTheSameName)
{
    QTemporaryDir themes;
    const QString mine = themes.filePath("EditorThemes/Paper.style");
    ASSERT_TRUE(VornTest::writeFile(mine, "my own theme"));
    KPLFirstRunWindowController::cpBundlePath("v3setup/themes", themes.path());
    EXPECT_EQ(VornTest::readFile(mine), "my own theme");
    // The listing must equal that of the bundled themes, so skipping the existing file must not
    // stop the others from being copied.
    EXPECT_EQ(tree(themes.path()), tree(ResourceFolder::filePath("v3setup/themes")));
}

} // namespace
