#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

struct Result {
    int code;
    QString out;
    QString err;
};

// vorn-dev ext with HOME and the data root inside `home`.
class ExtCommand : public ::testing::Test
{
protected:
    QProcessEnvironment environment() const { return VornTest::homeEnvironment(home.path()); }

    Result ext(const QStringList &args)
    {
        const VornTest::ProgramRun r =
            VornTest::runProgram(QStringLiteral(VORN_DEV_PATH), QStringList{"ext"} + args, environment());
        return {r.code, QString::fromUtf8(r.out), r.err};
    }

    QString folder(const QString &name)
    {
        const QString path = QDir::cleanPath(work.path() + "/" + name);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }

    QString listFile() const
    {
        return home.path() + "/.local/share/com.fenwold.Vorn3/Data/Library/Application Support/externalSourceItems.data";
    }

    QTemporaryDir home;
    QTemporaryDir work;
};

QJsonObject json(const QString &line)
{
    return QJsonDocument::fromJson(line.trimmed().toUtf8()).object();
}

// A running `ext watch` whose output lines are read as they come.
class Watch
{
public:
    Watch(const QProcessEnvironment &env, const QStringList &args)
    {
        m_process.setProcessEnvironment(env);
        m_process.start(QStringLiteral(VORN_DEV_PATH), QStringList{"ext", "watch"} + args);
    }
    ~Watch()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The next line, or an empty one after `timeoutMs`.
    QString nextLine(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        while (!m_process.canReadLine()) {
            const qint64 left = timeoutMs - clock.elapsed();
            if (left <= 0 || !m_process.waitForReadyRead(int(left))) {
                if (!m_process.canReadLine()) {
                    return {};
                }
            }
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // The change paths of the next request, and when it arrived (on `clock`).
    QStringList nextRequest(int timeoutMs, const QElapsedTimer &clock, qint64 *at = nullptr)
    {
        const QString line = nextLine(timeoutMs);
        if (at) {
            *at = clock.elapsed();
        }
        QStringList paths;
        for (const QJsonValue &v : json(line).value("changePaths").toArray()) {
            paths.append(v.toString());
        }
        return paths;
    }

private:
    QProcess m_process;
};

} // namespace

TEST_F(ExtCommand, FolderListChangesPrintTheirNotificationAndSurviveARestart)
{
    QStringList paths;
    for (const char *name : {"A", "B", "C", "D"}) {
        paths.append(folder(name));
        ASSERT_EQ(ext({"folders", "add", paths.last()}).code, 0);
    }
    const Result move = ext({"folders", "move", paths[0], "3"});
    EXPECT_EQ(move.code, 0);
    EXPECT_EQ(json(move.out), json(QStringLiteral(R"({"items":["%1"],"moveTo":2,"type":"move"})").arg(paths[0])));
    EXPECT_EQ(ext({"folders", "list"}).out, QStringLiteral("0\t%1\tB\n1\t%2\tC\n2\t%3\tA\n3\t%4\tD\n")
                                                .arg(paths[1], paths[2], paths[0], paths[3]));

    const Result again = ext({"folders", "add", paths[2]});
    EXPECT_EQ(again.code, 1);
    EXPECT_EQ(again.out, "already added\n");

    const Result removed = ext({"folders", "remove", paths[3]});
    EXPECT_EQ(json(removed.out), json(QStringLiteral(R"({"items":["%1"],"type":"remove"})").arg(paths[3])));
    EXPECT_EQ(ext({"folders", "remove", paths[3]}).code, 1);
    EXPECT_EQ(ext({"folders", "add", work.path() + "/no-such-folder"}).code, 2);
}

TEST_F(ExtCommand, AddingPastTheEndAppends)
{
    ASSERT_EQ(ext({"folders", "add", folder("A")}).code, 0);
    ASSERT_EQ(ext({"folders", "add", folder("B")}).code, 0);
    const Result add = ext({"folders", "add", folder("C"), "--at", "9"});
    EXPECT_EQ(json(add.out).value("atIndex").toInt(), 2);
    EXPECT_EQ(json(add.out).value("type").toString(), "add");
}

TEST_F(ExtCommand, ADeletedFolderIsUnlistedButKeptAndComesBackWhenRecreated)
{
    const QString a = folder("A");
    const QString b = folder("B");
    ASSERT_EQ(ext({"folders", "add", a}).code, 0);
    ASSERT_EQ(ext({"folders", "add", b}).code, 0);
    ASSERT_TRUE(QDir(a).removeRecursively());
    EXPECT_EQ(ext({"folders", "list"}).out, QStringLiteral("0\t%1\tB\n").arg(b));
    // Another change is saved: the deleted folder stays in the file.
    const QString c = folder("C");
    ASSERT_EQ(ext({"folders", "add", c}).code, 0);
    EXPECT_TRUE(VornTest::readFile(listFile()).contains(a.toUtf8()));
    ASSERT_TRUE(QDir().mkpath(a));
    EXPECT_EQ(ext({"folders", "list"}).out, QStringLiteral("0\t%1\tB\n1\t%2\tC\n2\t%3\tA\n").arg(b, c, a));
}

TEST_F(ExtCommand, SettingsShowTheEightPropertiesAfterDefaultsFileAndSets)
{
    const QString dir = folder("Notes");
    const QString file = dir + "/.VornMetaData/setting.json";
    const QString defaults = R"({"autoUploadInsertedImage":false,"autoUploadInsertedImageKey":null,"fileExtension":".md",)"
                             R"("folderType":10,"mediaFloder":"media","name":"Notes","newlinesToBR":0,"orderBy":0})";
    const struct {
        const char *name;
        QByteArray file; // empty: none
        QString expected;
    } cases[] = {
        {"no file", "", defaults},
        {"a name alone", R"({"name":"N"})",
         R"({"autoUploadInsertedImage":false,"autoUploadInsertedImageKey":null,"fileExtension":null,"folderType":0,"mediaFloder":"media","name":"N","newlinesToBR":0,"orderBy":0})"},
        {"an array", "[1,2]", defaults},
        {"a media folder outside", R"({"mediaFloder":"../x"})",
         R"({"autoUploadInsertedImage":false,"autoUploadInsertedImageKey":null,"fileExtension":null,"folderType":0,"mediaFloder":"media","name":"Notes","newlinesToBR":0,"orderBy":0})"},
    };
    for (const auto &c : cases) {
        QFile::remove(file);
        if (!c.file.isEmpty()) {
            ASSERT_TRUE(VornTest::writeFile(file, c.file));
        }
        const Result r = ext({"settings", dir});
        EXPECT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(json(r.out), json(c.expected)) << c.name << ": " << r.out.toStdString();
    }

    QFile::remove(file);
    const Result saved = ext({"settings", dir, "--set", "name=Blog", "--set", "folderType=11", "--set",
                              "autoUploadInsertedImage=true", "--save"});
    EXPECT_EQ(json(saved.out).value("saved").toBool(), true);
    EXPECT_EQ(json(saved.out).value("folderType").toInt(), 11);
    EXPECT_EQ(json(ext({"settings", dir}).out).value("name").toString(), "Blog");
    EXPECT_EQ(ext({"settings", dir, "--set", "colour=red"}).code, 2);

    const QString plain = folder("Plain");
    ASSERT_TRUE(VornTest::writeFile(plain + "/.VornMetaData", "mine"));
    const Result refused = ext({"settings", plain, "--save"});
    EXPECT_EQ(json(refused.out).value("saved"), QJsonValue(false));
    EXPECT_EQ(VornTest::readFile(plain + "/.VornMetaData"), "mine");
}

TEST_F(ExtCommand, ScanPrintsTheTreeInChildrenOrderAndEncodingEndsAtLoops)
{
    const QString dir = folder("scan");
    QDir().mkpath(dir + "/b");
    QDir().mkpath(dir + "/A/inner");
    ASSERT_TRUE(VornTest::writeFile(dir + "/a.md", "x"));
    ASSERT_TRUE(VornTest::writeFile(dir + "/.hidden", "x"));
    EXPECT_EQ(ext({"scan", dir}).out, "1\t13\t1\tA\n1\t50\t99999999\ta.md\n1\t13\t2\tb\n");
    EXPECT_EQ(ext({"scan", dir, "--depth", "2"}).out,
              "1\t13\t1\tA\n2\t13\t1\tinner\n1\t50\t99999999\ta.md\n1\t13\t2\tb\n");

    ASSERT_TRUE(QFile::link(work.path(), dir + "/A/inner/parent"));
    const Result deep = ext({"scan", dir, "--depth", "40", "--encode"});
    EXPECT_EQ(deep.code, 0);
    EXPECT_TRUE(deep.out.endsWith("encoded 7\n")) << deep.out.right(200).toStdString();
    EXPECT_EQ(ext({"scan", dir + "/a.md"}).code, 2);
}

TEST_F(ExtCommand, RowPrintsTheFileAttributesAndExcerpt)
{
    const QString file = folder("rows") + "/doc.md";
    ASSERT_TRUE(VornTest::writeFile(file, "# Title\nbody\n"));
    const QStringList lines = ext({"row", file}).out.split('\n');
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "fileName=doc.md");
    EXPECT_EQ(lines[1], "size=13");
    EXPECT_TRUE(QDateTime::fromString(lines[2].mid(8), Qt::ISODate).isValid()) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith("modified=20") && lines[3].endsWith("Z")) << lines[3].toStdString();
    EXPECT_EQ(lines[4], "content=# Title body ");
}

