// Whole builds of the fixture site: what each step writes, where a template error stops the pass,
// plain versus clear builds, folders that lead out of the site, and a library write during a pass.
#include "tests/site/SiteFixture.h"

#include "librarydb/OtherMedia.h"
#include "site/SiteFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace SiteTest;

namespace {

// Every file below `folder` (links as themselves), as sorted relative paths.
QStringList treeOf(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        out.append(QDir(folder).relativeFilePath(it.next()));
    }
    out.sort();
    return out;
}

// Every entry below `folder` with what it holds: a file's bytes, a link's target.
std::map<QString, QByteArray> contentsOf(const QString &folder)
{
    std::map<QString, QByteArray> out;
    QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        out[QDir(folder).relativeFilePath(path)] = info.isSymLink() ? info.symLinkTarget().toUtf8()
                                                   : info.isDir()   ? QByteArray("<folder>")
                                                                    : VornTest::readFile(path);
    }
    return out;
}

ino_t inodeOf(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QStringList only(const QStringList &files, const QStringList &wanted)
{
    QStringList out;
    for (const QString &f : files) {
        if (wanted.contains(f)) {
            out.append(f);
        }
    }
    return out;
}

class BuildPass : public SiteFixture
{
protected:
    void SetUp() override
    {
        SiteFixture::SetUp();
        // Every post of the site has its Markdown file (one without is left out and reported).
        VornTest::writeFile(docs() + QStringLiteral("/17000000001005.md"), QByteArray("# Fifth\nText.\n"));
    }
    void breakTemplate(const QString &file)
    {
        const QString path = themes() + QStringLiteral("/basic/") + file;
        VornTest::writeFile(path, VornTest::readFile(path) + QByteArray("{% bogus %}"));
    }
    // Every file of a clean clear-and-rebuild of the site.
    QStringList fullSite()
    {
        auto b = builder();
        EXPECT_TRUE(b->buildSiteWithType(1));
        EXPECT_TRUE(b->errorArray().isEmpty());
        const QStringList files = treeOf(b->outputURL());
        SiteFiles::removeEntry(b->outputURL(), nullptr);
        return files;
    }
};

const QStringList kFeeds{QStringLiteral("atom.xml"), QStringLiteral("news-atom.xml")};
const QStringList kPostsAndAll{QStringLiteral("first post.html"), QStringLiteral("17000000001002.html"),
                               QStringLiteral("third.html"), QStringLiteral("17000000001004.html"), QStringLiteral("17000000001005.html"),
                               QStringLiteral("all.html")};
const QStringList kArchives{QStringLiteral("archives.html")};
const QStringList kSitemap{QStringLiteral("sitemap.xml")};
const QStringList kListings{QStringLiteral("news.html"), QStringLiteral("Local.html"), QStringLiteral("Notes.html"),
                            QStringLiteral("Hostile.html")};
const QStringList kPages{QStringLiteral("about.html"), QStringLiteral("contact.html"), QStringLiteral("index.html")};

} // namespace

TEST_F(BuildPass, CleanBuildWritesEveryPartOfTheSite)
{
    auto b = builder();
    EXPECT_TRUE(b->buildSiteWithType(0)); // a missing folder makes it a clear and rebuild
    EXPECT_TRUE(b->errorArray().isEmpty());
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
    const QStringList files = treeOf(b->outputURL());
    for (const QStringList &group : {kFeeds, kPostsAndAll, kArchives, kSitemap, kPages}) {
        for (const QString &f : group) {
            EXPECT_TRUE(files.contains(f)) << f.toStdString();
        }
    }
    EXPECT_TRUE(files.contains(QStringLiteral("media/17000000001001/pic.png")));
    EXPECT_TRUE(files.contains(QStringLiteral("asset/style.css")));
    EXPECT_FALSE(files.contains(QStringLiteral("trashed.html")));
    EXPECT_FALSE(files.contains(QStringLiteral("outside.html")));
    // Nothing reached past the site's folder: not the category named "../x", nor "a/b".
    EXPECT_EQ(QDir(sites()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QDir(b->outputURL()).dirName()});
    EXPECT_FALSE(QFileInfo::exists(root() + QStringLiteral("/x.html")));
    EXPECT_FALSE(QFileInfo::exists(b->outputURL() + QStringLiteral("/a")));
    EXPECT_FALSE(files.contains(QStringLiteral("b.html")));
    for (const QString &f : files) {
        EXPECT_FALSE(f.contains(QLatin1String(".tmp")) || f.startsWith(QLatin1Char('.'))) << f.toStdString();
    }
}

