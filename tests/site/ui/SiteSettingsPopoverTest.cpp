// The site settings popover: what it lists, what closing stores, what it posts and what its
// buttons ask of the tree, the preferences and the opener.
#include "tests/site/ui/SiteUiFixture.h"

#include "site/KPLSiteBuildRun.h"
#include "site/KPLCatEditSiteOnViewController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

using namespace SiteTest;
using namespace SiteUiTest;

namespace {

class SitePopover : public SiteUiFixture
{
protected:
    void SetUp() override
    {
        SiteUiFixture::SetUp();
        popover = std::make_unique<KPLCatEditSiteOnViewController>();
        popover->setWinCtl(&window);
        node = siteNode(kBlog);
        ASSERT_TRUE(node);
        popover->setCatData(node);
        popover->view();
    }

    template <class T>
    T *control(const char *name)
    {
        T *w = popover->view()->findChild<T *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QStringList items(const char *name)
    {
        QStringList out;
        auto *box = control<QComboBox>(name);
        for (int i = 0; i < box->count(); ++i) {
            out.append(box->itemText(i) + (box->itemData(i).isValid() ? QStringLiteral("=") + box->itemData(i).toString() : QString()));
        }
        return out;
    }

    KPLCatTreeItemPtr node;
    std::unique_ptr<KPLCatEditSiteOnViewController> popover;
};

} // namespace

TEST_F(SitePopover, ListsThemeFoldersOrdersAndDateFormats)
{
    ASSERT_TRUE(QDir().mkpath(siteThemes() + QStringLiteral("/.hidden")));
    ASSERT_TRUE(VornTest::writeFile(siteThemes() + QStringLiteral("/notes.txt"), "x"));
    popover->reloadSkinList();
    EXPECT_EQ(items("puSkinList"), (QStringList{QStringLiteral("basic"), QStringLiteral("broken")}));
    EXPECT_EQ(control<QComboBox>("puSkinList")->currentText(), QStringLiteral("basic"));

    QStringList tags;
    for (const QString &item : items("puOrderType")) {
        tags.append(item.section(QLatin1Char('='), 1));
    }
    EXPECT_EQ(tags, (QStringList{"0", "1", "2", "4", "3", "5", "6"}));
    EXPECT_EQ(items("puDateformat"), (QStringList{"2014/10/24", "2014/10/24 10:24 AM", "10/24/2014", "10/24/2014 10:24 AM",
                                                 "10/24", "10/24 10:24 AM"}));
}

TEST_F(SitePopover, ClosingStoresEveryColumnAndEmptiedNumbersAsTheyRead)
{
    control<QLineEdit>("tbSitePageSize")->setText(QString());
    control<QLineEdit>("tbSiteListTextNum")->setText(QStringLiteral("120"));
    popover->closePopover();
    EXPECT_EQ(row(kBlog).siteListTextNum(), 120);

    control<QLineEdit>("tbSiteListTextNum")->setText(QString());
    control<QLineEdit>("tbSiteName")->setText(QString());
    control<QLineEdit>("tbSiteURL")->setText(QStringLiteral("https://new.example"));
    control<QComboBox>("puDateformat")->setCurrentIndex(2);
    control<QCheckBox>("checkboxIsEnableMathJax")->setChecked(true);
    popover->closePopover();
    const KPLDBCat stored = row(kBlog);
    EXPECT_EQ(stored.sitePageSize(), 0);      // all posts on one page
    EXPECT_EQ(stored.siteListTextNum(), 120); // an emptied length keeps the one stored
    EXPECT_EQ(stored.siteName(), QString());
    EXPECT_EQ(stored.siteURL(), QStringLiteral("https://new.example"));
    EXPECT_EQ(stored.siteDateFormat(), QStringLiteral("M/d/yyyy"));
    EXPECT_TRUE(stored.isEnableLaTeX());
    EXPECT_FALSE(stored.isEnableChart());
    EXPECT_EQ(stored.siteSkinName(), QStringLiteral("basic"));
}

TEST_F(SitePopover, RenamePostsOnceOnCloseAndSortChangePostsAtOnce)
{
    Posted renamed(kKPLLibraryCategoryItemDidChangedNotification);
    Posted sorted(kKPLCatSortDidChangedNotification);
    popover->closePopover();
    EXPECT_TRUE(renamed.seen.isEmpty());

    auto *order = control<QComboBox>("puOrderType");
    order->setCurrentIndex(order->findData(QVariant::fromValue(quint64(3))));
    Q_EMIT order->activated(order->currentIndex());
    EXPECT_EQ(row(kBlog).sortType(), 3u);
    ASSERT_EQ(sorted.seen.size(), 1);
    EXPECT_EQ(sorted.seen[0].userInfo.value(QStringLiteral("sortType")).toULongLong(), 3u);
    EXPECT_EQ(sorted.seen[0].userInfo.value(QStringLiteral("uuid")).toLongLong(), kBlog);

    control<QLineEdit>("tbName")->setText(QStringLiteral("Journal"));
    popover->closePopover();
    ASSERT_EQ(renamed.seen.size(), 1);
    EXPECT_EQ(renamed.seen[0].userInfo.value(QStringLiteral("uuid")).toLongLong(), kBlog);
    EXPECT_EQ(node->name(), QStringLiteral("Journal"));
    EXPECT_EQ(row(kBlog).name(), QStringLiteral("Journal"));
}

TEST_F(SitePopover, BuildButtonsFollowBuildsOfAnySite)
{
    auto buttons = [&] {
        QString states;
        for (const char *name : {"btnBuildSite", "btnClearAndRebuildSite", "btnPreviewSite"}) {
            states += control<QPushButton>(name)->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        }
        return states;
    };
    EXPECT_EQ(buttons(), QStringLiteral("111"));
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerBuildSiteWillStartNotification);
    EXPECT_EQ(buttons(), QStringLiteral("000"));
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerBuildSiteEndNotification);
    EXPECT_EQ(buttons(), QStringLiteral("111"));

    // Opened while its site builds, the popover starts with them off but Build, which cancels.
    owners().libraries->setSiteIsBuilding(true, kBlog);
    popover->setupData();
    EXPECT_EQ(buttons(), QStringLiteral("100"));
    EXPECT_EQ(control<QPushButton>("btnBuildSite")->text(), QStringLiteral("Cancel Build"));
    owners().libraries->setSiteIsBuilding(false, kBlog);
    NotificationCenter::defaultCenter().post(kKPLTreeViewControllerBuildSiteEndNotification);
    EXPECT_EQ(buttons(), QStringLiteral("111"));
    EXPECT_NE(control<QPushButton>("btnBuildSite")->text(), QStringLiteral("Cancel Build"));
}

