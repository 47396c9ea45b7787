#include "library/KPLExternalListDataItem.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLSearchController.h"

#include "tests/support/TestSupport.h"
#include "app/KPLDocument.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

namespace {

using Lists = KPLSearchController::QueryLists;

// Every notification of the controller, in order.
class Recorder : public QObject
{
public:
    struct Note {
        QString name;
        QVariantMap info;
        bool isResult() const { return name == kKPLSearchControllerDidUpdateResultNotification; }
        QList<KPLListDataItemPtr> data() const { return info.value("data").value<QList<KPLListDataItemPtr>>(); }
    };

    explicit Recorder(KPLSearchController &controller) : m_controller(controller)
    {
        for (const QString &name :
             {kKPLSearchControllerDidUpdateInfoUINotification, kKPLSearchControllerDidUpdateResultNotification}) {
            NotificationCenter::defaultCenter().addObserver(this, name, &controller,
                                                            [this](const Notification &n) {
                                                                notes.append({n.name, n.userInfo});
                                                            });
        }
    }
    ~Recorder() override { NotificationCenter::defaultCenter().removeObserver(this); }

    QList<Note> results() const
    {
        QList<Note> out;
        for (const Note &n : notes) {
            if (n.isResult()) {
                out.append(n);
            }
        }
        return out;
    }
    QList<Note> infos() const
    {
        QList<Note> out;
        for (const Note &n : notes) {
            if (!n.isResult()) {
                out.append(n);
            }
        }
        return out;
    }

    // Runs the event loop until `count` results arrived; false after 20 s.
    bool waitForResults(qsizetype count)
    {
        QElapsedTimer clock;
        clock.start();
        while (results().size() < count && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return results().size() >= count;
    }
    // Lets every scan end and its answer arrive.
    void settle()
    {
        m_controller.waitForScans();
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    QList<Note> notes;

private:
    KPLSearchController &m_controller;
};

QStringList libraryTitles(const QList<KPLListDataItemPtr> &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        out << row->title();
    }
    return out;
}

QStringList fileNames(const QList<KPLListDataItemPtr> &rows)
{
    QStringList out;
    for (const auto &row : rows) {
        out << static_cast<const KPLExternalListDataItem &>(*row).fileName();
    }
    return out;
}

QString contentOf(const QList<KPLListDataItemPtr> &rows, const QString &title)
{
    for (const auto &row : rows) {
        if (row->title() == title) {
            if (const auto *lib = dynamic_cast<const KPLLibraryListDataItem *>(row.get())) {
                return lib->content();
            }
        }
        if (const auto *ext = dynamic_cast<const KPLExternalListDataItem *>(row.get()); ext && ext->fileName() == title) {
            return ext->content();
        }
    }
    return QStringLiteral("<no row>");
}

// A library folder on disk: database, documents and a manager.
class LibrarySearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDir(dir.path()).mkpath("docs"));
        ASSERT_TRUE(LibrarySchema::createDatabase(dir.filePath("mainlib.db")));
        manager = std::make_shared<KPLDBManager>(dir.filePath("mainlib.db"));
    }

    // An article modified at `modified` whose file holds `text` (no file when `text` is null).
    qint64 addArticle(const QByteArray &text, qint64 modified, const QStringList &tags = {},
                      const QList<qint64> &cats = {}, int state = KPLArticleStateNormal)
    {
        KPLDBArticle a;
        a.setUuid(DocumentId::mint());
        a.setState(state);
        a.setDateAdd(modified);
        a.setDateModif(modified);
        a.setDateArt(modified);
        EXPECT_TRUE(manager->insertItemDBArticle(a));
        if (!tags.isEmpty()) {
            EXPECT_TRUE(manager->updateDBArticleWithTagNames(a.uuid(), tags));
        }
        if (!cats.isEmpty()) {
            EXPECT_TRUE(manager->updateDBArticleWithCatIIDS(a.uuid(), cats));
        }
        if (!text.isNull()) {
            EXPECT_TRUE(VornTest::writeFile(dir.filePath(QStringLiteral("docs/%1.md").arg(a.uuid())), text));
        }
        return a.uuid();
    }

    qint64 addCat(const QString &name)
    {
        KPLDBCat cat;
        cat.setUuid(DocumentId::mint());
        cat.setName(name);
        cat.setCatType(KPLCatTypeGeneral);
        EXPECT_TRUE(manager->insertItemDBCat(cat));
        return cat.uuid();
    }

    QUrl url() const { return QUrl::fromLocalFile(dir.path()); }

    void query(const QString &text, const QObject *caller = nullptr)
    {
        controller.queryWithLibraryURL(url(), manager, text, caller);
    }

    // The titles of the one result of `text`.
    QStringList search(const QString &text, QList<KPLListDataItemPtr> *rows = nullptr)
    {
        Recorder recorder(controller);
        query(text);
        EXPECT_TRUE(recorder.waitForResults(1)) << qPrintable(text);
        recorder.settle();
        EXPECT_EQ(recorder.results().size(), 1) << qPrintable(text);
        if (recorder.results().isEmpty()) {
            return {"<no result>"};
        }
        const auto note = recorder.results().constFirst();
        EXPECT_TRUE(note.info.value("isOK").toBool());
        EXPECT_EQ(note.info.value("type").toString(), "lib");
        if (rows) {
            *rows = note.data();
        }
        return libraryTitles(note.data());
    }

    QTemporaryDir dir;
    std::shared_ptr<KPLDBManager> manager;
    KPLSearchController controller;
};

} // namespace