TEST_F(BuildPass, AFifoInTheThemesAssetsIsNamedAsAnErrorAndNeverRead)
{
    const QString asset = themes() + QStringLiteral("/basic/asset");
    const QString fifo = asset + QStringLiteral("/live.css");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Anyone who opens the FIFO to read it waits for a writer: this one comes by and goes at once,
    // so a copy that reads it gets an empty file instead of waiting for ever.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done.load()) {
            const int handle = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
            if (handle >= 0) {
                ::close(handle);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    auto b = builder();
    const bool built = b->buildSiteWithType(1);
    done = true;
    writer.join();
    EXPECT_TRUE(built);
    EXPECT_EQ(b->fileErrors(), QStringList{fifo + QStringLiteral(": it is not a regular file")});
    const QStringList files = treeOf(b->outputURL());
    EXPECT_TRUE(files.contains(QStringLiteral("asset/style.css")));
    EXPECT_FALSE(files.contains(QStringLiteral("asset/live.css")));
}

TEST_F(BuildPass, ATemplateErrorStopsThePassWhereTheTableSays)
{
    const QStringList all = fullSite();
    ASSERT_FALSE(all.isEmpty());
    const struct {
        const char *file;
        bool result;
        QStringList written;
    } cases[] = {
        {"atom.xml", false, {}},
        {"post.html", false, kFeeds},
        {"archives.html", false, kFeeds + kPostsAndAll},
        {"sitemap.xml", true, kFeeds + kPostsAndAll + kArchives},
        // The about page has a template of its own.
        {"page.html", true, kFeeds + kPostsAndAll + kArchives + kSitemap + kListings + QStringList{QStringLiteral("about.html")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        breakTemplate(QLatin1String(c.file));
        auto b = builder();
        EXPECT_EQ(b->buildSiteWithType(1), c.result);
        ASSERT_FALSE(b->errorArray().isEmpty());
        EXPECT_EQ(b->firstErrorText(), QStringLiteral("\"bogus\" is not a valid marker"));
        QStringList pagesAndFeeds;
        for (const QString &f : treeOf(b->outputURL())) {
            if (!f.startsWith(QLatin1String("asset/")) && !f.startsWith(QLatin1String("media/"))) {
                pagesAndFeeds.append(f);
            }
        }
        QStringList expected = only(all, c.written);
        EXPECT_EQ(pagesAndFeeds, expected);
        // Restore the template for the next case.
        ASSERT_TRUE(QFile::remove(themes() + QStringLiteral("/basic/") + QLatin1String(c.file)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(VORN_TEST_DATA_DIR "/themes/basic/") + QLatin1String(c.file),
                                themes() + QStringLiteral("/basic/") + QLatin1String(c.file)));
    }
}

TEST_F(BuildPass, ClearingRemovesOnlyPagesFeedsAssetsAndMediaAndNeverFollowsLinks)
{
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString out = b->outputURL();
    const QString pic = out + QStringLiteral("/media/17000000001001/pic.png");
    VornTest::writeFile(out + QStringLiteral("/old.html"), QByteArray("stale"));
    VornTest::writeFile(out + QStringLiteral("/notes.txt"), QByteArray("mine"));
    VornTest::writeFile(out + QStringLiteral("/keep/page.html"), QByteArray("mine"));
    VornTest::writeFile(root() + QStringLiteral("/elsewhere/precious.css"), QByteArray("precious"));
    ASSERT_TRUE(SiteFiles::removeEntry(out + QStringLiteral("/asset"), nullptr));
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/elsewhere"), out + QStringLiteral("/asset")));
    VornTest::writeFile(docs() + QStringLiteral("/media/17000000001001/pic.png"), QByteArray("changed"));

    // A plain build rewrites pages and brings changed media but keeps foreign files...
    b = builder();
    ASSERT_TRUE(b->buildSiteWithType(0));
    EXPECT_EQ(read(out + QStringLiteral("/old.html")), QStringLiteral("stale"));
    EXPECT_EQ(VornTest::readFile(pic), QByteArray("changed"));
    // ...and brings the media of a post whose media folder is gone from the site.
    ASSERT_TRUE(SiteFiles::removeEntry(out + QStringLiteral("/media/17000000001001"), nullptr));
    b = builder();
    ASSERT_TRUE(b->buildSiteWithType(0));
    EXPECT_EQ(VornTest::readFile(pic), QByteArray("changed"));

    // A clear and rebuild removes the stale page and the link, not what the link leads to.
    VornTest::writeFile(docs() + QStringLiteral("/media/17000000001001/pic.png"), QByteArray("again"));
    b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/old.html")));
    EXPECT_EQ(read(out + QStringLiteral("/notes.txt")), QStringLiteral("mine"));
    EXPECT_EQ(read(out + QStringLiteral("/keep/page.html")), QStringLiteral("mine"));
    EXPECT_FALSE(QFileInfo(out + QStringLiteral("/asset")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(out + QStringLiteral("/asset/style.css")));
    EXPECT_EQ(read(root() + QStringLiteral("/elsewhere/precious.css")), QStringLiteral("precious"));
    EXPECT_EQ(VornTest::readFile(pic), QByteArray("again"));
}

// A picture edited under the same name, or added, reaches an already built site with the next
// plain build, whether a post, a page or a borrowing post holds it and however long ago the
// document changed; what did not change stays the site's copy.
TEST_F(BuildPass, APlainBuildBringsEveryPictureThatChangedInTheLibrary)
{
    const QString pic = QStringLiteral("media/17000000001001/pic.png");
    const QString kept = QStringLiteral("media/17000000001001/kept.png");
    const QString aboutPic = QStringLiteral("media/17000000002001/map.png");
    const QString borrowed = QStringLiteral("media/shared/logo.png");
    VornTest::writeFile(docs() + QLatin1Char('/') + kept, QByteArray("kept"));
    VornTest::writeFile(docs() + QLatin1Char('/') + aboutPic, QByteArray("map one"));
    VornTest::writeFile(docs() + QLatin1Char('/') + borrowed, QByteArray("logo one"));
    exec(QStringLiteral("UPDATE article SET otherMedia='%1' WHERE uuid=%2").arg(OtherMedia::encode({borrowed})).arg(kSecond));
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString out = b->outputURL();
    for (const QString &file : {pic, kept, aboutPic, borrowed}) {
        ASSERT_EQ(VornTest::readFile(out + QLatin1Char('/') + file), VornTest::readFile(docs() + QLatin1Char('/') + file))
            << file.toStdString();
    }
    // The documents changed long before the build that follows.
    exec(QStringLiteral("UPDATE cat SET siteLastBuildDate=%1 WHERE uuid=%2").arg(now().toSecsSinceEpoch()).arg(kBlog));
    const ino_t keptCopy = inodeOf(out + QLatin1Char('/') + kept);

    // Edited in place (one of them to the same size), and one added.
    QByteArray edited = VornTest::readFile(docs() + QLatin1Char('/') + pic);
    ASSERT_FALSE(edited.isEmpty());
    edited[0] = char(edited[0] ^ 0x55);
    const QString added = QStringLiteral("media/17000000001001/added.png");
    const std::map<QString, QByteArray> changes{
        {pic, edited}, {aboutPic, QByteArray("map two, redrawn")}, {borrowed, QByteArray("logo two")}, {added, QByteArray("new")}};
    for (const auto &[file, bytes] : changes) {
        ASSERT_TRUE(VornTest::writeFile(docs() + QLatin1Char('/') + file, bytes));
    }

    b = builder();
    ASSERT_TRUE(b->buildSiteWithType(0));
    EXPECT_TRUE(b->errorArray().isEmpty());
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
    for (const auto &[file, bytes] : changes) {
        EXPECT_EQ(VornTest::readFile(out + QLatin1Char('/') + file), bytes) << file.toStdString();
    }
    EXPECT_EQ(inodeOf(out + QLatin1Char('/') + kept), keptCopy) << "an unchanged picture is not copied again";
    EXPECT_EQ(read(out + QLatin1Char('/') + kept), QStringLiteral("kept"));

    // A media folder of the site that is a link to a folder elsewhere: nothing there is replaced.
    const QString elsewhere = root() + QStringLiteral("/elsewhere-media");
    ASSERT_TRUE(VornTest::writeFile(elsewhere + QStringLiteral("/map.png"), QByteArray("outside")));
    ASSERT_TRUE(SiteFiles::removeEntry(out + QStringLiteral("/media/17000000002001"), nullptr));
    ASSERT_TRUE(QFile::link(elsewhere, out + QStringLiteral("/media/17000000002001")));
    ASSERT_TRUE(VornTest::writeFile(docs() + QLatin1Char('/') + aboutPic, QByteArray("map three")));
    b = builder();
    b->buildSiteWithType(0);
    EXPECT_EQ(VornTest::readFile(elsewhere + QStringLiteral("/map.png")), QByteArray("outside"));
}

TEST_F(BuildPass, APlainBuildAfterAFailedOneBringsTheMediaThePassNeverReached)
{
    VornTest::writeFile(docs() + QStringLiteral("/media/17000000001002/map.png"), QByteArray("map"));
    breakTemplate(QStringLiteral("post.html"));
    auto b = builder();
    EXPECT_FALSE(b->buildSiteWithType(1));
    const QString map = b->outputURL() + QStringLiteral("/media/17000000001002/map.png");
    EXPECT_FALSE(QFileInfo::exists(map));

    // The failed build still recorded its date, after every post's last change.
    exec(QStringLiteral("UPDATE cat SET siteLastBuildDate=%1 WHERE uuid=%2").arg(now().toSecsSinceEpoch()).arg(kBlog));
    ASSERT_TRUE(QFile::remove(themes() + QStringLiteral("/basic/post.html")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VORN_TEST_DATA_DIR "/themes/basic/post.html"), themes() + QStringLiteral("/basic/post.html")));
    b = builder();
    EXPECT_TRUE(b->buildSiteWithType(0));
    EXPECT_TRUE(b->errorArray().isEmpty());
    EXPECT_EQ(VornTest::readFile(map), QByteArray("map"));
}

TEST_F(BuildPass, WithoutSiteAddressOrPostsOnlyTheirPartsAreWritten)
{
    exec(QStringLiteral("UPDATE cat SET siteURL='' WHERE uuid=%1").arg(kBlog));
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    QStringList files = treeOf(b->outputURL());
    EXPECT_TRUE(files.contains(QStringLiteral("all.html")));
    EXPECT_TRUE(files.contains(QStringLiteral("archives.html")));
    EXPECT_TRUE(only(files, kFeeds + kSitemap).isEmpty()) << files.join(QLatin1Char(' ')).toStdString();

    // A site of pages only: the pages, its assets and nothing else.
    exec(QStringLiteral("UPDATE cat SET siteURL='https://example.org' WHERE uuid=%1;"
                        "DELETE FROM cat_article WHERE aid IN (SELECT uuid FROM article WHERE type=0)")
             .arg(kBlog));
    b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    files.clear();
    for (const QString &f : treeOf(b->outputURL())) {
        if (!f.startsWith(QLatin1String("asset/"))) {
            files.append(f);
        }
    }
    EXPECT_EQ(files, (QStringList{QStringLiteral("about.html"), QStringLiteral("contact.html")}));
}

TEST_F(BuildPass, AFolderOutsideTheFolderForBuiltSitesIsNeverTouched)
{
    VornTest::writeFile(root() + QStringLiteral("/escape/index.html"), QByteArray("mine"));
    exec(QStringLiteral("UPDATE cat SET siteBuildPath='../escape' WHERE uuid=%1").arg(kBlog));
    auto b = builder();
    EXPECT_FALSE(b->buildSiteWithType(1));
    ASSERT_FALSE(b->firstErrorText().isEmpty());
    EXPECT_TRUE(b->firstErrorText().contains(QStringLiteral("../escape"))) << b->firstErrorText().toStdString();
    EXPECT_EQ(treeOf(root() + QStringLiteral("/escape")), QStringList{QStringLiteral("index.html")});
    EXPECT_FALSE(QFileInfo::exists(sites()));
}

TEST_F(BuildPass, AThemeThatIsNotAFolderOfTheThemesFolderLeavesTheSiteAsItWas)
{
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString out = b->outputURL();
    const std::map<QString, QByteArray> before = contentsOf(out);
    VornTest::writeFile(themes() + QStringLiteral("/a file"), QByteArray("not a theme"));

    // A theme renamed or deleted after it was chosen, and a file where a theme folder should be.
    for (const QString &theme : {QStringLiteral("Removed"), QStringLiteral("a file")}) {
        exec(QStringLiteral("UPDATE cat SET siteSkinName='%1' WHERE uuid=%2").arg(theme).arg(kBlog));
        for (const quint64 type : {quint64(0), quint64(1)}) {
            SCOPED_TRACE(testing::Message() << theme.toStdString() << ", build type " << type);
            b = builder();
            ASSERT_TRUE(b);
            EXPECT_FALSE(b->buildSiteWithType(type));
            EXPECT_TRUE(b->firstErrorText().contains(QStringLiteral("\"%1\"").arg(theme))) << b->firstErrorText().toStdString();
            EXPECT_TRUE(contentsOf(out) == before) << "the site's files changed";
            EXPECT_EQ(QDir(sites()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QDir(out).dirName()});
        }
    }
}

TEST_F(BuildPass, ALibraryWriteDuringAPassNeitherWaitsNorChangesTheSite)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    bool written = false;
    bool result = false;
    QString output;
    const KPLCatTreeItemPtr node = siteNode(kBlog);
    const KPLSiteBuildContext c = context();
    std::thread pass([&] {
        auto b = KPLSiteBuilder::initWithCategory(node, QUrl(), c);
        b->setAfterLibraryReadHook([&] {
            std::unique_lock lock(mutex);
            held = true;
            changed.notify_all();
            changed.wait_for(lock, std::chrono::seconds(20), [&] { return written; });
        });
        result = b->buildSiteWithType(1);
        output = b->outputURL();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return held; }));
    }
    // The main thread renames the site and moves a post out while the pass holds its reads.
    std::optional<KPLDBCat> site = manager->itemDBCatWithUUID(kBlog);
    ASSERT_TRUE(site);
    site->setSiteName(QStringLiteral("Renamed"));
    EXPECT_TRUE(manager->saveItemDBCat(*site));
    {
        SqlConnection db(lib() + QStringLiteral("/mainlib.db"));
        ASSERT_TRUE(db.open());
        EXPECT_TRUE(db.execBatch(QStringLiteral("DELETE FROM cat_article WHERE aid=%1").arg(kThird).toUtf8().constData()));
    }
    {
        std::lock_guard lock(mutex);
        written = true;
    }
    changed.notify_all();
    pass.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(read(output + QStringLiteral("/all.html")).contains(QStringLiteral("Example Site")));
    EXPECT_FALSE(read(output + QStringLiteral("/all.html")).contains(QStringLiteral("Renamed")));
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/third.html")));
}

