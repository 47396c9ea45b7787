// A site build started as the category tree starts it, with the program's own delegate on the
// fixture library: the site's last build date moves only when the built site took the old one's
// place, so that what a thrown-away pass would have brought (a post's new picture) comes with the
// next build.
#include "tests/site/ui/SiteUiFixture.h"

#include "site/KPLSiteBuildRun.h"

#include <QEventLoop>

#include <future>
#include <optional>

using namespace SiteTest;

namespace {

class SiteBuildDate : public SiteUiTest::SiteUiFixture
{
protected:
    // Builds the blog through the run the tree uses, at the clock's `seconds`; `whileBuilding`
    // runs on the main thread right after the build was started.
    KPLSiteBuildRun::Outcome build(quint64 type, qint64 seconds, const KPLSiteBuildRun::Options &given = {},
                                   const std::function<void()> &whileBuilding = {})
    {
        KPLSiteBuildRun::Options options = given;
        options.clock = [seconds] { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); };
        std::optional<KPLSiteBuildRun::Outcome> outcome;
        QEventLoop loop;
        const bool started = KPLSiteBuildRun::buildSiteByType(
            *delegate.get(), siteNode(kBlog), QUrl(), type,
            [&](const KPLSiteBuildRun::Outcome &result) {
                outcome = result;
                loop.quit();
            },
            options);
        EXPECT_TRUE(started);
        if (whileBuilding) {
            whileBuilding();
        }
        if (started && !outcome) {
            loop.exec();
        }
        return outcome.value_or(KPLSiteBuildRun::Outcome());
    }

    qint64 lastBuildDate()
    {
        const auto record = owners().libraries->libraryModeMainDBManager()->itemDBCatWithUUID(kBlog);
        return record ? record->siteLastBuildDate() : -1;
    }
};

constexpr qint64 kFirstBuild = 1720000000;

TEST_F(SiteBuildDate, AFailedOrCancelledBuildKeepsTheDateAndTheNextBuildBringsThePicture)
{
    VornTest::writeFile(docs() + QStringLiteral("/17000000001005.md"), QByteArray("# Fifth\nText.\n"));
    KPLSiteBuildRun::Outcome done = build(1, kFirstBuild);
    ASSERT_EQ(done.result, std::optional<bool>(true)) << done.errorText.toStdString();
    ASSERT_EQ(lastBuildDate(), kFirstBuild);
    ASSERT_TRUE(QFileInfo::exists(done.output + QStringLiteral("/media/17000000001001/pic.png")));
    const QString pic = done.output + QStringLiteral("/media/17000000001001/new.png");

    // The post gets a new picture after that build.
    const std::shared_ptr<KPLDBManager> db = owners().libraries->libraryModeMainDBManager();
    std::optional<KPLDBArticle> post = db->itemDBArticleWithUUID(kFirst);
    ASSERT_TRUE(post);
    post->setDateModif(kFirstBuild + 100);
    ASSERT_TRUE(db->saveItemDBArticle(*post));
    VornTest::writeFile(docs() + QStringLiteral("/media/17000000001001/new.png"), QByteArray("new picture"));

    // A build on a full disk: the disk has room again once the pass has ended.
    {
        std::optional<VornTest::FullDisk> full;
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, kKPLTreeViewControllerBuildSiteEndNotification,
                                                        [&full](const Notification &) { full.reset(); });
        full.emplace(0);
        const KPLSiteBuildRun::Outcome failed = build(0, kFirstBuild + 200);
        full.reset();
        NotificationCenter::defaultCenter().removeObserver(&observer);
        EXPECT_EQ(failed.result, std::optional<bool>(false));
        EXPECT_FALSE(failed.siteReplaced);
        EXPECT_EQ(lastBuildDate(), kFirstBuild) << "a site left as it was is no build";
    }

    // A cancelled build: the pass waits after reading the library until the tree has cancelled it.
    {
        std::promise<void> cancelled;
        std::shared_future<void> waitForCancel = cancelled.get_future().share();
        KPLSiteBuildRun::Options options;
        options.afterLibraryRead = [waitForCancel] { waitForCancel.wait(); };
        const KPLSiteBuildRun::Outcome stopped = build(0, kFirstBuild + 300, options, [&] {
            EXPECT_TRUE(KPLSiteBuildRun::cancelBuild(kBlog));
            cancelled.set_value();
        });
        EXPECT_EQ(stopped.result, std::optional<bool>(false));
        EXPECT_EQ(lastBuildDate(), kFirstBuild) << "a cancelled build is no build";
    }
    EXPECT_FALSE(QFileInfo::exists(pic));

    // The next plain build brings the picture, and its date is stored.
    done = build(0, kFirstBuild + 400);
    EXPECT_EQ(done.result, std::optional<bool>(true)) << done.errorText.toStdString();
    EXPECT_TRUE(done.siteReplaced);
    EXPECT_EQ(VornTest::readFile(pic), QByteArray("new picture"));
    EXPECT_EQ(lastBuildDate(), kFirstBuild + 400);
}

} // namespace
