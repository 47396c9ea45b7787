// The document's extension tab: which site's fields, where the inputs sit, and what typing stores.
#include "tests/site/ui/SiteUiFixture.h"

#include "app/KPLDynamicControllListView.h"
#include "site/AppDelegateSiteExtension.h"
#include "site/KPLDocumentExtensionInfoViewController.h"
#include "site/KPLExtensionValueInput.h"
#include "site/KPLLibraryDocumentExtensionItemManager.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>

using namespace SiteTest;
using namespace SiteUiTest;

namespace {

// Each test gets a fresh controller whose view is requested before any document is set. The
// helpers write field definitions through the library's own manager and read values back from the
// stored article, so the checks cover what was saved and not only what the widgets show.
class DocumentExtensionInfo : public SiteUiFixture
{
protected:
    void SetUp() override
    {
        SiteUiFixture::SetUp();
        info = std::make_unique<KPLDocumentExtensionInfoViewController>();
        info->view();
    }
    // Gives the site its own document fields.
    void ownFields(qint64 site, const QByteArray &json)
    {
        // The parse result is dereferenced unchecked, so `json` has to be a valid definition. A
        // failed save ends only this helper; the test records the failure and runs on.
        auto fields = AppDelegateSiteExtension::documentExtensionItemManagerWithDBManager(*delegate.get(), owners().libraries->libraryModeDBManagerByURL(QUrl()), site);
        fields->items() = *KPLLibraryExtensionItem::itemsFromDefinitionJson(json);
        ASSERT_TRUE(fields->saveItems());
    }
    QStringList inputNames() const
    {
        QStringList out;
        for (const KPLExtensionValueInput *input : info->extensionControllInputs()) {
            out.append(input->variableName());
        }
        return out;
    }
    QJsonObject storedValues(qint64 doc)
    {
        // Text that doesn't parse to an object comes back as an empty object, so a failed store
        // shows up as a mismatch and not as a crash.
        return QJsonDocument::fromJson(manager->itemDBArticleWithUUID(doc)->postExtValue().toUtf8()).object();
    }

    std::unique_ptr<KPLDocumentExtensionInfoViewController> info;
};

} // namespace

TEST_F(DocumentExtensionInfo, ShowsTheSiteFieldsThenTheThemesAndLaysThemOut)
{
    ownFields(kBlog, R"([{"title":"Cover","variableName":"cover","inputFieldHeight":60},{"title":"Hidden","variableName":""}])");
    // Has to exist before the first setup call, since the counts below expect one notification for
    // each setup.
    Posted height(kKPLLibraryInfoPanelHeightDidChangedNotification);
    info->setupDataWithLibURL(QUrl::fromLocalFile(lib()), kFirst); // in News (Blog) and Elsewhere
    ASSERT_TRUE(info->topCat());
    EXPECT_EQ(info->topCat()->uuid(), kBlog);
    // The field with an empty variable name gets no input, and the theme's `mood` follows the
    // site's own `cover`.
    EXPECT_EQ(inputNames(), (QStringList{"cover", "mood"}));
    EXPECT_EQ(info->lableExtensionFor()->text(), QStringLiteral("Extension for Blog"));
    EXPECT_EQ(info->lbGroupTitle()->text(), QStringLiteral("Website Extension"));
    EXPECT_EQ(height.seen.size(), 1);

    const QRect cover = info->extensionControllDic().value(QStringLiteral("cover"))->geometry();
    EXPECT_EQ(cover, QRect(5, 32, 240, 60));
    auto *moodLabel = info->extensionControllView()->findChild<QLabel *>(QStringLiteral("label:mood"));
    ASSERT_TRUE(moodLabel);
    // 71 is the cover's height of 60 plus a gap of 11 before the next label.
    EXPECT_EQ(moodLabel->geometry().top() - cover.top(), 71);
    EXPECT_EQ(info->extensionControllDic().value(QStringLiteral("mood"))->toPlainText(), QStringLiteral("happy"));

    // A document of no site shows nothing and says so to the info pane.
    info->setupDataWithLibURL(QUrl::fromLocalFile(lib()), kOutside);
    EXPECT_FALSE(info->topCat());
    EXPECT_TRUE(info->extensionControllInputs().isEmpty());
    EXPECT_EQ(info->lableExtensionFor()->text(), QString());
    EXPECT_EQ(height.seen.size(), 2);
}

TEST_F(DocumentExtensionInfo, TwoFieldsOfLeastHeightNeed236)
{
    ownFields(kBlog, R"([{"title":"Cover","variableName":"cover","inputFieldHeight":5}])");
    info->setupDataWithLibURL(QUrl::fromLocalFile(lib()), kFourth);
    // The height is only meaningful for two inputs, here the site's `cover` and one more, so the
    // count is settled first.
    ASSERT_EQ(info->extensionControllInputs().size(), 2);
    EXPECT_EQ(info->viewContentHeight(), 236);
}

TEST_F(DocumentExtensionInfo, TypingStoresEveryInputAndKeepsOtherValues)
{
    info->setupDataWithLibURL(QUrl::fromLocalFile(lib()), kFirst);
    ownFields(kBlog, R"([{"title":"Cover","variableName":"cover"}])");
    // Setting the same document again picks up the field just defined; the lookup below needs its
    // input to exist.
    info->setupDataWithLibURL(QUrl::fromLocalFile(lib()), kFirst);
    info->extensionControllDic().value(QStringLiteral("cover"))->setPlainText(QStringLiteral("c.png"));
    // `title` has no input and survives, while `mood` is written back from its own untouched
    // input.
    EXPECT_EQ(storedValues(kFirst), (QJsonObject{{"mood", "happy"}, {"title", "ext"}, {"cover", "c.png"}}));

    // Stored text that is no object is replaced by the inputs' values.
    info->setupDataWithLibURL(QUrl::fromLocalFile(lib()), kThird);
    info->extensionControllDic().value(QStringLiteral("mood"))->setPlainText(QStringLiteral("calm"));
    // The untouched `cover` input is stored too, as an empty string.
    EXPECT_EQ(storedValues(kThird), (QJsonObject{{"mood", "calm"}, {"cover", ""}}));
}