TEST_F(BuildPass, APostOrPageWithoutItsFileIsLeftOutAndReported)
{
    ASSERT_TRUE(QFile::remove(docs() + QStringLiteral("/17000000001005.md")));
    ASSERT_TRUE(QFile::remove(docs() + QStringLiteral("/17000000002002.md")));
    auto b = builder();
    EXPECT_TRUE(b->buildSiteWithType(1));
    EXPECT_TRUE(b->errorArray().isEmpty()) << b->firstErrorText().toStdString();
    QStringList reported = b->fileErrors();
    reported.sort();
    ASSERT_EQ(reported.size(), 2) << reported.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reported[0].startsWith(docs() + QStringLiteral("/17000000001005.md: ")));
    EXPECT_TRUE(reported[1].startsWith(docs() + QStringLiteral("/17000000002002.md: ")));
    const QStringList files = treeOf(b->outputURL());
    EXPECT_FALSE(files.contains(QStringLiteral("17000000001005.html")));
    EXPECT_FALSE(files.contains(QStringLiteral("contact.html")));
    for (const QString &f : {QStringLiteral("all.html"), QStringLiteral("atom.xml"), QStringLiteral("archives.html"),
                             QStringLiteral("sitemap.xml"), QStringLiteral("Hostile.html")}) {
        EXPECT_TRUE(files.contains(f)) << f.toStdString();
        EXPECT_FALSE(read(b->outputURL() + QLatin1Char('/') + f).contains(QStringLiteral("17000000001005")))
            << f.toStdString();
    }
}