TEST_F(ExtCommand, RecentKeepsTheLast150InOrderOfOpening)
{
    QStringList paths;
    for (int i = 0; i <= 150; ++i) {
        paths.append(QStringLiteral("/docs/%1.md").arg(i));
    }
    ASSERT_EQ(ext(QStringList{"recent", "add"} + paths).code, 0);
    QStringList listed = ext({"recent", "list"}).out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(listed, paths.mid(1));
    ASSERT_EQ(ext({"recent", "add", "/docs/7.md"}).code, 0);
    listed = ext({"recent", "list"}).out.split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(listed.size(), 150);
    EXPECT_EQ(listed.last(), "/docs/7.md");
    EXPECT_EQ(listed.count("/docs/7.md"), 1);
}

TEST_F(ExtCommand, TreeDataIsTheFoldersGroupAndItsTopFolders)
{
    QStringList paths;
    for (const char *name : {"One", "Two", "Three"}) {
        paths.append(folder(name));
        ASSERT_EQ(ext({"folders", "add", paths.last()}).code, 0);
    }
    EXPECT_EQ(ext({"tree-data"}).out, QStringLiteral("1\t1\tFOLDERS\tFolders\n12\t0\tOne\t%1\n12\t1\tTwo\t%2\n12\t2\tThree\t%3\n")
                                          .arg(paths[0], paths[1], paths[2]));
}