// ---- Parsing ----

TEST(SearchQuery, ParsesKeysAndFilterPieces)
{
    const struct {
        QString text;
        Lists lists;
    } cases[] = {
        {"foo bar", {{"foo", "bar"}, {}, {}, {}}},
        {"foo  bar", {{"foo", "bar"}, {}, {}, {}}},
        {"-t work,home plan", {{"plan"}, {"work", "home"}, {}, {}}},
        {"plan -T Work", {{"plan"}, {"Work"}, {}, {}}},
        {"a -h b c", {{"a"}, {}, {}, {"b"}}},
        {"-t -c x", {{"x"}, {"-c"}, {}, {}}},
        {"-t  x", {{"x"}, {}, {}, {}}},
        {"-t a  -c b foo", {{}, {"a"}, {"b"}, {}}},
        {"-t a -c b foo", {{"foo"}, {"a"}, {"b"}, {}}},
        {"foo -", {{"foo"}, {}, {}, {}}},
        {"-", {}},
        {"-t", {}},
        {"   ", {}},
        {"-t a,", {{}, {"a", ""}, {}, {}}},
        {"-C a,,b", {{}, {}, {"a", "", "b"}, {}}},
        {"-t \ta,\tb\t", {{}, {"a", "\tb"}, {}, {}}}, // the argument is trimmed, its pieces are not
        {" -t a b", {{}, {"a"}, {}, {}}},                // the leading empty word was the key run: b is dropped
        {"tab\tword new\nline", {{"tab\tword", "new\nline"}, {}, {}, {}}},
        {"-h \tTitle\t key", {{"key"}, {}, {}, {"Title"}}},
        {"Key - -", {{"Key", "-"}, {}, {}, {}}},
    };
    for (const auto &c : cases) {
        const Lists got = KPLSearchController::parseSearchString(c.text);
        EXPECT_EQ(got.keys, c.lists.keys) << qPrintable(c.text);
        EXPECT_EQ(got.tags, c.lists.tags) << qPrintable(c.text);
        EXPECT_EQ(got.cats, c.lists.cats) << qPrintable(c.text);
        EXPECT_EQ(got.titles, c.lists.titles) << qPrintable(c.text);
    }
}

