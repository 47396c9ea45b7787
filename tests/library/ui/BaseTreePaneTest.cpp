/*
 * Checks how the tree pane picks icons, tells category kinds and draggable kinds apart, builds row
 * titles and swaps the pictures of its switch button. The controller is called directly, with no
 * window shown and no library loaded. Where a test covers the look, it keeps an earlier result,
 * calls updateUIWithDarkMode and compares the two.
 */
#include "library/KPLBaseTreeViewController.h"

#include "librarydb/KPLBaseTreeItem.h"

#include <gtest/gtest.h>

TEST(BaseTreePane, IconsByKindAndLookAreMadeOnce)
{
    KPLBaseTreeViewController pane;
    // Kinds 1 and 17 have no icon, and a null image is how the pane says so.
    EXPECT_TRUE(pane.createIconByIconType(1).isNull());
    EXPECT_TRUE(pane.createIconByIconType(17).isNull());
    for (qint64 kind : {11, 12, 13, 14, 15, 16, 18, 19, 50, 99}) {
        EXPECT_FALSE(pane.createIconByIconType(kind).isNull()) << kind;
    }
    EXPECT_EQ(pane.createIconByIconType(16), pane.createIconByIconType(14));
    // Equal cache keys mean both calls hand out the same image data; comparing the images alone
    // would also pass for one drawn afresh with equal pixels.
    EXPECT_EQ(pane.createIconByIconType(12).cacheKey(), pane.createIconByIconType(12).cacheKey());
    EXPECT_EQ(pane.createIconByIconType(99).size(), QSize(17, 17));
    const QImage light = pane.createIconByIconType(15);
    pane.updateUIWithDarkMode(true);
    EXPECT_NE(pane.createIconByIconType(15), light);
}

TEST(BaseTreePane, KindsThatAreCategoriesAndThatMayBeDragged)
{
    struct Case {
        qint64 kind;
        bool dbCategory, dragDrop;
    };
    for (const Case &c : {Case{1, false, true}, Case{11, true, true}, Case{14, false, false}, Case{15, false, false},
                          Case{16, true, true}, Case{17, true, true}, Case{18, false, false}, Case{19, false, false},
                          Case{50, true, true}, Case{99, true, true}, Case{1000, true, true}}) {
        // Kind 1 is the case that keeps the two answers apart: it is no database category, yet it
        // may be dragged.
        EXPECT_EQ(KPLBaseTreeViewController::checkCatTypeIsDBCatItem(c.kind), c.dbCategory) << c.kind;
        EXPECT_EQ(KPLBaseTreeViewController::checkCatTypeIsDragDropAble(c.kind), c.dragDrop) << c.kind;
    }
}

TEST(BaseTreePane, RowTitlesOfGroupsAndCategories)
{
    KPLBaseTreeViewController pane;
    KPLBaseTreeItem group;
    group.setName("Library");
    group.setCatType(1);
    group.setItemCount(40);
    const KPLTreeRowTitle groupTitle = pane.getAttributeStringWithCatTreeItem(&group, true);
    // A group title drops the count of 40 even though it is asked for, so a single run is left,
    // with its text in capitals.
    ASSERT_EQ(groupTitle.runs.size(), 1);
    EXPECT_EQ(groupTitle.string(), "LIBRARY");
    EXPECT_TRUE(groupTitle.runs[0].font.bold());
    EXPECT_TRUE(groupTitle.runs[0].hasShadow);

    KPLBaseTreeItem notes;
    notes.setName("Notes");
    notes.setCatType(12);
    notes.setItemCount(12);
    const KPLTreeRowTitle title = pane.getAttributeStringWithCatTreeItem(&notes, true);
    EXPECT_EQ(title.string(), "Notes (12)");
    ASSERT_EQ(title.runs.size(), 2);
    EXPECT_EQ(title.runs[0].font.pixelSize(), 13);
    EXPECT_FALSE(title.runs[0].font.bold());
    EXPECT_EQ(title.runs[1].font.pixelSize(), 11);
    EXPECT_EQ(title.runs[1].color, QColor::fromRgbF(0.4f, 0.4f, 0.4f, 1.0f));
    EXPECT_EQ(pane.getAttributeStringWithCatTreeItem(&notes, false).string(), "Notes");

    pane.updateUIWithDarkMode(true);
    const KPLTreeRowTitle dark = pane.getAttributeStringWithCatTreeItem(&notes, true);
    // The title made before the switch keeps its own colours, so both looks can be compared here.
    EXPECT_GT(dark.runs[0].color.lightness(), title.runs[0].color.lightness());
}

TEST(BaseTreePane, SwitchButtonShowsATintedImageWhenPressed)
{
    KPLBaseTreeViewController pane;
    pane.updateUIWithDarkMode(false);
    ASSERT_FALSE(pane.switchImage().isNull());
    EXPECT_EQ(pane.switchImage().size(), QSize(17, 17));
    EXPECT_NE(pane.switchAlternateImage(), pane.switchImage());
    const QImage light = pane.switchImage();
    pane.updateUIWithDarkMode(true);
    EXPECT_NE(pane.switchImage(), light);
}
