#include "tests/support/TestSupport.h"
#include "librarydb/DocumentId.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct SearchRun {
    int code = -1;
    QList<QJsonObject> lines;
    QString err;
};

QJsonObject json(const QByteArray &line)
{
    return QJsonDocument::fromJson(line.trimmed()).object();
}

QStringList strings(const QJsonValue &array)
{
    QStringList out;
    for (const QJsonValue &v : array.toArray()) {
        out << v.toString();
    }
    return out;
}

// vorn-dev search, run as a user runs it, in a home of its own.
class SearchCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home.path() + "/runtime")); }

    QProcessEnvironment environment() const { return VornTest::homeEnvironment(home.path()); }

    SearchRun run(const QStringList &args)
    {
        const VornTest::ProgramRun run = VornTest::runProgram(QStringLiteral(VORN_DEV_PATH), args, environment());
        SearchRun r;
        r.code = run.code;
        for (const QByteArray &line : run.out.split('\n')) {
            if (!line.isEmpty()) {
                r.lines << json(line);
            }
        }
        r.err = run.err;
        return r;
    }

    static QList<QJsonObject> results(const SearchRun &r)
    {
        QList<QJsonObject> out;
        for (const QJsonObject &o : r.lines) {
            if (o.value("note") == "result") {
                out << o;
            }
        }
        return out;
    }

    QTemporaryDir home;
    QTemporaryDir work;
};

// A library with articles and their files, made in-process.
class Library
{
public:
    explicit Library(const QString &path) : m_path(path)
    {
        EXPECT_TRUE(QDir().mkpath(path + "/docs"));
        EXPECT_TRUE(LibrarySchema::createDatabase(path + "/mainlib.db"));
        m_manager = std::make_unique<KPLDBManager>(path + "/mainlib.db");
    }

    qint64 add(const QByteArray &text, qint64 modified, const QStringList &tags = {})
    {
        KPLDBArticle a;
        a.setUuid(DocumentId::mint());
        a.setState(KPLArticleStateNormal);
        a.setDateModif(modified);
        EXPECT_TRUE(m_manager->insertItemDBArticle(a));
        if (!tags.isEmpty()) {
            EXPECT_TRUE(m_manager->updateDBArticleWithTagNames(a.uuid(), tags));
        }
        if (!text.isNull()) {
            EXPECT_TRUE(VornTest::writeFile(QStringLiteral("%1/docs/%2.md").arg(m_path).arg(a.uuid()), text));
        }
        return a.uuid();
    }

private:
    QString m_path;
    std::unique_ptr<KPLDBManager> m_manager;
};

QList<qint64> ids(const QJsonObject &result)
{
    QList<qint64> out;
    for (const QJsonValue &row : result.value("data").toArray()) {
        out << row.toObject().value("id").toInteger();
    }
    return out;
}

QStringList paths(const QJsonObject &result)
{
    QStringList out;
    for (const QJsonValue &row : result.value("data").toArray()) {
        out << row.toObject().value("path").toString();
    }
    return out;
}

} // namespace

