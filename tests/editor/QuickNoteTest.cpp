/*
 * Checks how a quick note becomes an article of the main library, when a note is due, and how the
 * note's own editor behaves. The filing tests build a library and a quick-note folder in a
 * temporary directory, pass a note through `fileNote`, and compare the result with the files and
 * database rows it leaves. The editor tests open the view controller on the app's quick-note
 * folder with a fixed clock. Note ids are derived from times, so both groups choose their times
 * explicitly.
 */
#include "editor/KPLMDTextView.h"
#include "editor/KPLQuickNoteLibrary.h"
#include "editor/KPLQuickNoteViewController.h"
#include "app/StorageLocations.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "librarydb/LibraryFileNumber.h"
#include "librarydb/SqlConnection.h"
#include "platform/TextEncoding.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimeZone>

#include <unicode/locid.h>

#include <ctime>

namespace {

// Local times in a zone with daylight saving (Berlin: summer time from 2026-03-29 02:00).
struct BerlinTime {
    // An unset and an empty TZ both read as empty here, and the destructor then unsets the
    // variable.
    QByteArray saved = qgetenv("TZ");
    BerlinTime()
    {
        qputenv("TZ", "Europe/Berlin");
        // The C library takes up the changed variable only when told to, here and again after
        // restoring it.
        tzset();
    }
    ~BerlinTime()
    {
        if (saved.isEmpty()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", saved);
        }
        tzset();
    }
};

// The text carries no offset, so it is read in the zone in force at the call; a `BerlinTime` has
// to exist before it for Berlin times.
QDateTime local(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

// An id counts tenths of a millisecond since the epoch, so notes made one second apart differ by
// 10000.
qint64 idAt(const QDateTime &time)
{
    return time.toMSecsSinceEpoch() * 10;
}

// A file that is missing or can't be opened reads as empty; tests that care about absence ask
// `QFileInfo::exists` instead.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The main library the filings go to, with the quick-note library beside it.
struct QuickNoteFiling : ::testing::Test {
    AppDelegateHolder app = AppDelegateHolder::made(); // the Trash
    QTemporaryDir dir;
    QString lib, docs, quickDocs;
    // Names the article's file and is the uuid of its row, so filing twice with the same id
    // reaches the same article.
    qint64 id = 0;
    // A fixed time makes the heading of each filed section predictable.
    QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(9, 30));

    void SetUp() override
    {
        lib = dir.filePath(QStringLiteral("lib"));
        docs = lib + QStringLiteral("/docs");
        quickDocs = dir.filePath(QStringLiteral("quick/docs"));
        QDir().mkpath(docs);
        QDir().mkpath(quickDocs);
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        id = idAt(now.addSecs(-3600));
        // No article counts as open in an editor, so filings go to the file unless a test sets its
        // own finder.
        KPLQuickNoteLibrary::setOpenViewFinder([](const QString &) { return nullptr; });
    }
    // The finder is set through a static function and outlives the fixture; one that captured a
    // test's locals must not stay behind.
    void TearDown() override { KPLQuickNoteLibrary::setOpenViewFinder({}); }

    KPLQuickNoteLibrary::Result file(const QString &text, qint64 categoryId = 0)
    {
        KPLQuickNoteLibrary::Filing filing;
        filing.categoryId = categoryId;
        filing.noteId = id;
        filing.noteText = text;
        filing.quickNoteDocs = quickDocs;
        filing.mainLibrary = lib;
        filing.now = now;
        filing.app = app.get();
        return KPLQuickNoteLibrary::fileNote(filing);
    }
    QString article() const { return QStringLiteral("%1/%2.md").arg(docs).arg(id); }
    // Opens the database anew for each question, so the answer comes from what was stored and not
    // from a manager a test holds.
    bool hasRow()
    {
        return KPLDBManager(lib + QStringLiteral("/mainlib.db")).itemDBArticleWithUUID(id).has_value();
    }
    // Uses a connection of its own to change the schema under the code being tested, such as
    // adding a trigger that refuses rows.
    void runSql(const char *sql)
    {
        SqlConnection db(lib + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(db.execBatch(sql));
    }
};

} // namespace

// The quick note shows its text in the editor's font, as an editor pane does, not in the
// interface's.
TEST(QuickNoteView, TheNoteShowsItsTextInTheEditorsFont)
{
    AppDelegateHolder app = AppDelegateHolder::made();
    MyPreferences *prefs = MyPreferences::sharedInstance();
    // The preferences are a shared instance, so the font found here is put back at the end.
    const QVariantMap before = prefs->editorFontInfo();
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(23);
    prefs->setEditorFont(font);
    const QFont editor = prefs->editorFont().value_or(QFont());
    // If both fonts had the same family, the check below could not tell which of them the note
    // uses.
    ASSERT_NE(editor.family(), QApplication::font().family());
    {
        // The inner scope ends the controller before the preferences change back.
        KPLQuickNoteViewController note;
        ASSERT_NE(note.textView()->assignDocument(), nullptr) << "the day's note is open";
        const QFont shown = note.textView()->document()->defaultFont();
        EXPECT_EQ(shown.family(), editor.family());
        EXPECT_EQ(shown.pixelSize(), editor.pixelSize());
    }
    prefs->setEditorFontInfo(before);
}

TEST(QuickNoteDue, PeriodsEndAtLocalMidnightsAlsoAcrossDaylightSaving)
{
    // Has to come before the first `local` call, which depends on the zone it sets.
    BerlinTime berlin;
    // `type` selects the length of the period and `due` is the expected answer. The period is
    // counted from the midnight that starts the day the note was made, and the end itself is not
    // yet due: 00:00:00 gives false, 00:00:01 true.
    struct Case {
        const char *made;
        qint64 type;
        const char *now;
        bool due;
    } cases[] = {
        // Seven days: a Monday 10:00 note is due once the next Monday 00:00 has passed.
        {"2026-03-09T10:00:00", 2, "2026-03-15T23:59:59", false},
        {"2026-03-09T10:00:00", 2, "2026-03-16T00:00:00", false},
        {"2026-03-09T10:00:00", 2, "2026-03-16T00:00:01", true},
        {"2026-03-09T10:00:00", 0, "2026-03-09T23:59:00", false},
        {"2026-03-09T10:00:00", 0, "2026-03-10T00:00:01", true},
        {"2026-03-09T10:00:00", 7, "2026-03-10T00:00:01", true},
        {"2026-03-09T10:00:00", 3, "2026-03-22T23:00:00", false},
        {"2026-03-09T10:00:00", 1, "2026-03-12T00:00:01", true},
        // The week holding the change to summer time is an hour short, the day of it too.
        {"2026-03-23T10:00:00", 2, "2026-03-30T00:30:00", true},
        {"2026-03-29T10:00:00", 0, "2026-03-30T00:30:00", true},
        {"2026-03-29T10:00:00", 0, "2026-03-29T23:30:00", false},
        // And the change back: the day is an hour long.
        {"2026-10-25T01:00:00", 0, "2026-10-25T23:30:00", false},
        {"2026-10-25T01:00:00", 0, "2026-10-26T00:00:01", true},
    };
    for (const Case &c : cases) {
        // Fixed 24-hour days would fail around the clock changes. Seven of them from 2026-03-23
        // 00:00 end at 01:00 on March 30, so 00:30 would not be due; one from 2026-10-25 00:00
        // ends at 23:00 the same day, so 23:30 would be due too early.
        EXPECT_EQ(KPLQuickNoteLibrary::isDue(idAt(local(c.made)), c.type, local(c.now)), c.due)
            << c.made << " type " << c.type << " at " << c.now;
    }
    // Only nine hours pass between midnight and 10:00 on this day; taking ten off would land at
    // 23:00 the day before.
    EXPECT_EQ(KPLQuickNoteLibrary::localMidnightOfId(idAt(local("2026-03-29T10:00:00"))),
              local("2026-03-29T00:00:00"));
}

TEST_F(QuickNoteFiling, FirstFilingCreatesTheArticleAndLaterOnesAppend)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status); // the time in the locale's own form
    const QString section = KPLQuickNoteLibrary::sectionText(now, QStringLiteral("hello"));
    // The heading ends with a space, and the text stands between blank lines, so a following
    // section starts cleanly.
    EXPECT_EQ(section, QStringLiteral("# 2026-05-04 9:30:00 AM \n\nhello\n\n"));
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_TRUE(KPLQuickNoteLibrary::sectionText(now.addSecs(10 * 3600), QStringLiteral("x")).startsWith(QStringLiteral("# 2026-05-04 19:30:00 \n")));
    // The locale has to be back before filing, as the article is compared with the section made
    // under en_US.
    icu::Locale::setDefault(icu::Locale("en_US"), status);

    const KPLQuickNoteLibrary::Result first = file(QStringLiteral("hello"));
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_TRUE(first.created);
    EXPECT_EQ(readAll(article()), section.toUtf8());
    EXPECT_TRUE(hasRow());
    const std::optional<KPLDBArticle> row = KPLDBManager(lib + QStringLiteral("/mainlib.db")).itemDBArticleWithUUID(id);
    EXPECT_EQ(row->type(), 0);
    EXPECT_EQ(row->state(), 1);
    // The sort value is the note's id, made at 08:30, while the added date below is the time of
    // filing, 09:30, in whole seconds.
    EXPECT_EQ(row->sort(), id);
    EXPECT_EQ(row->dateAdd(), now.toSecsSinceEpoch());

    // The attachment characters of inline images never reach the article.
    const KPLQuickNoteLibrary::Result second = file(QStringLiteral("wor") + QChar(0xFFFC) + QStringLiteral("ld"));
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    EXPECT_FALSE(second.created);
    // U+FFFC, the character Qt puts in a text for an embedded object, is dropped, so "wor" and
    // "ld" join up. The second section follows the first directly.
    EXPECT_EQ(readAll(article()), (section + KPLQuickNoteLibrary::sectionText(now, QStringLiteral("world"))).toUtf8());
}