TEST(SearchQuery, ASearchIsNeededOnlyWhenTheCallersListsChange)
{
    KPLSearchController controller;
    QObject window;
    QObject panel;
    const struct {
        const QObject *caller;
        QString text;
        bool search;
    } steps[] = {
        {&window, "foo", true},
        {&window, "foo ", false},   // same keys
        {&window, "Foo", true},     // lists compare case-sensitively
        {&window, "-", false},      // nothing to search: the lists stay
        {&window, "Foo", false},
        {&panel, "Foo", true},      // the panel's lists are its own
        {&window, "Foo -t x", true},
        {&window, "-t x Foo", false}, // the same lists, typed in another order
        {&panel, "Foo", false},
    };
    for (const auto &s : steps) {
        EXPECT_EQ(controller.setupAndAnalyticsWithSearchString(s.text, s.caller), s.search) << qPrintable(s.text);
    }
    EXPECT_EQ(controller.searchHighlightArr(&window), (QStringList{"Foo", "x"}));
    EXPECT_EQ(controller.queryLists(&panel).keys, QStringList{"Foo"});

    // Emptying the cache forgets the emptying caller's lists only.
    controller.emptyLibraryAllDataItem(&panel);
    EXPECT_TRUE(controller.setupAndAnalyticsWithSearchString("Foo", &panel));
    EXPECT_FALSE(controller.setupAndAnalyticsWithSearchString("-t x Foo", &window));
}

// ---- Snippets ----

// Each hit shows with its neighbouring words, never a word cut in two: pieces that meet are joined
// and "..." stands where text was left out; then the text after the last hit.
TEST(SearchSnippet, WholeWordsAroundEachHitThenATail)
{
    const QString fox = "The quick brown fox jumps over the lazy dog.";
    const struct {
        const char *name;
        QString text;
        QStringList keys;
        bool found;
        QString snippet;
    } cases[] = {
        {"the words five characters reach, then the tail from a whole word", fox, {"fox"}, true,
         "...brown fox jumps...the lazy dog."},
        {"a hit at the start has no dots", fox, {"the"}, true, "The quick...over the lazy dog."},
        {"a hit near the end runs to the end", fox, {"DOG"}, true, "...lazy dog."},
        {"every key must occur", fox, {"fox", "cat"}, false, ""},
        {"hits of several keys in one word give that word once", "abcdefghijklmnopqrstuvwxyz", {"klm", "jkl"}, true,
         "abcdefghijklmnopqrstuvwxyz"},
        {"pieces that meet are joined", "one two three key four key five six seven eight nine ten", {"key"}, true,
         "...three key four key five...seven eight nine ten"},
        {"a word longer than twenty characters is cut inside", QString(30, 'w') + " key " + QString(30, 'z'), {"key"},
         true, "...wwww key zzzz..." + QString(21, 'z')},
        {"line ends become blanks", "one\ntwo\r\nkey\nthree four five six", {"key"}, true,
         "...two  key three...five six"},
        {"no tail once the snippet passes 299 characters",
         QString(40, 'x').append(" key ").repeated(20).append("              tail end text here"), {"key"}, true,
         ""},
    };
    for (const auto &c : cases) {
        QString snippet = "untouched";
        const bool found = KPLSearchController::checkContentHasKeyAndHighlight(c.text, c.keys, &snippet);
        EXPECT_EQ(found, c.found) << c.name;
        if (!c.found) {
            EXPECT_EQ(snippet, "untouched") << c.name;
        } else if (!c.snippet.isEmpty()) {
            EXPECT_EQ(snippet, c.snippet) << c.name;
        } else {
            // Twenty pieces of "..." and 13 characters, the last one ending with its hit.
            EXPECT_EQ(snippet.size(), 19 * 16 + 11) << c.name;
            EXPECT_FALSE(snippet.contains("tail")) << c.name;
        }
    }
}

