// A theme that loops for ever or grows without end, and a build the user cancels: each ends the
// pass with a template error naming the theme file, instead of taking the program's time and memory.
#include "tests/site/SiteFixture.h"

#include <atomic>
#include <thread>

using namespace SiteTest;

namespace {

class BuildLimits : public SiteFixture
{
protected:
    void SetUp() override
    {
        SiteFixture::SetUp();
        VornTest::writeFile(docs() + QStringLiteral("/17000000001005.md"), QByteArray("# Fifth\nText.\n"));
    }
    void appendToTemplate(const QString &file, const QByteArray &text)
    {
        const QString path = themes() + QStringLiteral("/basic/") + file;
        ASSERT_TRUE(VornTest::writeFile(path, VornTest::readFile(path) + text));
    }
};

} // namespace

TEST(TemplateLimits, ALoopingOrGrowingTemplateStopsWithAnErrorAndGivesNothing)
{
    const struct {
        const char *text;
        qint64 steps;
        qint64 output;
        const char *error;
    } cases[] = {
        {"{% for 1 to 2000000000 %}{% /for %}", 10000, 0,
         "error 8 0 Fatal Error: The template “post.html” was stopped after 10000 steps: it loops too often"},
        {"{% for 1 to 2000000000 %}{{ big }}{% /for %}", 0, 1024 * 1024,
         "error 8 0 Fatal Error: The template “post.html” was stopped: its page grew past 2 MB"},
    };
    for (const auto &c : cases) {
        Engine e;
        e.engine.setLimits(c.steps, c.output);
        e.engine.setTemplateName(QStringLiteral("post.html"));
        const QVariantMap vars{{QStringLiteral("big"), QString(1000, QLatin1Char('x'))}};
        EXPECT_EQ(e.render(QString::fromUtf8(c.text), vars), QStringLiteral("<nothing>")) << c.text;
        EXPECT_EQ(e.recorder.errors, QStringList{QString::fromUtf8(c.error)}) << c.text;
        // The next run has the same limits and no name unless it is given one.
        e.recorder.errors.clear();
        EXPECT_EQ(e.render(QStringLiteral("{% for 1 to 3 %}a{% /for %}")), QStringLiteral("aaa"));
        EXPECT_TRUE(e.recorder.errors.isEmpty());
    }
}

TEST(TemplateLimits, ARaisedCancelFlagStopsTheRunAtTheNextMarker)
{
    // The flag goes up while the loop runs, from another thread.
    struct Canceller : Recorder {
        std::atomic<bool> *flag = nullptr;
        int started = 0;
        void templateEngineBlockStarted(TQTemplateEngine *, const TQTemplateBlockFrame &) override
        {
            if (++started == 100) {
                std::thread([this] { flag->store(true); }).join();
            }
        }
    };
    Engine e;
    Canceller canceller;
    std::atomic<bool> flag{false};
    canceller.flag = &flag;
    e.engine.setDelegate(&canceller);
    e.engine.setCancelFlag(&flag);
    EXPECT_EQ(e.render(QStringLiteral("{% for 1 to 2000000000 %}{% if true %}x{% /if %}{% /for %}")),
              QStringLiteral("<nothing>"));
    EXPECT_EQ(canceller.started, 100);
    ASSERT_EQ(canceller.errors.size(), 1);
    EXPECT_TRUE(canceller.errors.first().startsWith(QStringLiteral("error 9 0 "))) << canceller.errors.first().toStdString();
}

TEST_F(BuildLimits, ALoopingThemeEndsTheBuildWithAnErrorNamingItsFile)
{
    appendToTemplate(QStringLiteral("post.html"), "{% for 1 to 2000000000 %}{% /for %}");
    auto b = builder();
    b->engine()->setLimits(100000, 0);
    EXPECT_FALSE(b->buildSiteWithType(1));
    ASSERT_EQ(b->errorArray().size(), 1);
    EXPECT_EQ(b->errorArray().first().code, TQTemplateEngineErrorLimitReached);
    EXPECT_TRUE(b->firstErrorText().contains(QStringLiteral("“post.html”"))) << b->firstErrorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(b->outputURL() + QStringLiteral("/17000000001002.html")));
}

TEST_F(BuildLimits, ACancelledBuildStopsAtItsNextRender)
{
    auto b = builder();
    std::atomic<bool> cancel{true};
    b->setCancelFlag(&cancel);
    EXPECT_FALSE(b->buildSiteWithType(1));
    ASSERT_EQ(b->errorArray().size(), 1);
    EXPECT_EQ(b->errorArray().first().code, TQTemplateEngineErrorCancelled);
    EXPECT_TRUE(b->firstErrorText().contains(QStringLiteral("cancelled"))) << b->firstErrorText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(b->outputURL() + QStringLiteral("/atom.xml")));
}