TEST_F(QuickNoteFiling, ANoteIsNeverFiledThroughALinkOutOfTheLibrary)
{
    // The first filing creates the row and the file; the file is then swapped for a link, so the
    // second filing meets a known article.
    ASSERT_TRUE(file(QStringLiteral("hello")).ok);
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    ASSERT_TRUE(VornTest::writeFile(secret, "# Secret title\nsecret content\n"));
    ASSERT_TRUE(QFile::remove(article()));
    ASSERT_TRUE(QFile::link(secret, article()));

    const KPLQuickNoteLibrary::Result result = file(QStringLiteral("world"));
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, article() + QStringLiteral(": it is a link to a file outside the library"));
    EXPECT_EQ(readAll(secret), QByteArray("# Secret title\nsecret content\n"));
    // The link is still there too: the refused filing has not replaced it with a file of its own.
    EXPECT_EQ(QFileInfo(article()).symLinkTarget(), secret);
}

TEST_F(QuickNoteFiling, ANoteGoesIntoTheChosenCategoryOrUncategorizedWhenThatCategoryIsGone)
{
    KPLDBManager db(lib + QStringLiteral("/mainlib.db"));
    KPLDBCat category;
    category.setUuid(KPLQuickNoteLibrary::kMinCategoryId + 7);
    category.setName(QStringLiteral("Journal"));
    ASSERT_TRUE(db.insertItemDBCat(category));

    ASSERT_TRUE(file(QStringLiteral("kept"), category.uuid()).created);
    // The link between article and category is looked up by the note's id, which is also the
    // article's uuid.
    EXPECT_EQ(db.articleCatsIIDSByArticleUUID(id), QList<qint64>{category.uuid()});

    // The preference still names a category deleted since.
    id = idAt(now.addSecs(-1800));
    // One above the only category's uuid names a category that has no row.
    ASSERT_TRUE(file(QStringLiteral("orphan"), category.uuid() + 1).created);
    EXPECT_TRUE(hasRow());
    EXPECT_TRUE(db.articleCatsIIDSByArticleUUID(id).isEmpty());
    const QList<KPLDBArticle> uncategorized = db.getUnCatsItemsDBArticleWithSort(0);
    // Only the orphan is listed, since the first article has its category.
    ASSERT_EQ(uncategorized.size(), 1);
    EXPECT_EQ(uncategorized.first().uuid(), id);
}