TEST(SearchSnippet, NeverSplitsASurrogatePairAndStopsTakingPiecesAtAThousandCharacters)
{
    // In words too long to be shown whole, a piece's start and end and the tail's start fall inside
    // a pair: the pair is kept whole.
    const QString emoji = QString::fromUtf8("\U0001F600");
    const QString text = QString(30, 'x') + emoji + QStringLiteral("1234key") + emoji + QString(30, 'y');
    QString snippet;
    ASSERT_TRUE(KPLSearchController::checkContentHasKeyAndHighlight(text, QStringList{"key"}, &snippet));
    EXPECT_EQ(snippet, "..." + emoji + "1234key" + emoji + "yyy..." + QString(22, 'y'));
    const QString split = QStringLiteral("key1234") + emoji + QString(30, 'z');
    ASSERT_TRUE(KPLSearchController::checkContentHasKeyAndHighlight(split, QStringList{"key"}, &snippet));
    EXPECT_EQ(snippet, "key1234" + emoji + "..." + QString(26, 'z'));

    // A one-letter key over a long text: pieces stop once the snippet holds 1,000 characters, and
    // those it holds are the first ones (here one joined stretch).
    const QString many = QStringLiteral("a bcdefghijklmnop ").repeated(5000);
    ASSERT_TRUE(KPLSearchController::checkContentHasKeyAndHighlight(many, QStringList{"A"}, &snippet));
    EXPECT_GE(snippet.size(), 1000);
    EXPECT_LT(snippet.size(), 1000 + 18);
    EXPECT_TRUE(many.startsWith(snippet)) << qPrintable(snippet.left(60));
}

// ---- Library search ----

TEST_F(LibrarySearch, TagFilterListsTaggedArticlesNewestModifiedFirstWithTheirSummaries)
{
    addArticle("# Old\nold summary", 100, {"Work"});
    addArticle("# Trashed\nin the trash", 300, {"work"}, {}, KPLArticleStateTrash);
    addArticle("# Homework\nfor school", 200, {"homework", "school"});
    addArticle(QByteArray(), 400, {"work"}); // its file is gone
    addArticle("# Play\nno work here", 500, {"play"});
    addArticle("# Same date, higher id\nx", 100, {"WORK"});

    QList<KPLListDataItemPtr> rows;
    EXPECT_EQ(search("-t work", &rows), (QStringList{"Trashed", "Homework", "Same date, higher id", "Old"}));
    EXPECT_EQ(contentOf(rows, "Homework"), "for school");
    EXPECT_EQ(search("-t work,school"), QStringList{"Homework"});
    EXPECT_EQ(search("-t a,"), QStringList{}); // an empty piece matches nothing
}

TEST_F(LibrarySearch, KeysMatchCanonicallyAndUnreadableFilesDropOut)
{
    addArticle("# Decomposed\nun cafe\xcc\x81 noir", 100, {"t"});
    addArticle("# Precomposed\nun caf\xc3\xa9 au lait", 200, {"t"});
    addArticle("# Plain\nthe cafe next door", 300, {"t"});
    addArticle("\xef\xbb\xbf# Broken\ncafe, then a byte that is not UTF-8 \xff", 400, {"t"});

    QList<KPLListDataItemPtr> rows;
    EXPECT_EQ(search(QString::fromUtf8("CAFÉ"), &rows), (QStringList{"Precomposed", "Decomposed"}));
    EXPECT_EQ(contentOf(rows, "Decomposed"), QString::fromUtf8("...Decomposed un cafe\u0301 noir"));
    EXPECT_EQ(search("cafe"), QStringList{"Plain"});
    // Without keys no file is read in full: the filter alone lists the unreadable one too.
    EXPECT_EQ(search("-t t").size(), 4);
}