TEST_F(BuildPass, APostWhoseFileIsALinkOutOfTheLibraryIsLeftOutAndNothingOfItIsPublished)
{
    // A library on a shared folder holds a link in a post's place.
    const QString secret = root() + QStringLiteral("/secret.txt");
    ASSERT_TRUE(VornTest::writeFile(secret, "# Secret title\nThe secret text.\n"));
    const QString post = docs() + QStringLiteral("/17000000001005.md");
    ASSERT_TRUE(QFile::remove(post));
    ASSERT_TRUE(QFile::link(QStringLiteral("../../secret.txt"), post));
    for (const quint64 type : {quint64(1), quint64(0)}) {
        SCOPED_TRACE(type);
        auto b = builder();
        EXPECT_TRUE(b->buildSiteWithType(type));
        EXPECT_EQ(b->fileErrors(), QStringList{post + QStringLiteral(": it is a link to a file outside the library; "
                                                                     "it is left out of the site")});
        const QString out = b->outputURL();
        EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/17000000001005.html")));
        for (const auto &[path, bytes] : contentsOf(out)) {
            EXPECT_FALSE(bytes.contains("Secret") || bytes.contains("secret text") || bytes.contains("17000000001005"))
                << path.toStdString();
        }
    }
}

TEST_F(BuildPass, AnXmlFileThatIsNotWellFormedIsWrittenAndReported)
{
    // A theme's own templates keep working as they are; what they make is read back.
    VornTest::writeFile(themes() + QStringLiteral("/basic/atom.xml"), QByteArray("<feed>{{ siteName }} & more</feed>"));
    VornTest::writeFile(themes() + QStringLiteral("/basic/sitemap.xml"), QByteArray("<urlset><url>"));
    auto b = builder();
    EXPECT_TRUE(b->buildSiteWithType(1));
    EXPECT_TRUE(b->errorArray().isEmpty());
    const QStringList reported = b->fileErrors();
    ASSERT_EQ(reported.size(), 2) << reported.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(reported[0].startsWith(b->outputURL() + QStringLiteral("/atom.xml: the file is not well-formed XML (line 1")))
        << reported[0].toStdString();
    EXPECT_TRUE(reported[1].startsWith(b->outputURL() + QStringLiteral("/sitemap.xml: the file is not well-formed XML")))
        << reported[1].toStdString();
    EXPECT_EQ(read(b->outputURL() + QStringLiteral("/atom.xml")), QStringLiteral("<feed>Example Site & more</feed>"));
    EXPECT_TRUE(QFileInfo::exists(b->outputURL() + QStringLiteral("/index.html")));
    // The first thing the user is told is the file.
    EXPECT_TRUE(b->firstErrorText().contains(QStringLiteral("atom.xml"))) << b->firstErrorText().toStdString();

    // A theme without a sitemap template writes an empty one, and that is no error.
    VornTest::writeFile(themes() + QStringLiteral("/basic/atom.xml"), QByteArray("<feed/>"));
    ASSERT_TRUE(QFile::remove(themes() + QStringLiteral("/basic/sitemap.xml")));
    b = builder();
    EXPECT_TRUE(b->buildSiteWithType(1));
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
}