TEST_F(QuickNoteFiling, AnOpenPaneOfTheArticleTakesTheSectionAsOneUndoStep)
{
    ASSERT_TRUE(file(QStringLiteral("one")).ok);
    const QByteArray onDisk = readAll(article());
    KPLDocument doc;
    // The pane holds the same text as the file, as if the article had been opened before the
    // second filing.
    doc.textStorage()->setPlainText(QString::fromUtf8(onDisk));
    KPLMDTextView view;
    view.setTextStorage(doc.textStorage());
    QString asked;
    // Captures the local view and string by reference; it is used only by the filing below, while
    // both are alive.
    KPLQuickNoteLibrary::setOpenViewFinder([&](const QString &path) {
        asked = path;
        return &view;
    });
    const KPLQuickNoteLibrary::Result result = file(QStringLiteral("two"));
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.insertedIntoView);
    // Both paths are made absolute, so the finder may be asked with a different spelling of the
    // same path.
    EXPECT_EQ(QFileInfo(asked).absoluteFilePath(), QFileInfo(article()).absoluteFilePath());
    EXPECT_EQ(view.string(), QString::fromUtf8(onDisk) + KPLQuickNoteLibrary::sectionText(now, QStringLiteral("two")));
    EXPECT_EQ(readAll(article()), onDisk); // the file changes when that document is saved
    view.undo(nullptr);
    EXPECT_EQ(view.string(), QString::fromUtf8(onDisk));
}

