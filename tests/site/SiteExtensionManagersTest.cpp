// The run's extension-field managers: one per kind, library file and site, and where the
// application keeps them.
#include "tests/site/SiteFixture.h"

#include "app/LibraryRegistry.h"
#include "site/AppDelegateSiteExtension.h"
#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"
#include "site/SiteExtensionManagers.h"
#include "tests/kit/AppDelegateHolder.h"

using namespace SiteTest;

namespace {

class SiteExtensionManagersTest : public SiteFixture
{
};

TEST_F(SiteExtensionManagersTest, OneManagerPerKindLibraryFileAndSite)
{
    SiteExtensionManagers managers;
    const auto blog = managers.catExtensionItemManagerWithDBManager(manager, kBlog);
    ASSERT_TRUE(blog);
    EXPECT_EQ(blog->uuid(), kBlog);
    const struct {
        QString dbPath;
        qint64 site;
        bool same;
    } cases[] = {
        {lib() + "/mainlib.db", kBlog, true},
        {lib() + "/../lib/mainlib.db", kBlog, true},
        {lib() + "/mainlib.db", kOtherSite, false},
    };
    for (const auto &c : cases) {
        const auto other = std::make_shared<KPLDBManager>(c.dbPath);
        EXPECT_EQ(managers.catExtensionItemManagerWithDBManager(other, c.site) == blog, c.same)
            << c.dbPath.toStdString() << " " << c.site;
    }
    const auto fields = managers.documentExtensionItemManagerWithDBManager(manager, kBlog);
    ASSERT_TRUE(fields);
    EXPECT_EQ(managers.documentExtensionItemManagerWithDBManager(manager, kBlog), fields);
    EXPECT_FALSE(managers.catExtensionItemManagerWithDBManager(nullptr, kBlog));
    EXPECT_FALSE(managers.documentExtensionItemManagerWithDBManager(nullptr, kBlog));
}

TEST_F(SiteExtensionManagersTest, TheDelegatesManagersLiveInItsLibraryRegistry)
{
    const AppDelegateHolder app = AppDelegateHolder::made();
    AppDelegate &delegate = *app.get();
    EXPECT_FALSE(app.owners().libraries->siteExtensionManagers());
    const auto blog = AppDelegateSiteExtension::catExtensionItemManagerWithDBManager(delegate, manager, kBlog);
    SiteExtensionManagers *managers = app.owners().libraries->siteExtensionManagers();
    ASSERT_TRUE(managers);
    EXPECT_EQ(managers->catExtensionItemManagerWithDBManager(manager, kBlog), blog);

    // Managers handed in beforehand are the ones used.
    const AppDelegateHolder secondApp = AppDelegateHolder::made();
    AppDelegate &second = *secondApp.get();
    auto installed = std::make_shared<SiteExtensionManagers>();
    const auto made = installed->documentExtensionItemManagerWithDBManager(manager, kBlog);
    secondApp.owners().libraries->setSiteExtensionManagers(installed);
    EXPECT_EQ(AppDelegateSiteExtension::documentExtensionItemManagerWithDBManager(second, manager, kBlog), made);
}

} // namespace