TEST_F(ExtCommand, WatchAsksOnceForABurstAfterTheWindowAndNamesNestedFolders)
{
    const QString a = folder("A");
    const QString b = folder("B");
    QDir().mkpath(a + "/y");
    ASSERT_EQ(ext({"folders", "add", a}).code, 0);
    ASSERT_EQ(ext({"folders", "add", b}).code, 0);

    Watch watch(environment(), {"--seconds", "30"});
    ASSERT_EQ(watch.nextLine(10000), "watching 2 3");
    QElapsedTimer clock;
    clock.start();
    for (const char *f : {"1.md", "2.md", "3.md"}) {
        ASSERT_TRUE(VornTest::writeFile(b + "/" + f, "x"));
        QThread::msleep(300);
    }
    qint64 at = 0;
    EXPECT_EQ(watch.nextRequest(5000, clock, &at), QStringList{b});
    EXPECT_GE(at, 1300);
    EXPECT_LE(at, 4000);

    ASSERT_TRUE(VornTest::writeFile(a + "/x", "x"));
    ASSERT_TRUE(VornTest::writeFile(a + "/y/z", "x"));
    EXPECT_EQ(watch.nextRequest(5000, clock), QStringList({a, a + "/y"}));
}

TEST_F(ExtCommand, WatchFollowsNewFoldersAndForgetsRemovedOnes)
{
    const QString a = folder("A");
    const QString c = folder("C");
    ASSERT_EQ(ext({"folders", "add", a}).code, 0);
    ASSERT_EQ(ext({"folders", "add", c}).code, 0);

    Watch watch(environment(), {"--seconds", "30", "--latency", "0", "--window", "0.2"});
    ASSERT_EQ(watch.nextLine(10000), "watching 2 2");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QDir().mkpath(a + "/new"));
    EXPECT_EQ(watch.nextRequest(5000, clock), QStringList{a});
    ASSERT_TRUE(VornTest::writeFile(a + "/new/doc.md", "x"));
    EXPECT_EQ(watch.nextRequest(5000, clock), QStringList{a + "/new"});

    ASSERT_TRUE(QDir(c).removeRecursively());
    EXPECT_EQ(watch.nextRequest(5000, clock), QStringList{work.path()}) << "the folder's parent, which no tree shows";
    ASSERT_TRUE(QDir().mkpath(c));
    ASSERT_TRUE(VornTest::writeFile(c + "/after.md", "x"));
    ASSERT_TRUE(VornTest::writeFile(a + "/marker.md", "x"));
    EXPECT_EQ(watch.nextRequest(5000, clock), QStringList{a}) << "nothing of the removed folder";
}

TEST_F(ExtCommand, AtTheWatchLimitTheTopFoldersStayWatchedAndItIsLoggedOnce)
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (unshare.isEmpty()) {
        GTEST_SKIP() << "unshare is not installed";
    }
    const QString top = folder("F");
    for (const char *sub : {"a/x", "a/y", "b/x", "c/x"}) {
        ASSERT_TRUE(QDir().mkpath(top + "/" + sub));
    }
    ASSERT_EQ(ext({"folders", "add", top}).code, 0);
    // A user namespace of its own, whose watch limit is 3.
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(unshare, {"-r", "sh", "-c",
                      QStringLiteral("echo 3 > /proc/sys/user/max_inotify_watches && exec '%1' ext watch --seconds 0.5")
                          .arg(QStringLiteral(VORN_DEV_PATH))});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    if (p.exitCode() != 0 && !err.contains("limit")) {
        GTEST_SKIP() << "no user namespace here: " << err.toStdString();
    }
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), "watching 1 3\n");
    EXPECT_EQ(err.count("limit of inotify watches is reached: 3 folders watched, " + top), 1) << err.toStdString();
}