TEST_F(QuickNoteFiling, MediaNeverReplaceTheArticlesFilesAndTheLinksFollowNewNames)
{
    ASSERT_TRUE(file(QStringLiteral("first")).ok);
    const QString noteMedia = QStringLiteral("%1/media/%2").arg(quickDocs).arg(id);
    const QString articleMedia = QStringLiteral("%1/media/%2").arg(docs).arg(id);
    // Three cases meet here: a.png exists in both folders with different bytes, same.png with
    // equal bytes, and new.png only beside the note.
    writeAll(articleMedia + QStringLiteral("/a.png"), "the article's own picture");
    writeAll(articleMedia + QStringLiteral("/same.png"), "same bytes");
    writeAll(noteMedia + QStringLiteral("/a.png"), "the note's picture");
    writeAll(noteMedia + QStringLiteral("/same.png"), "same bytes");
    writeAll(noteMedia + QStringLiteral("/new.png"), "a new picture");
    const QString text = QStringLiteral("![](media/%1/a.png) ![](media/%1/same.png) ![](media/%1/new.png)").arg(id);

    const KPLQuickNoteLibrary::Result result = file(text);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // The two copies are a.png, stored as a-1.png, and new.png; same.png is already there and
    // needs none.
    EXPECT_EQ(result.mediaCopied, 2);
    EXPECT_EQ(readAll(articleMedia + QStringLiteral("/a.png")), QByteArray("the article's own picture"));
    EXPECT_EQ(readAll(articleMedia + QStringLiteral("/a-1.png")), QByteArray("the note's picture"));
    EXPECT_FALSE(QFileInfo::exists(articleMedia + QStringLiteral("/same-1.png")));
    // Both media folders are named by the same id, so only the link to the renamed a.png changes.
    EXPECT_TRUE(QString::fromUtf8(readAll(article()))
                    .endsWith(QStringLiteral("![](media/%1/a-1.png) ![](media/%1/same.png) ![](media/%1/new.png)\n\n")
                                  .arg(id)));
    EXPECT_FALSE(QFileInfo::exists(noteMedia)); // in the Trash once the section is stored
}