TEST_F(SitePopover, ButtonsSaveFirstAndAskTheTreePreferencesAndOpener)
{
    control<QLineEdit>("tbSiteDes")->setText(QStringLiteral("typed"));
    QString desWhenBuilt;
    struct SavingTree : Tree {
        std::function<void()> onBuild;
        using Tree::Tree;
        void buildSiteAction(QObject *s) override
        {
            onBuild();
            Tree::buildSiteAction(s);
        }
    } savingTree(&calls);
    savingTree.onBuild = [&] { desWhenBuilt = row(kBlog).siteDes(); };
    window.tree = &savingTree;

    popover->buildSite();
    EXPECT_EQ(desWhenBuilt, QStringLiteral("typed"));
    popover->previewSite();
    popover->showBuildPathInFinder();
    popover->openAdvacedSettingsAction();
    popover->changeBuildPath();
    popover->editSkinList();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("tree buildSiteAction"), QStringLiteral("tree previewSiteAction"),
                                  QStringLiteral("tree openBuildPathInFinderAction"), QStringLiteral("prefs show"),
                                  QStringLiteral("prefs pane 4"), QStringLiteral("prefs site %1").arg(kBlog),
                                  QStringLiteral("prefs show"), QStringLiteral("prefs pane 3"),
                                  QStringLiteral("open ") + QUrl::fromLocalFile(siteThemes()).toString()}));
}

TEST_F(SitePopover, SetToLibraryCategoryChangesOnlyTheKind)
{
    Posted off(KPLCatEditSiteChangeCatTypeOffNotification);
    const KPLDBCat before = row(kBlog);
    popover->setToLibCategory();
    const KPLDBCat after = row(kBlog);
    EXPECT_EQ(after.catType(), 12);
    EXPECT_EQ(node->catType(), 12);
    EXPECT_EQ(off.seen.size(), 1);
    EXPECT_EQ(after.siteSkinName(), before.siteSkinName());
    EXPECT_EQ(after.siteURL(), before.siteURL());
    EXPECT_EQ(after.siteExtValue(), before.siteExtValue());
    EXPECT_EQ(after.sitePageSize(), before.sitePageSize());
}

TEST_F(SitePopover, FailedSaveIsReportedOnceAndKeepsTheTyping)
{
    Posted renamed(kKPLLibraryCategoryItemDidChangedNotification);
    const QString db = lib() + QStringLiteral("/mainlib.db");
    QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::setPermissions(lib(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    control<QLineEdit>("tbName")->setText(QStringLiteral("Journal"));
    asUnprivilegedUser([&] {
        popover->closePopover();
        popover->closePopover();
    });
    QFile::setPermissions(lib(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(db, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | "))[0].startsWith(QStringLiteral("Error: | "))) << alerts->texts(QStringLiteral(" | "))[0].toStdString();
    EXPECT_TRUE(renamed.seen.isEmpty()); // nothing changed, nothing announced
    EXPECT_EQ(control<QLineEdit>("tbName")->text(), QStringLiteral("Journal"));

    popover->closePopover(); // the library is writable again
    EXPECT_EQ(row(kBlog).name(), QStringLiteral("Journal"));
    EXPECT_EQ(renamed.seen.size(), 1);
    EXPECT_EQ(alerts->count(), 1);
}

// "&" in the popover's texts shows as itself, never as the mark of a shortcut letter.
TEST_F(SitePopover, AmpersandsInButtonAndCheckBoxTextsStayVisible)
{
    EXPECT_EQ(control<QPushButton>("btnClearAndRebuildSite")->text(), QStringLiteral("Clear && Rebuild"));
    EXPECT_EQ(control<QCheckBox>("checkboxIsEnableSeqAndFlowChart")->text(), QStringLiteral("Sequence && Flow Charts"));
    EXPECT_EQ(control<QPushButton>("tranAdvSetting")->text(), QStringLiteral("Menu, Extension Fields && Publish Script..."));
}
