// The publish script tab: defaults, the delayed save, switching sites with a save pending, and a
// save that fails.
#include "tests/site/ui/SiteUiFixture.h"

#include "platform/Archive.h"
#include "site/KPLAdvancedPreferencesViewController.h"
#include "site/KPLPublishScriptFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>

using namespace SiteTest;
using namespace SiteUiTest;

namespace {

class PublishScript : public SiteUiFixture
{
protected:
    void SetUp() override
    {
        SiteUiFixture::SetUp();
        fetchTree();
        pane = std::make_unique<KPLAdvancedPreferencesViewController>();
        pane->view();
        pane->setCurrentCat(siteNode(kBlog));
    }
    void TearDown() override
    {
        pane.reset();
        SiteUiFixture::TearDown();
    }
    QString file(qint64 uuid) const { return lib() + QStringLiteral("/metadata/publish-sh-%1.data").arg(uuid); }
    QVariantMap stored(qint64 uuid) const { return KPLPublishScriptFile::read(file(uuid)).value_or(QVariantMap()); }
    void type(const QString &text) { pane->textViewShellScript()->insertPlainText(text); }
    bool saved() { return waitUntil([&] { return !pane->isScriptSavePending(); }); }

    std::unique_ptr<KPLAdvancedPreferencesViewController> pane;
};

} // namespace

TEST_F(PublishScript, ShowsDefaultsAndWritesNothingUntilAChange)
{
    EXPECT_EQ(pane->textViewShellScript()->toPlainText(), QStringLiteral("#!/bin/sh"));
    EXPECT_EQ(pane->puRunShellScriptBefareAction()->currentData().toInt(), 1);
    EXPECT_TRUE(pane->checkboxShowRunShellScriptLog()->isChecked());
    // The box says what it does: the command opens the site's address after the script.
    EXPECT_EQ(pane->checkboxShowRunShellScriptLog()->text(), QStringLiteral("Open the Site URL when the script has run"));
    pane->shellScriptLoadSample();
    EXPECT_EQ(pane->textViewShellScript()->toPlainText(), KPLAdvancedPreferencesViewController::sampleScript());
    EXPECT_FALSE(pane->isScriptSavePending());
    EXPECT_FALSE(QFile::exists(file(kBlog)));

    type(QStringLiteral("echo done\n"));
    EXPECT_TRUE(pane->isScriptSavePending());
    EXPECT_FALSE(QFile::exists(file(kBlog))); // not before 0.7 s
    ASSERT_TRUE(saved());
    EXPECT_TRUE(VornTest::readFile(file(kBlog)).startsWith("VNKA"));
    EXPECT_EQ(stored(kBlog), (QVariantMap{{"sh", KPLAdvancedPreferencesViewController::sampleScript() + "echo done\n"},
                                          {"beforeAction", 1},
                                          {"isShow", true}}));
}

TEST_F(PublishScript, StoredSettingsShowAgainAndOddValuesFallBack)
{
    const struct {
        QVariantMap data;
        QString text;
        int before;
        bool log;
    } cases[] = {
        {{{"sh", "make"}, {"beforeAction", 3}, {"isShow", false}}, "make", 3, false},
        {{{"sh", ""}, {"beforeAction", 5}, {"isShow", true}}, "#!/bin/sh", 1, true},
        {{{"sh", "x"}, {"beforeAction", 2}}, "x", 2, false},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(KPLPublishScriptFile::write(file(kBlog), c.data));
        pane->shellScriptLoadData();
        EXPECT_EQ(pane->textViewShellScript()->toPlainText(), c.text);
        EXPECT_EQ(pane->puRunShellScriptBefareAction()->currentData().toInt(), c.before);
        EXPECT_EQ(pane->checkboxShowRunShellScriptLog()->isChecked(), c.log);
        EXPECT_FALSE(pane->isScriptSavePending());
    }
    // A file that is not ours reads as none.
    ASSERT_TRUE(VornTest::writeFile(file(kBlog), "garbage"));
    pane->shellScriptLoadData();
    EXPECT_EQ(pane->textViewShellScript()->toPlainText(), QStringLiteral("#!/bin/sh"));
}

TEST_F(PublishScript, ChangeForAnotherSiteKeepsBothTexts)
{
    pane->shellScriptSetTextViewString(QStringLiteral("blog"));
    type(QStringLiteral("!"));
    pane->setCurrentCat(siteNode(kOtherSite));
    EXPECT_EQ(pane->textViewShellScript()->toPlainText(), QStringLiteral("#!/bin/sh"));
    type(QStringLiteral("\nother"));
    // The first site's save was written when the second site's change came.
    EXPECT_EQ(stored(kBlog).value("sh").toString(), QStringLiteral("blog!"));
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored(kOtherSite).value("sh").toString(), QStringLiteral("#!/bin/sh\nother"));

    pane->setCurrentCat(siteNode(kBlog));
    EXPECT_EQ(pane->textViewShellScript()->toPlainText(), QStringLiteral("blog!"));
}

TEST_F(PublishScript, FailedWriteAlertsOnceAndKeepsTheText)
{
    const QString metadata = lib() + QStringLiteral("/metadata");
    ASSERT_TRUE(QDir().mkpath(metadata));
    QFile::setPermissions(metadata, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    asUnprivilegedUser([&] {
        type(QStringLiteral("\necho 1"));
        pane->saveTheShellScriptDataFire();
        type(QStringLiteral("\necho 2"));
        pane->saveTheShellScriptDataFire();
    });
    QFile::setPermissions(metadata, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | "))[0].startsWith(QStringLiteral("Error: | "))) << alerts->texts(QStringLiteral(" | "))[0].toStdString();
    EXPECT_EQ(pane->textViewShellScript()->toPlainText(), QStringLiteral("#!/bin/sh\necho 1\necho 2"));
    EXPECT_FALSE(QFile::exists(file(kBlog)));

    pane->checkboxShowRunShellScriptLog()->setChecked(false);
    ASSERT_TRUE(saved());
    EXPECT_EQ(stored(kBlog), (QVariantMap{{"sh", "#!/bin/sh\necho 1\necho 2"}, {"beforeAction", 1}, {"isShow", false}}));
}