TEST_F(QuickNoteFiling, ARowTheDatabaseRefusesLeavesNoFileAndNoMedia)
{
    // The trigger aborts each insert into `article`, so filing fails at the row, while the note
    // still has text and a picture to lose.
    runSql("CREATE TRIGGER refuse BEFORE INSERT ON article BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const QString noteMedia = QStringLiteral("%1/media/%2").arg(quickDocs).arg(id);
    writeAll(noteMedia + QStringLiteral("/a.png"), "picture");

    KPLQuickNoteLibrary::Result result = file(QStringLiteral("kept"));
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(article()));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("%1/media/%2").arg(docs).arg(id)));
    // The note's own picture has to survive a failed filing, so that the note can be filed again.
    EXPECT_EQ(readAll(noteMedia + QStringLiteral("/a.png")), QByteArray("picture"));

    // A file left without a row keeps its text: the section goes after it, then the row.
    runSql("DROP TRIGGER refuse;");
    writeAll(article(), "left over\n");
    result = file(QStringLiteral("again"));
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    // `created` tells of the new row here, although the article's file was already there.
    EXPECT_TRUE(result.created);
    EXPECT_EQ(QString::fromUtf8(readAll(article())),
              QStringLiteral("left over\n") + KPLQuickNoteLibrary::sectionText(now, QStringLiteral("again")));
    EXPECT_TRUE(hasRow());
}

TEST_F(QuickNoteFiling, AppendingKeepsTheArticlesEncodingAndLineEnds)
{
    ASSERT_TRUE(file(QStringLiteral("x")).ok);
    // The ï and the snowman lie outside ASCII, and the snowman outside Latin-1 as well, so a wrong
    // encoding shows in the bytes.
    const QString section = KPLQuickNoteLibrary::sectionText(now, QStringLiteral("naïve ☃"));
    struct Case {
        const char *encoding;
        bool bom;
        // The text the file holds before the section is added; its line ends are the ones the
        // section has to take over.
        QString before;
        QString lineEnd;
        const char *after; // the encoding the file has after filing
        bool afterBom;
    } cases[] = {
        {"UTF-16LE", true, QStringLiteral("# Title\r\n\r\nbody\r\n"), QStringLiteral("\r\n"), "UTF-16LE", true},
        {"UTF-8", true, QStringLiteral("# Title\n"), QStringLiteral("\n"), "UTF-8", true},
        {"UTF-8", false, QStringLiteral("a\rb\r"), QStringLiteral("\r"), "UTF-8", false},
    };
    for (const Case &c : cases) {
        const TextEncoding encoding(QString::fromLatin1(c.encoding), c.bom);
        // Opening for writing empties the file, so each case starts with only its own text and
        // byte order mark.
        writeAll(article(), *encoding.encode(c.before));
        QString error;
        ASSERT_TRUE(KPLQuickNoteLibrary::appendSectionToFile(article(), section, &error)) << error.toStdString();
        const TextEncoding after(QString::fromLatin1(c.after), c.afterBom);
        // `replace` changes the string in place, so it works on a copy and `section` keeps its
        // plain line feeds for the next case.
        const QString added = QString(section).replace(QStringLiteral("\n"), c.lineEnd);
        // Old and new text are encoded in one go, with at most one byte order mark at the front; a
        // second mark before the added section would fail here.
        EXPECT_EQ(readAll(article()), *after.encode(c.before + added)) << c.encoding;
    }
}

// ---- The note itself ----