TEST_F(LibrarySearch, ADocumentThatIsALinkOutOfTheLibraryIsNeitherFoundNorShown)
{
    QTemporaryDir outside;
    const QString secret = outside.filePath(QStringLiteral("secret.txt"));
    ASSERT_TRUE(VornTest::writeFile(secret, "# Secret title\nthe secret word\n"));
    const qint64 linked = addArticle(QByteArray(), 100, {"t"});
    ASSERT_TRUE(QFile::link(secret, dir.filePath(QStringLiteral("docs/%1.md").arg(linked))));
    addArticle("# Own\nthe secret word, written here\n", 200, {"t"});

    QList<KPLListDataItemPtr> rows;
    EXPECT_EQ(search("secret", &rows), QStringList{"Own"});
    EXPECT_EQ(search("-t t", &rows), (QStringList{"Own", ""}));
    EXPECT_EQ(contentOf(rows, ""), QStringLiteral("Not read: it is a link to a file outside the library"));
}

TEST_F(LibrarySearch, TextsKeptForTheNextKeysAreReadAgainOnceTheirFileChanges)
{
    const auto path = [&](qint64 id) { return dir.filePath(QStringLiteral("docs/%1.md").arg(id)); };
    // Files written an hour ago (a file changed a moment ago is read each time).
    const auto settle = [&](qint64 id) {
        const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path(id)).constData(), past, 0), 0);
    };
    const qint64 a = addArticle("# A\nthe lantern in the window", 100);
    const qint64 b = addArticle("# B\nnothing here", 200);
    const qint64 c = addArticle(QString::fromUtf8("# C\na lantern too, caf\u00e9").toUtf8(), 300);
    for (qint64 id : {a, b, c}) {
        settle(id);
    }
    EXPECT_EQ(search("lantern"), (QStringList{"C", "A"}));
    EXPECT_EQ(controller.cacheFileReads(), 3);
    EXPECT_EQ(search("LANTER"), (QStringList{"C", "A"}));
    EXPECT_EQ(search(QString::fromUtf8("CAF\u00c9 lantern")), QStringList{"C"});
    EXPECT_EQ(search("window"), QStringList{"A"});
    EXPECT_EQ(controller.cacheFileReads(), 3) << "the kept texts were read again";

    // Another program writes a document, and then sets its old times back: its new text counts.
    ASSERT_TRUE(VornTest::writeFile(path(b), "# B\nnow a lantern!"));
    settle(b);
    EXPECT_EQ(search("lantern"), (QStringList{"C", "B", "A"}));
    // A document replaced by a link out of the library is not read, kept text or not.
    QTemporaryDir outside;
    ASSERT_TRUE(VornTest::writeFile(outside.filePath("elsewhere.md"), "a lantern outside"));
    ASSERT_TRUE(QFile::remove(path(c)));
    ASSERT_TRUE(QFile::link(outside.filePath("elsewhere.md"), path(c)));
    EXPECT_EQ(search("Lantern"), (QStringList{"B", "A"}));
    // Emptying the cache (the search field cleared) lets the texts go.
    controller.emptyLibraryAllDataItem(nullptr);
    EXPECT_EQ(controller.cacheFileReads(), 0);
}

TEST_F(LibrarySearch, CategoryAndTitleFiltersComeBeforeTheKeys)
{
    const qint64 notes = addCat("Notes");
    const qint64 drafts = addCat("Drafts");
    addArticle("# Meeting notes\nagenda and minutes", 100, {}, {notes});
    addArticle("# Draft meeting\nagenda only", 200, {}, {drafts, notes});
    addArticle("# Meeting\nagenda", 300);
    EXPECT_EQ(search("-c notes"), (QStringList{"Draft meeting", "Meeting notes"}));
    EXPECT_EQ(search("-c drafts,notes"), QStringList{"Draft meeting"});
    EXPECT_EQ(search("minutes -h MEETING"), QStringList{"Meeting notes"});
    EXPECT_EQ(search("agenda -h draft -c notes"), QStringList{"Draft meeting"});
}

