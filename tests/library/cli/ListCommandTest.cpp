// vorn-dev recent, row-head and ui list, run as a user runs them, each test in a home of its own.
#include "tests/support/TestSupport.h"
#include "platform/Archive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>

namespace {

struct ListRun {
    int code = -1;
    QByteArray out;
    QString err;
};

class ListCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(home.path() + "/runtime")); }

    ListRun run(const QStringList &args)
    {
        const VornTest::ProgramRun r = VornTest::runProgram(QStringLiteral(VORN_DEV_PATH), args,
                                                            VornTest::homeEnvironment(home.path()));
        return {r.code, r.out, r.err};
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
    ListRun listed = run({"recent", "list"});
    EXPECT_EQ(listed.code, 0);
    EXPECT_EQ(listed.out, "");
    ASSERT_EQ(run({"recent", "add", "5"}).code, 0);
    EXPECT_EQ(VornTest::readFile(recentFile() + ".unreadable"), "not an archive");
    EXPECT_EQ(lines(run({"recent", "list"}).out), QStringList{"5"});

    for (const QStringList &bad : {QStringList{"recent"}, QStringList{"recent", "add"}, QStringList{"recent", "add", "x1"},
                                   QStringList{"recent", "list", "1"}}) {
        const ListRun r = run(bad);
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
        const ListRun r = run({"row-head", path});
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
    EXPECT_EQ(run({"row-head", home.path() + "/missing.md"}).code, 2);
}

namespace {

// A library of three articles: "Plan B" in categories A and B, " w" in none, an empty one in A.
struct ListLibrary {
    QString dir;
    QStringList ids;
};

} // namespace

class ListUiCommand : public ListCommand
{
protected:
    void SetUp() override
    {
        ListCommand::SetUp();
        lib.dir = home.path() + "/lib";
        ASSERT_EQ(run({"lib", "create", lib.dir}).code, 0);
        const QString a = QString::fromUtf8(run({"lib", "add-cat", lib.dir, "A"}).out).trimmed();
        const QString b = QString::fromUtf8(run({"lib", "add-cat", lib.dir, "B"}).out).trimmed();
        for (const QStringList &cats : {QStringList{"--cat", a, "--cat", b}, QStringList{}, QStringList{"--cat", a}}) {
            lib.ids << QString::fromUtf8(run(QStringList{"lib", "add-article", lib.dir} + cats).out).trimmed();
        }
        ASSERT_TRUE(VornTest::writeFile(lib.dir + "/docs/" + lib.ids[0] + ".md", "## Plan B\nfirst a.b line\naxb\n"));
        ASSERT_TRUE(VornTest::writeFile(lib.dir + "/docs/" + lib.ids[1] + ".md", "#  w\nbody\n"));
    }

    QStringList ui(const QStringList &args)
    {
        const ListRun r = run(QStringList{"ui", "list", lib.dir} + args + QStringList{"--shot", home.path() + "/shot.png"});
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return lines(r.out);
    }

    ListLibrary lib;
};

TEST_F(ListUiCommand, RowsAreTitledFromTheirFilesAndAsHighAsTheirStyle)
{
    const struct {
        const char *style;
        const char *height;
    } cases[] = {{"0", "80"}, {"1", "46"}, {"2", "32"}};
    for (const auto &c : cases) {
        const QString h = c.height;
        EXPECT_EQ(ui({"--style", c.style}), QStringList({"row 0 " + h + " Plan B", "row 1 " + h + "  w", "row 2 " + h + " "}))
            << c.style;
    }
    const QImage light(home.path() + "/shot.png");
    ui({"--dark"});
    const QImage dark(home.path() + "/shot.png");
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    auto meanLightness = [](const QImage &image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4) {
                sum += image.pixelColor(x, y).lightness();
            }
        }
        return sum / ((image.width() / 4) * (image.height() / 4));
    };
    EXPECT_LT(meanLightness(dark), meanLightness(light));
}

TEST_F(ListUiCommand, RowTextShowsDateCategoriesTitleSummaryAndSearchWordsInRed)
{
    ASSERT_EQ(run({"prefs", "set", "documentListDateformat", ""}).code, 0);
    const QStringList text = ui({"--text", "--highlight", "a.b"});
    const QStringList row0 = text.filter(QRegularExpression("^run 0 "));
    ASSERT_EQ(row0.size(), 6) << text.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression(R"(^run 0 date "\d{1,2}/\d{1,2}/\d{4} \d{1,2}:\d{1,2} (AM|PM)  "$)").match(row0[0]).hasMatch())
        << row0[0].toStdString();
    EXPECT_EQ(row0.mid(1), QStringList({"run 0 cats \"・A 、B \"", "run 0 title \"Plan B \"", "run 0 summary \"first \"",
                                        "run 0 red \"a.b\"", "run 0 summary \" line axb \""}));
    EXPECT_EQ(text.filter(QRegularExpression("^run 1 ")).mid(1), QStringList({"run 1 title \" w \"", "run 1 summary \"body \""}))
        << "no categories: the date alone on the date line";

    const QStringList titleOnly = ui({"--text", "--style", "2"});
    EXPECT_TRUE(titleOnly.filter(QRegularExpression("^run \\d+ (date|cats) ")).isEmpty());
    EXPECT_TRUE(titleOnly.contains("run 0 title \"Plan B \""));
}

TEST_F(ListUiCommand, KeysMoveBetweenRowsAndSearchFieldAndPostSelectionsAndOpenings)
{
    const QString first = lib.ids[0];
    const QRegularExpression key("^key\t");
    EXPECT_EQ(ui({"--select-row", "0", "--keys", "list:Up"}).filter(key), QStringList{"key\tlist:Up\tsearch\t0\t-"});
    EXPECT_EQ(ui({"--select-row", "2", "--keys", "list:Down"}).filter(key), QStringList{"key\tlist:Down\tsearch\t2\t-"});
    EXPECT_EQ(ui({"--keys", "search:Down,list:Return,list:Down"}).filter(key),
              QStringList({"key\tsearch:Down\tlist\t0\tselection " + first, "key\tlist:Return\tlist\t0\topen " + first,
                           "key\tlist:Down\tlist\t1\tselection " + lib.ids[1]}));
    EXPECT_EQ(run({"ui", "list", lib.dir, "--keys", "tree:Up", "--shot", home.path() + "/x.png"}).code, 2);
    EXPECT_EQ(run({"ui", "list", lib.dir}).code, 2) << "the screenshot is required";
}

TEST_F(ListUiCommand, TheMenuFollowsTheSelectedTreeItem)
{
    const QStringList trash = ui({"--menu", "0", "--tree-item", "14"}).filter(QRegularExpression("^(\\[|-)"));
    EXPECT_EQ(trash, QStringList({"[ ] Put Back", "[ ] Delete", "[ ] Empty Trash"}));

    ASSERT_EQ(run({"prefs", "set", "libraryDefaultSortType", "5"}).code, 0);
    const QStringList inbox = ui({"--menu", "1", "--tree-item", "15"}).filter(QRegularExpression("^(\\[|-)"));
    EXPECT_EQ(inbox.first(), "[ ] Open In New Tab");
    EXPECT_EQ(inbox.mid(inbox.size() - 3),
              QStringList({"[ ] Newest on Top", "[x] Last Modified on Top", "-"}));
}
