// vorn-dev site-ui, run as a user runs it, on the fixture library and themes.
#include "tests/site/SiteFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using namespace SiteTest;

namespace {

class SiteUiCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(makeFixtureLibrary(lib()));
        QString themes;
        for (const QString &line : QString::fromUtf8(run({QStringLiteral("paths")}).second).split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("applicationThemesDirectorySiteThemes="))) {
                themes = line.section(QLatin1Char('='), 1);
            }
        }
        ASSERT_FALSE(themes.isEmpty());
        ASSERT_TRUE(copyFolder(QStringLiteral(VORN_TEST_DATA_DIR) + QStringLiteral("/themes"), themes));
    }

    QString lib() const { return m_dir.filePath(QStringLiteral("lib")); }

    std::pair<int, QByteArray> run(const QStringList &args)
    {
        QProcess p;
        p.start(QStringLiteral(VORN_DEV_PATH), args);
        p.waitForFinished(60000);
        return {p.exitCode(), p.readAllStandardOutput()};
    }
    QJsonObject siteUi(const QStringList &args)
    {
        const auto [code, out] = run(QStringList{QStringLiteral("site-ui")} + args);
        EXPECT_EQ(code, 0) << out.toStdString();
        return QJsonDocument::fromJson(out).object();
    }

    QTemporaryDir m_dir;
};

QString blog()
{
    return QString::number(kBlog);
}

} // namespace

TEST_F(SiteUiCommand, PopoverStepsStoreAndReport)
{
    const QJsonObject out = siteUi({"popover", lib(), blog(), "pick", "puOrderType", "3", "build-start", "set", "tbName",
                                    "Journal", "close", "press", "buildSite", "press", "openAdvacedSettingsAction"});
    const QJsonObject controls = out.value("controls").toObject();
    EXPECT_EQ(controls.value("puOrderType").toObject().value("selected"), QJsonArray({"Title A to Z", 3}));
    EXPECT_FALSE(controls.value("btnBuildSite").toObject().value("enabled").toBool());
    const QJsonArray posted = out.value("posted").toArray();
    ASSERT_EQ(posted.size(), 2);
    EXPECT_EQ(posted[0].toObject().value("name").toString(), QStringLiteral("kKPLCatSortDidChangedNotification"));
    EXPECT_EQ(posted[1].toObject().value("name").toString(), QStringLiteral("kKPLLibraryCategoryItemDidChangedNotification"));
    EXPECT_EQ(out.value("tree").toArray(), QJsonArray({"buildSiteAction"}));
    EXPECT_EQ(out.value("openers").toArray().last(), QJsonArray({"setExtensionPaneCurrentCat", double(kBlog)}));
}

TEST_F(SiteUiCommand, PaneKeepsTheTypedScriptAndShowsItAgain)
{
    QJsonObject out = siteUi({"pane", lib(), "--cat", QString::number(kOtherSite), "menu-add", "About", "about.html", "", "0",
                              "script", "\necho hi", "wait", "900"});
    EXPECT_EQ(out.value("current").toDouble(), double(kOtherSite));
    EXPECT_EQ(out.value("menu").toArray().size(), 3);
    EXPECT_EQ(out.value("dialogs").toArray(), QJsonArray({QJsonObject{{"posted", 12}, {"focus", QJsonValue()}}}));
    EXPECT_TRUE(VornTest::readFile(lib() + QStringLiteral("/metadata/publish-sh-%1.data").arg(kOtherSite)).startsWith("VNKA"));

    out = siteUi({"pane", lib(), "site", QString::number(kOtherSite)});
    EXPECT_EQ(out.value("current").toDouble(), double(kOtherSite));
    EXPECT_EQ(out.value("script").toObject().value("text").toString(), QStringLiteral("#!/bin/sh\necho hi"));

    out = siteUi({"info", lib(), QString::number(kFirst), "value", "mood", "calm"});
    EXPECT_EQ(out.value("heading").toString(), QStringLiteral("Extension for Blog"));
    EXPECT_EQ(out.value("inputs").toArray().first().toObject().value("text").toString(), QStringLiteral("calm"));
}