TEST_F(LibrarySearch, AnEmptyLibraryOrNoDatabaseGivesAnEmptyFinalAnswer)
{
    EXPECT_EQ(search("anything"), QStringList{});
    Recorder recorder(controller);
    controller.queryWithLibraryURL(QUrl::fromLocalFile(dir.filePath("nowhere")), nullptr, "anything", nullptr);
    ASSERT_TRUE(recorder.waitForResults(1));
    EXPECT_TRUE(recorder.results().constFirst().data().isEmpty());
    EXPECT_TRUE(recorder.results().constFirst().info.value("isOK").toBool());
}

TEST_F(LibrarySearch, OvertakenRequestsPostNothingAndOtherCallersAreNotSilenced)
{
    for (int i = 0; i < 50; ++i) {
        addArticle("# Doc\nfoo bar baz fob fox", 100 + i);
    }
    QObject window;
    QObject panel;
    Recorder recorder(controller);
    for (const char *text : {"f", "fo", "foo", "foo b", "foo ba"}) {
        query(text, &window);
    }
    query("fox", &panel);
    ASSERT_TRUE(recorder.waitForResults(2));
    recorder.settle();
    ASSERT_EQ(recorder.results().size(), 2);
    QStringList answered;
    for (const auto &note : recorder.results()) {
        answered << note.info.value("searchString").toString();
        EXPECT_EQ(note.data().size(), 50);
    }
    answered.sort();
    EXPECT_EQ(answered, (QStringList{"foo ba", "fox"}));
    EXPECT_EQ(recorder.infos().size(), 6);
    EXPECT_EQ(KPLSearchController::callerOf({recorder.results().constFirst().name, nullptr,
                                             recorder.results().constFirst().info}) == &window,
              recorder.results().constFirst().info.value("searchString") == "foo ba");

    // The panel typing the window's text searches too, and both get their answer.
    recorder.notes.clear();
    query("foo ba", &panel);
    ASSERT_TRUE(recorder.waitForResults(1));
    EXPECT_EQ(recorder.infos().constFirst().info.value("isDoSearch").toBool(), true);
}

TEST_F(LibrarySearch, TheCacheIsLoadedOnceAndAScanStartedDuringTheLoadWaitsForIt)
{
    for (int i = 0; i < 40; ++i) {
        addArticle("# Doc " + QByteArray::number(i) + "\nbody", 100 + i);
    }
    QObject window;
    QObject panel;
    Recorder recorder(controller);
    query("body", &window);
    query("Doc", &panel);
    ASSERT_TRUE(recorder.waitForResults(2));
    recorder.settle();
    EXPECT_EQ(controller.cacheLoadCount(), 1);
    EXPECT_EQ(controller.libraryAllDataItem().size(), 40);
    EXPECT_EQ(recorder.results().at(0).data().size(), 40);
    EXPECT_EQ(recorder.results().at(1).data().size(), 40);

    query("bod", &window);
    ASSERT_TRUE(recorder.waitForResults(3));
    EXPECT_EQ(controller.cacheLoadCount(), 1);

    // Another library empties the cache and loads its own.
    QTemporaryDir other;
    ASSERT_TRUE(QDir(other.path()).mkpath("docs"));
    ASSERT_TRUE(LibrarySchema::createDatabase(other.filePath("mainlib.db")));
    controller.queryWithLibraryURL(QUrl::fromLocalFile(other.path()),
                                   std::make_shared<KPLDBManager>(other.filePath("mainlib.db")), "bod", &window);
    ASSERT_TRUE(recorder.waitForResults(4));
    EXPECT_TRUE(recorder.results().at(3).data().isEmpty());
    EXPECT_EQ(controller.cacheLoadCount(), 2);
}

