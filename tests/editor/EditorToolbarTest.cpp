#include "tests/editor/EditorAreaTestSupport.h"

#include "editor/KPLToolbarViewController.h"

#include <QAction>
#include <QMenu>

namespace {

// The items of a toolbar laid out in a bar `width` wide: hidden tags, and the x of 201 and 202.
struct Layout {
    QList<int> hidden;
    int outlineX = 0;
    int shareX = 0;
    int shown = 0;
};

Layout layoutAt(QWidget &bar, KPLToolbarViewController &toolbar, int width)
{
    bar.resize(width, 32);
    toolbar.setGeometry(0, 0, width, 32);
    toolbar.layoutButtons();
    Layout layout;
    for (QWidget *item : toolbar.items()) {
        const int tag = KPLToolbarViewController::tagOfItem(item);
        if (item->isHidden()) {
            layout.hidden << tag;
        } else {
            ++layout.shown;
        }
        if (tag == KPLToolbarItemTagOutline) {
            layout.outlineX = item->x();
        } else if (tag == KPLToolbarItemTagShare) {
            layout.shareX = item->x();
        }
    }
    return layout;
}

using EditorToolbar = AreaFixture;

} // namespace

TEST(EditorToolbarLayout, NarrowBarsHideDividersFirstThenButtonsInAFixedOrder)
{
    QWidget bar;
    auto *toolbar = new KPLToolbarViewController(&bar);
    struct Case {
        int width;
        QList<int> hidden;
    };
    const QList<Case> cases{
        {900, {}},
        {830, {}},
        {829, {175}},
        {728, {170, 171, 172, 173, 174, 175}},
        {727, {170, 171, 172, 173, 174, 175, 113}},
        {0, {170, 171, 172, 173, 174, 175, 101, 102, 103, 104, 105, 106, 107, 108, 113, 114, 115, 116, 117, 118, 119,
             120, 121, 122, 123}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        Layout layout = layoutAt(bar, *toolbar, c.width);
        QList<int> expected = c.hidden;
        std::sort(layout.hidden.begin(), layout.hidden.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(layout.hidden, expected);
        EXPECT_EQ(layout.shown, 30 - c.hidden.size());
        EXPECT_EQ(layout.shareX, c.width - 32);
        EXPECT_EQ(layout.outlineX, c.width - 62);
    }
    // Widening shows every item again; buttons stand at the top, dividers a pixel lower.
    const Layout wide = layoutAt(bar, *toolbar, 830);
    EXPECT_TRUE(wide.hidden.isEmpty());
    EXPECT_EQ(toolbar->buttonWithTag(101)->pos(), QPoint(4 + 3 * 30 + 17, 0));
    EXPECT_EQ(toolbar->items().at(3)->pos(), QPoint(4 + 3 * 30, 1));
}

TEST(EditorToolbarLayout, ImagesFollowTheTheme)
{
    struct Case {
        int tag;
        const char *light;
        const char *dark;
    };
    const QList<Case> cases{
        {2, "toolbarLight102", "toolbarDark102"},
        {103, "toolbarLight203", "toolbarDark203"},
        {123, "toolbarLight223", "toolbarDark223"},
        {172, "toolbarLightDivider", "toolbarDarkDivider"},
        {201, "toolbarLightInfo", "toolbarDarkInfo"},
        {202, "toolbarLightShare", "toolbarDarkShare"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLToolbarViewController::imageNameForTag(c.tag, false), QString::fromLatin1(c.light));
        EXPECT_EQ(KPLToolbarViewController::imageNameForTag(c.tag, true), QString::fromLatin1(c.dark));
    }

    // Every button has its artwork; pressed buttons keep the grey copy of the light image.
    KPLToolbarViewController toolbar;
    for (QWidget *item : toolbar.items()) {
        if (auto *button = qobject_cast<KPLToolbarButton *>(item)) {
            EXPECT_FALSE(button->image().isNull()) << button->tag();
        }
    }
    KPLToolbarButton *strong = toolbar.buttonWithTag(103);
    const QImage lightImage = strong->image();
    const QImage pressed = strong->alternateImage();
    toolbar.updateUIWithDarkMode(true);
    EXPECT_NE(strong->image(), lightImage);
    EXPECT_EQ(strong->alternateImage(), pressed);
}

TEST_F(EditorToolbar, ButtonsAndTheHeadingMenuFormatTheShownText)
{
    doubleClick({"a.md"});
    KPLMDTextView *view = area->editorVC()->textView();
    KPLToolbarViewController *toolbar = area->toolbarViewVC();
    // "text of a" is the third line; select "text".
    const int start = int(view->string().indexOf(QStringLiteral("text")));
    view->setSelectedRange(TextRange{start, 4});
    toolbar->buttonWithTag(KPLToolbarItemTagStrong)->click();
    EXPECT_TRUE(view->string().contains(QStringLiteral("**text** of a"))) << view->string().toStdString();

    struct Case {
        const char *item;
        const char *line;
    };
    const QList<Case> cases{
        {"Convert to H2", "## **text** of a"},
        {"Convert to H6", "###### **text** of a"},
        {"Convert to Paragraph", "**text** of a"},
        {"Convert to H1", "# **text** of a"},
    };
    QMenu *menu = toolbar->buttonWithTag(KPLToolbarItemTagHeadingMenu)->menu();
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        for (QAction *action : menu->actions()) {
            if (action->text() == QLatin1String(c.item)) {
                action->trigger();
            }
        }
        EXPECT_EQ(view->string().split(QLatin1Char('\n')).value(2), QString::fromUtf8(c.line));
    }
}