TEST_F(BuildPass, AnInterruptedPassLeavesTheSiteAsItWas)
{
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString out = b->outputURL();
    VornTest::writeFile(out + QStringLiteral("/notes.txt"), QByteArray("mine"));
    ASSERT_TRUE(QFile::link(QStringLiteral("notes.txt"), out + QStringLiteral("/notes-link")));
    const std::map<QString, QByteArray> before = contentsOf(out);
    // What the next build would change: a post's text, and its media.
    VornTest::writeFile(docs() + QStringLiteral("/17000000001002.md"), QByteArray("# Second, rewritten\nNew text.\n"));
    VornTest::writeFile(docs() + QStringLiteral("/media/17000000001001/pic.png"), QByteArray("new picture"));
    qint64 largest = 0;
    for (const auto &[path, bytes] : before) {
        if (path.endsWith(QLatin1String(".html"))) {
            largest = std::max<qint64>(largest, bytes.size());
        }
    }

    enum class Stop { CancelledAtTheFirstRender, KilledBeforeTheFirstPage, KilledHalfwayThroughAFile };
    for (const Stop stop : {Stop::CancelledAtTheFirstRender, Stop::KilledBeforeTheFirstPage, Stop::KilledHalfwayThroughAFile}) {
        for (const quint64 type : {quint64(0), quint64(1)}) {
            SCOPED_TRACE(testing::Message() << "stop " << int(stop) << ", build type " << type);
            b = builder();
            if (stop == Stop::CancelledAtTheFirstRender) {
                std::atomic<bool> cancel{false};
                b->setCancelFlag(&cancel);
                b->setAfterLibraryReadHook([&] { cancel = true; });
                EXPECT_FALSE(b->buildSiteWithType(type));
                ASSERT_EQ(b->errorArray().size(), 1);
                EXPECT_EQ(b->errorArray().first().code, TQTemplateEngineErrorCancelled);
            } else {
                const pid_t child = ::fork();
                ASSERT_GE(child, 0);
                if (child == 0) {
                    const rlimit noCore{0, 0};
                    ::setrlimit(RLIMIT_CORE, &noCore);
                    if (stop == Stop::KilledBeforeTheFirstPage) {
                        b->setAfterLibraryReadHook([] { ::raise(SIGKILL); });
                    } else {
                        // The system stops the process in the middle of writing the largest file.
                        const rlimit size{rlim_t(largest / 2), rlim_t(largest / 2)};
                        ::setrlimit(RLIMIT_FSIZE, &size);
                    }
                    b->buildSiteWithType(type);
                    ::_exit(0);
                }
                int status = 0;
                ASSERT_EQ(::waitpid(child, &status, 0), child);
                ASSERT_TRUE(WIFSIGNALED(status)) << "the build ran to its end";
            }
            EXPECT_EQ(contentsOf(out), before);
        }
    }

    // The next pass clears away what the killed ones left beside the site, and brings the changes.
    b = builder();
    ASSERT_TRUE(b->buildSiteWithType(0));
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QDir(sites()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QDir(out).dirName()});
    EXPECT_TRUE(read(out + QStringLiteral("/17000000001002.html")).contains(QStringLiteral("New text.")));
    EXPECT_EQ(read(out + QStringLiteral("/notes.txt")), QStringLiteral("mine"));
    EXPECT_TRUE(QFileInfo(out + QStringLiteral("/notes-link")).isSymLink());
}