TEST_F(LibrarySearch, EmptyingTheCacheDuringALoadServesThatScanButKeepsNothing)
{
    for (int i = 0; i < 40; ++i) {
        addArticle("# Doc\nbody", 100 + i);
    }
    Recorder recorder(controller);
    query("body");
    const quint64 generation = controller.cacheGeneration();
    controller.emptyLibraryAllDataItem(nullptr);
    EXPECT_EQ(controller.cacheGeneration(), generation + 1);
    ASSERT_TRUE(recorder.waitForResults(1));
    recorder.settle();
    EXPECT_EQ(recorder.results().constFirst().data().size(), 40);
    EXPECT_TRUE(controller.libraryAllDataItem().isEmpty());

    // The emptying caller searches again with the same text, on a fresh load.
    query("body");
    ASSERT_TRUE(recorder.waitForResults(2));
    recorder.settle();
    EXPECT_EQ(controller.cacheLoadCount(), 2);
    EXPECT_EQ(controller.libraryAllDataItem().size(), 40);
}

// ---- External search ----

namespace {

class ExternalSearch : public ::testing::Test
{
protected:
    QString write(const QString &relative, const QByteArray &bytes)
    {
        const QString path = QDir::cleanPath(dir.path() + "/" + relative);
        EXPECT_TRUE(VornTest::writeFile(path, bytes));
        return path;
    }

    // Changes the file's status until its change time is later than `than`'s.
    void touchAfter(const QString &path, const QString &than)
    {
        const QDateTime limit = QFileInfo(than).metadataChangeTime();
        QElapsedTimer clock;
        clock.start();
        QFile file(path);
        while (QFileInfo(path).metadataChangeTime() <= limit && clock.elapsed() < 5000) {
            file.setPermissions(file.permissions() ^ QFileDevice::ExeOther);
        }
    }

    Recorder::Note search(const QString &text, const QStringList &exts = {"md"}, QList<QUrl> folders = {})
    {
        if (folders.isEmpty()) {
            folders = {QUrl::fromLocalFile(dir.path())};
        }
        Recorder recorder(controller);
        controller.queryWithExternalURLs(folders, text, exts, &caller);
        EXPECT_TRUE(recorder.waitForResults(1)) << qPrintable(text);
        recorder.settle();
        EXPECT_EQ(recorder.results().size(), 1);
        if (recorder.results().isEmpty()) {
            return {};
        }
        EXPECT_EQ(recorder.results().constFirst().info.value("type"), "ext");
        EXPECT_TRUE(recorder.results().constFirst().info.value("isOK").toBool());
        return recorder.results().constFirst();
    }

    QStringList names(const QString &text, const QStringList &exts = {"md"})
    {
        return fileNames(search(text, exts).data());
    }

    QTemporaryDir dir;
    QObject caller;
    KPLSearchController controller;
};

} // namespace

TEST_F(ExternalSearch, FindsFilesByNameOrContentNewestChangeFirst)
{
    const QString a = write("a.md", "alpha beta");
    const QString b = write("sub/b.md", QString::fromUtf8("résumé with beta").toUtf8());
    touchAfter(b, a);
    const QString c = write("sub/deeper/beta-notes.md", "nothing here");
    touchAfter(c, b);
    write("x.MD", "beta in upper-case extension");
    touchAfter(write("y.txt", "beta in another extension"), c);
    write(".hidden/h.md", "beta in a hidden folder");
    write(".h.md", "beta in a hidden file");
    write("folder.md/inside.txt", "a folder named like a document");
    ASSERT_TRUE(QFile::link(dir.path(), dir.path() + "/sub/loop"));

    EXPECT_EQ(names("BETA"), (QStringList{"beta-notes.md", "b.md", "a.md"}));
    EXPECT_EQ(names("beta", {"md", "txt"}), (QStringList{"y.txt", "beta-notes.md", "b.md", "a.md"}));
    EXPECT_EQ(names("beta", {"MD"}), QStringList{"x.MD"});
    // The predicate ignores accents; the snippet does not.
    const Recorder::Note resume = search("resume");
    EXPECT_EQ(fileNames(resume.data()), QStringList{"b.md"});
    EXPECT_EQ(contentOf(resume.data(), "b.md"), QString::fromUtf8("résumé with beta"));
    EXPECT_EQ(contentOf(search("with").data(), "b.md"), QString::fromUtf8("résumé with beta"));
    EXPECT_EQ(contentOf(search("beta").data(), "beta-notes.md"), "nothing here"); // found by name: no snippet
}