TEST_F(SearchCommand, ParsePrintsTheListsOfEachRequestInTurn)
{
    const SearchRun r = run({"search", "parse", "foo bar", "-t a  -c b foo", "-t work,home plan", "foo -", "foo ", "Foo",
                          "-t a,"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    ASSERT_EQ(r.lines.size(), 7);
    const struct {
        QStringList keys, tags, cats, titles;
        bool search;
    } expected[] = {
        {{"foo", "bar"}, {}, {}, {}, true},
        {{}, {"a"}, {"b"}, {}, true},
        {{"plan"}, {"work", "home"}, {}, {}, true},
        {{"foo"}, {}, {}, {}, true},
        {{"foo"}, {}, {}, {}, false},
        {{"Foo"}, {}, {}, {}, true},
        {{}, {"a", ""}, {}, {}, true},
    };
    for (int i = 0; i < 7; ++i) {
        const QJsonObject &line = r.lines[i];
        EXPECT_EQ(strings(line["keys"]), expected[i].keys) << i;
        EXPECT_EQ(strings(line["tags"]), expected[i].tags) << i;
        EXPECT_EQ(strings(line["cats"]), expected[i].cats) << i;
        EXPECT_EQ(strings(line["titles"]), expected[i].titles) << i;
        EXPECT_EQ(line["isDoSearch"].toBool(), expected[i].search) << i;
    }
    EXPECT_EQ(strings(r.lines[2]["highlight"]), (QStringList{"plan", "work", "home"}));
}

TEST_F(SearchCommand, SnippetOfAFileAndBadUse)
{
    const QString fox = work.filePath("fox.txt");
    ASSERT_TRUE(VornTest::writeFile(fox, "The quick brown fox jumps over the lazy dog."));
    SearchRun r = run({"search", "snippet", fox, "fox"});
    ASSERT_EQ(r.code, 0);
    ASSERT_EQ(r.lines.size(), 1);
    EXPECT_EQ(r.lines[0], (QJsonObject{{"found", true}, {"snippet", "...brown fox jumps...the lazy dog."}}));
    r = run({"search", "snippet", fox, "THE"});
    EXPECT_EQ(r.lines.value(0).value("snippet").toString(), "The quick...over the lazy dog.");
    r = run({"search", "snippet", fox, "fox", "cat"});
    EXPECT_EQ(r.lines.value(0), (QJsonObject{{"found", false}, {"snippet", ""}}));

    const struct {
        QStringList args;
        QString message;
    } bad[] = {
        {{"search"}, "usage: vorn-dev search"},
        {{"search", "snippet", work.filePath("missing.txt"), "x"}, "can't read"},
        {{"search", "lib", work.filePath("missing"), "x"}, "is not a folder"},
        {{"search", "lib", work.path()}, "usage: vorn-dev search"},
        {{"search", "lib", work.path(), "--gap-ms", "soon", "x"}, "usage: vorn-dev search"},
        {{"search", "ext", "x"}, "usage: vorn-dev search"},
        {{"search", "ext", "--folder", work.path(), "--live", "-1", "x"}, "usage: vorn-dev search"},
    };
    for (const auto &b : bad) {
        r = run(b.args);
        EXPECT_EQ(r.code, 2) << qPrintable(b.args.join(' '));
        EXPECT_TRUE(r.lines.isEmpty());
        EXPECT_TRUE(r.err.startsWith("vorn-dev: ") && r.err.contains(b.message) && r.err.count('\n') == 1)
            << qPrintable(r.err);
    }
}

TEST_F(SearchCommand, LibraryStepsPrintTheirNotifications)
{
    const QString dir = work.filePath("lib");
    Library lib(dir);
    const qint64 old = lib.add("# Old\nold summary", 100, {"Work"});
    const qint64 fresh = lib.add("# Fresh\nfresh summary", 300, {"homework"});
    lib.add(QByteArray(), 400, {"work"}); // no file
    lib.add("# Play\nnothing", 200, {"play"});
    const qint64 decomposed = lib.add("# D\ncafe\xcc\x81", 50);
    const qint64 precomposed = lib.add("# P\ncaf\xc3\xa9", 60);

    SearchRun r = run({"search", "lib", dir, "-t work"});
    ASSERT_EQ(r.code, 0) << qPrintable(r.err);
    ASSERT_EQ(r.lines.size(), 2);
    EXPECT_EQ(r.lines[0], (QJsonObject{{"note", "info"}, {"type", "lib"}, {"isDoSearch", true},
                                       {"searchString", "-t work"}}));
    const QJsonObject result = r.lines[1];
    EXPECT_EQ(result["isOK"], true);
    EXPECT_EQ(strings(result["keys"]), QStringList{"work"});
    EXPECT_EQ(ids(result), (QList<qint64>{fresh, old}));
    EXPECT_EQ(result["data"].toArray()[0].toObject(),
              (QJsonObject{{"id", fresh}, {"title", "Fresh"}, {"content", "fresh summary"}}));

    r = run({"search", "lib", dir, QString::fromUtf8("CAFÉ")});
    EXPECT_EQ(ids(results(r).value(0)), (QList<qint64>{precomposed, decomposed}));
    r = run({"search", "lib", dir, "cafe"});
    EXPECT_EQ(ids(results(r).value(0)), QList<qint64>{});

    // Five rapid steps answer once, with the last; the panel's step is answered as well.
    r = run({"search", "lib", dir, "s", "su", "sum", "summ", "summary", "--panel", "summary"});
    ASSERT_EQ(results(r).size(), 2);
    for (const QJsonObject &o : results(r)) {
        EXPECT_EQ(o["searchString"], "summary");
        EXPECT_EQ(ids(o), (QList<qint64>{fresh, old}));
    }

    // The same text again starts no search, until the cache was emptied. The gap lets the first
    // search answer before the last starts (a newer search would drop its answer).
    r = run({"search", "lib", dir, "--gap-ms", "1500", "summary", "summary", "--empty-cache", "summary"});
    ASSERT_EQ(results(r).size(), 2);

    const QString empty = work.filePath("empty");
    Library none(empty);
    r = run({"search", "lib", empty, "anything"});
    ASSERT_EQ(results(r).size(), 1);
    EXPECT_EQ(results(r)[0]["data"], QJsonArray());
    EXPECT_EQ(results(r)[0]["isOK"], true);
}

TEST_F(SearchCommand, ExternalStepsFollowChangesWhileLive)
{
    const QString root = work.filePath("notes");
    ASSERT_TRUE(VornTest::writeFile(root + "/a.md", "needle one"));
    ASSERT_TRUE(VornTest::writeFile(root + "/x.MD", "needle in upper case"));
    ASSERT_TRUE(VornTest::writeFile(root + "/.hidden/h.md", "needle hidden"));
    ASSERT_TRUE(QFile::link(root, root + "/loop"));
    // b.md changes last, so it comes first.
    ASSERT_TRUE(VornTest::writeFile(root + "/sub/b.md", "needle two"));
    QFile b(root + "/sub/b.md");
    const QDateTime aChange = QFileInfo(root + "/a.md").metadataChangeTime();
    QElapsedTimer clock;
    clock.start();
    while (QFileInfo(b.fileName()).metadataChangeTime() <= aChange && clock.elapsed() < 5000) {
        b.setPermissions(b.permissions() ^ QFileDevice::ExeOther);
    }

    ASSERT_EQ(run({"ext", "folders", "add", root}).code, 0);
    QProcess live;
    live.setProcessEnvironment(environment());
    live.start(QStringLiteral(VORN_DEV_PATH), {"search", "ext", "--exts", "md", "--live", "5", "--folder", root, "needle"});
    auto nextLine = [&](int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!live.canReadLine() && t.elapsed() < timeoutMs) {
            live.waitForReadyRead(int(timeoutMs - t.elapsed()));
        }
        return live.canReadLine() ? json(live.readLine()) : QJsonObject();
    };
    EXPECT_EQ(nextLine(20000)["note"], "info");
    const QJsonObject first = nextLine(20000);
    EXPECT_EQ(first["isOK"], true);
    EXPECT_EQ(paths(first), (QStringList{root + "/sub/b.md", root + "/a.md"}));
    EXPECT_EQ(first["data"].toArray()[1].toObject()["content"], "needle one");

    ASSERT_TRUE(VornTest::writeFile(root + "/sub/c.md", "a needle written later"));
    const QJsonObject update = nextLine(10000);
    EXPECT_EQ(update["isOK"], false);
    EXPECT_TRUE(paths(update).contains(root + "/sub/c.md"));
    EXPECT_EQ(paths(update).size(), 3);
    EXPECT_TRUE(live.waitForFinished(15000));
    EXPECT_EQ(live.exitCode(), 0);
}