TEST_F(BuildPass, ABuildOnAFullDiskLeavesTheSiteAsItWasAndFails)
{
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString out = b->outputURL();
    const std::map<QString, QByteArray> before = contentsOf(out);
    qint64 largest = 0;
    for (const auto &[path, bytes] : before) {
        largest = std::max<qint64>(largest, bytes.size());
    }
    // What the next build would change.
    VornTest::writeFile(docs() + QStringLiteral("/17000000001002.md"), QByteArray("# Second, rewritten\nNew text.\n"));

    // The disk is full from the start (every page would be empty), or fills half way through.
    for (const qint64 room : {qint64(0), largest / 2}) {
        for (const quint64 type : {quint64(0), quint64(1)}) {
            SCOPED_TRACE(testing::Message() << "room " << room << ", build type " << type);
            b = builder();
            bool result = true;
            {
                VornTest::FullDisk full(room);
                result = b->buildSiteWithType(type);
            }
            EXPECT_FALSE(result);
            EXPECT_TRUE(b->firstErrorText().startsWith(out + QStringLiteral(": the site was left as it was, because ")))
                << b->firstErrorText().toStdString();
            EXPECT_GT(b->fileErrors().size(), 1) << "the files that could not be written are named";
            EXPECT_EQ(contentsOf(out), before);
            EXPECT_EQ(QDir(sites()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QDir(out).dirName()});
        }
    }
    // With room again, the next build brings the change.
    b = builder();
    EXPECT_TRUE(b->buildSiteWithType(0));
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(read(out + QStringLiteral("/17000000001002.html")).contains(QStringLiteral("New text.")));
}