TEST_F(ExternalSearch, TitlePiecesSearchNamesAndLeaveTheKeysToTheContent)
{
    write("plan-2024.md", "budget");
    write("plan-2025.md", "nothing");
    write("budget.md", "plan");
    // (The order of files changed within one tick of the clock is not the point here.)
    const auto sorted = [](QStringList l) {
        l.sort();
        return l;
    };
    EXPECT_EQ(sorted(names("-h PLAN")), (QStringList{"plan-2024.md", "plan-2025.md"}));
    EXPECT_EQ(names("budget -h plan"), QStringList{"plan-2024.md"});
    EXPECT_EQ(names("2025 -h plan"), QStringList{});
    EXPECT_EQ(sorted(names("budget plan")), (QStringList{"budget.md", "plan-2024.md"}));
}

TEST_F(ExternalSearch, FilesOverThirtyTwoMebibytesMatchByNameOnly)
{
    for (const char *name : {"key-in-name.md", "other.md"}) {
        QFile file(dir.path() + "/" + QString::fromUtf8(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("key\n\n\n\n\n"); // the row's excerpt ends after five lines
        ASSERT_TRUE(file.resize(KPLSearchController::kExternalContentLimit + 1));
    }
    write("small.md", "key");
    const QStringList found = names("KEY");
    EXPECT_EQ(found.size(), 2);
    EXPECT_TRUE(found.contains("key-in-name.md"));
    EXPECT_EQ(names("key -h other"), QStringList{});
}

TEST_F(ExternalSearch, TagPiecesAloneAnswerEmptyAndNoFoldersDoNothing)
{
    write("a.md", "work");
    EXPECT_TRUE(search("-t work").data().isEmpty());

    Recorder recorder(controller);
    controller.queryWithExternalURLs({}, "work", {"md"}, &caller);
    recorder.settle();
    EXPECT_TRUE(recorder.notes.isEmpty());
}

TEST_F(ExternalSearch, RescanRequestsInsideTheFoldersSearchAgainUntilTheQueryStops)
{
    write("sub/a.md", "needle");
    Recorder recorder(controller);
    controller.queryWithExternalURLs({QUrl::fromLocalFile(dir.path() + "/sub")}, "needle", {"md"}, &caller);
    ASSERT_TRUE(recorder.waitForResults(1));
    EXPECT_TRUE(controller.isQueryRunning(&caller));

    write("sub/deep/b.md", "needle too");
    const auto rescan = [&](const QString &folder) {
        NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                                                 nullptr, {{"changePaths", QStringList{folder}}});
    };
    rescan(dir.path()); // outside the searched folder
    recorder.settle();
    EXPECT_EQ(recorder.results().size(), 1);

    rescan(dir.path() + "/sub/deep");
    ASSERT_TRUE(recorder.waitForResults(2));
    const auto update = recorder.results().at(1);
    EXPECT_FALSE(update.info.value("isOK").toBool());
    EXPECT_EQ(fileNames(update.data()).size(), 2);

    // A library request of the same caller ends the query; the same text searches anew there.
    controller.queryWithLibraryURL(QUrl::fromLocalFile(dir.path()), nullptr, "needle", &caller);
    EXPECT_FALSE(controller.isQueryRunning(&caller));
    EXPECT_TRUE(recorder.infos().constLast().info.value("isDoSearch").toBool());
    recorder.settle();
    const qsizetype before = recorder.results().size();
    rescan(dir.path() + "/sub");
    recorder.settle();
    EXPECT_EQ(recorder.results().size(), before);
}