struct QuickNoteEditor : ::testing::Test {
    AppDelegateHolder app;
    QString quickDocs;
    QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(9, 30));

    void SetUp() override
    {
        // The quick-note folder below comes from the storage object this sets up, so it has to be
        // first.
        app.make();
        quickDocs = app.owners().storage->libraryQuickNoteLibraryURL().toLocalFile() + QStringLiteral("/docs");
        // Notes left by an earlier test would otherwise be opened in place of the ones a test
        // writes.
        QDir(quickDocs).removeRecursively();
        QDir().mkpath(quickDocs);
        // With type 0 a note is due once the midnight after its making has passed.
        MyPreferences::sharedInstance()->setDailyQuickNoteNewNoteType(0);
    }
    std::unique_ptr<KPLQuickNoteViewController> open()
    {
        // The clock captures a copy of the time, so it keeps giving that time whatever happens to
        // the fixture's `now`.
        const QDateTime at = now;
        return std::make_unique<KPLQuickNoteViewController>(nullptr, [at] { return at; });
    }
    // Reads the id from the name of the file the controller has opened, so it shows which note was
    // really chosen.
    static qint64 noteId(KPLQuickNoteViewController &note)
    {
        return LibraryFileNumber::fromFileName(note.doc()->fileURL().fileName());
    }
};

TEST_F(QuickNoteEditor, OnlyFilesNamedByLargeNumbersCountAsTheNote)
{
    // The number is far below the smallest note id; together with the media folder it must be
    // passed over, and a new empty note made.
    writeAll(quickDocs + QStringLiteral("/123.md"), "not a note");
    QDir().mkpath(quickDocs + QStringLiteral("/media"));
    auto note = open();
    ASSERT_TRUE(note->doc());
    EXPECT_GT(noteId(*note), KPLQuickNoteLibrary::kMinNoteId);
    EXPECT_EQ(note->textView()->string(), QString());
    EXPECT_EQ(readAll(quickDocs + QStringLiteral("/123.md")), QByteArray("not a note"));
    EXPECT_TRUE(QFileInfo::exists(note->doc()->fileURL().toLocalFile()));
}

TEST_F(QuickNoteEditor, AnEmptyDueNoteTakesAFreshIdAndANoteWithTextKeepsIt)
{
    // Three days old, so under type 0 the note is due in both rounds and only its text decides.
    const qint64 old = idAt(now.addDays(-3));
    for (const QByteArray &text : {QByteArray(" \n\t"), QByteArray("some words")}) {
        // Removes the note the previous round left, which would otherwise compete with the old
        // one.
        QDir(quickDocs).removeRecursively();
        writeAll(QStringLiteral("%1/%2.md").arg(quickDocs).arg(old), text);
        auto note = open();
        ASSERT_TRUE(note->doc());
        const bool empty = text.trimmed().isEmpty();
        // White space alone counts as empty: the first text must give a new id, the second must
        // keep the old one.
        EXPECT_EQ(noteId(*note) != old, empty) << text.constData();
        EXPECT_EQ(QFileInfo::exists(QStringLiteral("%1/%2.md").arg(quickDocs).arg(old)), !empty);
        // The document's library id has to follow the file's name, also after the note took a new
        // id.
        EXPECT_EQ(note->doc()->libraryDocumentUUID(), noteId(*note));
    }
}

TEST_F(QuickNoteEditor, ShiftOrCtrlReturnFilesTheNoteAndPlainReturnBreaksTheLine)
{
    auto note = open();
    ASSERT_TRUE(note->doc());
    note->show();
    note->textView()->setFocus();
    note->textView()->insertText(QStringLiteral("- item"));
    QKeyEvent plain(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(note->textView(), &plain);
    // A plain Return goes through the editor's list handling, which starts the next item with "-
    // ".
    EXPECT_EQ(note->textView()->string(), QStringLiteral("- item\n- "));
    // Without a valid main library the note is not filed and keeps its text.
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier}) {
        // The event carries a carriage return as its text, so a view that treated the key as
        // ordinary input would add a line and fail the comparison.
        QKeyEvent lineBreak(QEvent::KeyPress, Qt::Key_Return, modifier, QStringLiteral("\r"));
        QApplication::sendEvent(note->textView(), &lineBreak);
        EXPECT_EQ(note->textView()->string(), QStringLiteral("- item\n- "));
    }
}