TEST_F(BuildPass, ABuildOnAFullDiskThroughASiteFolderThatIsALinkKeepsItsPagesAndFails)
{
    // The site's folder is a link to another folder of the built sites.
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString out = b->outputURL();
    const QString served = sites() + QStringLiteral("/served");
    ASSERT_TRUE(QDir().rename(out, served));
    ASSERT_TRUE(QFile::link(served, out));
    const std::map<QString, QByteArray> before = contentsOf(served);
    VornTest::writeFile(docs() + QStringLiteral("/17000000001002.md"), QByteArray("# Second, rewritten\nNew text.\n"));

    b = builder();
    bool result = true;
    {
        VornTest::FullDisk full(0);
        result = b->buildSiteWithType(0);
    }
    EXPECT_FALSE(result);
    EXPECT_TRUE(b->firstErrorText().startsWith(served + QStringLiteral(": the site was left as it was, because ")))
        << b->firstErrorText().toStdString();
    EXPECT_EQ(contentsOf(served), before);
    EXPECT_TRUE(QFileInfo(out).isSymLink());
}

TEST_F(BuildPass, TheSiteFolderAndTheUsersFoldersInItKeepTheirGroupAndPermissions)
{
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString out = b->outputURL();
    const QString own = out + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkdir(own));
    // Group-writable and set-group-id, as for a web server's group; another group where the
    // system lets this process choose one.
    const gid_t group = ::getgid() == 0 ? gid_t(65534) : ::getgid();
    struct Case {
        QString path;
        mode_t mode;
    };
    const Case cases[] = {{out, 02775}, {own, 02770}};
    for (const Case &c : cases) {
        ASSERT_EQ(::chown(QFile::encodeName(c.path).constData(), uid_t(-1), group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(c.path).constData(), c.mode), 0);
    }
    const mode_t mask = ::umask(022);
    for (const quint64 type : {quint64(0), quint64(1)}) {
        b = builder();
        EXPECT_TRUE(b->buildSiteWithType(type));
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << c.path.toStdString() << ", build type " << type);
            struct stat st;
            ASSERT_EQ(::stat(QFile::encodeName(c.path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, c.mode);
            EXPECT_EQ(st.st_gid, group);
        }
    }
    ::umask(mask);
}

