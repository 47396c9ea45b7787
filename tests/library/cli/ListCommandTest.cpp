// vorn-dev recent, row-head and ui list, run as a user runs them, each test in a home of its own.
#include "TestSupport.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct Result {
    int code = -1;
    QByteArray out;
    QString err;
};

class ListCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home.path() + "/runtime")); }

    Result run(const QStringList &args)
    {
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
        Result r;
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            r.err = "timed out";
            return r;
        }
        r.code = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    QString recentFile() const
    {
        return home.path() + "/.local/share/com.fenwold.Vorn3/Data/Library/Application Support/"
                             "libraryRecentDocumentItemsV201.data";
    }

    QTemporaryDir home;
};

QStringList lines(const QByteArray &out)
{
    return QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(ListCommand, RecentKeepsTheLast350NewestFirstAcrossRuns)
{
    QStringList add{"recent", "add"};
    for (int id = 1; id <= 351; ++id) {
        add << QString::number(100000 + id);
    }
    ASSERT_EQ(run(add).code, 0);
    QStringList listed = lines(run({"recent", "list"}).out);
    ASSERT_EQ(listed.size(), 350);
    EXPECT_EQ(listed.first(), "100351");
    EXPECT_EQ(listed.last(), "100002");

    ASSERT_EQ(run({"recent", "add", "100200"}).code, 0);
    listed = lines(run({"recent", "list"}).out);
    EXPECT_EQ(listed.size(), 350);
    EXPECT_EQ(listed.first(), "100200");
    EXPECT_EQ(listed.count("100200"), 1);

    ASSERT_EQ(run({"recent", "remove", "100200", "100351"}).code, 0);
    listed = lines(run({"recent", "list"}).out);
    EXPECT_EQ(listed.first(), "100350");
    EXPECT_EQ(listed.size(), 348);

    const auto root = Archive::keyedRootObject(VornTest::readFile(recentFile()));
    ASSERT_TRUE(root) << "the list is a keyed archive of ours";
    const QVariantMap first = root->toList().value(0).toMap();
    EXPECT_EQ(first.keys(), QStringList({"libName", "uuid"}));
    EXPECT_EQ(first.value("uuid").toLongLong(), 100350);
}

TEST_F(ListCommand, RecentStartsEmptyFromAFileOfOtherBytesAndKeepsItAside)
{
    ASSERT_TRUE(VornTest::writeFile(recentFile(), "not an archive"));
    Result listed = run({"recent", "list"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.out, "");
    ASSERT_EQ(run({"recent", "add", "5"}).code, 0);
    EXPECT_EQ(VornTest::readFile(recentFile() + ".unreadable"), "not an archive");
    EXPECT_EQ(lines(run({"recent", "list"}).out), QStringList{"5"});

    for (const QStringList &bad : {QStringList{"recent"}, QStringList{"recent", "add"}, QStringList{"recent", "add", "x1"},
                                   QStringList{"recent", "list", "1"}}) {
        const Result r = run(bad);
        EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(ListCommand, RowHeadPrintsTheTitleAndSummaryARowReads)
{
    const struct {
        const char *name;
        QByteArray file;
        QByteArray out;
    } cases[] = {
        {"heading marks and one blank go", "## Plan B\nnext line\n", "title=Plan B\nsummary=next line \n"},
        {"only one blank goes", "#  w\n", "title= w\nsummary=\n"},
        {"an empty first line", "\nbody", "title=\nsummary=body\n"},
        {"CR LF keeps the CRs", "# T\r\nA\r\nB", "title=T\nsummary= A\r B\n"},
        {"a line neither UTF-8 nor ASCII is left out", "# T\n\xe9t\xe9\nok", "title=T\nsummary=ok\n"},
    };
    for (const auto &c : cases) {
        const QString path = home.path() + "/doc.md";
        ASSERT_TRUE(VornTest::writeFile(path, c.file));
        const Result r = run({"row-head", path});
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    EXPECT_EQ(run({"row-head", home.path() + "/missing.md"}).code, 2);
}
