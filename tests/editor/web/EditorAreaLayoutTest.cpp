#include "tests/editor/EditorAreaTestSupport.h"

namespace {

using EditorAreaLayouts = AreaFixture;

} // namespace

TEST_F(EditorAreaLayouts, ATabsSavedLayoutStartsItsPaneWithoutChangingTheSetting)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setEditorAreaViewState(KPLEditorAreaViewStateEditorOnly);
    area->addNewOrReplaceExternalTabByPath(path("a.md"), false, true, KPLEditorAreaViewStatePreviewOnly);
    settle();
    area->addNewOrReplaceExternalTabByPath(path("b.md"), false, true);
    settle();
    area->addNewOrReplaceExternalTabByPath(path("c.md"), false, false, KPLEditorAreaViewStateEditorAndPreview);
    settle();

    const QList<KPLEditorTabItem *> &items = area->editorViewsArr();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0]->editorAreaState(), std::optional<qint64>(KPLEditorAreaViewStatePreviewOnly));
    EXPECT_EQ(items[1]->editorAreaState(), std::nullopt);
    ASSERT_TRUE(items[0]->VC() && items[1]->VC());
    EXPECT_EQ(items[0]->VC()->editorAreaViewState(), KPLEditorAreaViewStatePreviewOnly);
    EXPECT_EQ(items[1]->VC()->editorAreaViewState(), KPLEditorAreaViewStateEditorOnly);
    EXPECT_EQ(items[2]->VC(), nullptr) << "a tab gets its pane when first shown";
    EXPECT_EQ(prefs->editorAreaViewState(), KPLEditorAreaViewStateEditorOnly);

    pick(2);
    ASSERT_TRUE(items[2]->VC());
    EXPECT_EQ(items[2]->VC()->editorAreaViewState(), KPLEditorAreaViewStateEditorAndPreview);

    // Reusing the unconfirmed tab for another document starts its new pane in the request's layout.
    select(QStringLiteral("d.md"));
    area->addNewOrReplaceExternalTabByPath(path("e.md"), true, true, KPLEditorAreaViewStatePreviewOnly);
    settle();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[3]->title(), QStringLiteral("e.md"));
    ASSERT_TRUE(items[3]->VC());
    EXPECT_EQ(items[3]->VC()->editorAreaViewState(), KPLEditorAreaViewStatePreviewOnly);
    EXPECT_EQ(prefs->editorAreaViewState(), KPLEditorAreaViewStateEditorOnly);
}