TEST_F(BuildPass, AClearAndRebuildCopiesOnlyTheMediaThatChanged)
{
    VornTest::writeFile(docs() + QStringLiteral("/media/17000000001001/kept.png"), QByteArray("kept"));
    // File times move in clock ticks: the copy is written in a later one.
    QThread::msleep(20);
    auto b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    const QString media = b->outputURL() + QStringLiteral("/media/17000000001001/");
    const ino_t kept = inodeOf(media + QStringLiteral("kept.png"));
    const ino_t pic = inodeOf(media + QStringLiteral("pic.png"));
    ASSERT_NE(kept, ino_t(0));
    // Changed in place to the same size: only the time tells.
    QByteArray bytes = VornTest::readFile(docs() + QStringLiteral("/media/17000000001001/pic.png"));
    ASSERT_FALSE(bytes.isEmpty());
    bytes[0] = char(bytes[0] ^ 0x55);
    QThread::msleep(20);
    VornTest::writeFile(docs() + QStringLiteral("/media/17000000001001/pic.png"), bytes);

    b = builder();
    ASSERT_TRUE(b->buildSiteWithType(1));
    EXPECT_TRUE(b->fileErrors().isEmpty()) << b->fileErrors().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(inodeOf(media + QStringLiteral("kept.png")), kept);
    EXPECT_EQ(read(media + QStringLiteral("kept.png")), QStringLiteral("kept"));
    EXPECT_NE(inodeOf(media + QStringLiteral("pic.png")), pic);
    EXPECT_EQ(VornTest::readFile(media + QStringLiteral("pic.png")), bytes);
}
