// vorn-dev ui library's search, tags menu, note link and preview, and ui quick, on a small library.
#include "tests/library/cli/LibraryCommandFixture.h"

#include <QUrl>

namespace {

class SearchPanelCommand : public LibraryWindowCommand
{
protected:
    void SetUp() override
    {
        LibraryWindowCommand::SetUp();
        // "One" and "Two" mention the plan.
        ASSERT_TRUE(VornTest::writeFile(dir + "/docs/" + one + ".md", "# One\nthe plan\n"));
        ASSERT_TRUE(VornTest::writeFile(dir + "/docs/" + two + ".md", "# Two\nanother plan\n"));
    }

    QStringList quick(const QStringList &args)
    {
        const Result r = run(QStringList{"ui", "quick"} + args);
        EXPECT_EQ(r.code, 0) << r.err.toStdString();
        return lines(r.out);
    }

    static QStringList listIds(const QStringList &shown)
    {
        QStringList ids;
        for (const QString &line : shown.filter(QRegularExpression("^list\t"))) {
            ids << line.section('\t', 1, 1);
        }
        return ids;
    }
};

TEST_F(SearchPanelCommand, SearchListsMatchesUnderTheHeaderAndSendsOneRequestPerPause)
{
    const QStringList shown = window({"--search", "plan"}, "search.png");
    EXPECT_TRUE(shown.contains("header Search Finish, Found: 2 ")) << shown.join('\n').toStdString();
    QStringList ids = listIds(shown);
    ids.sort();
    QStringList expected{one, two};
    expected.sort();
    EXPECT_EQ(ids, expected);
    EXPECT_TRUE(shown.contains("requests 1"));
    EXPECT_TRUE(shown.contains("highlight plan"));
    EXPECT_TRUE(shown.contains("focus search"));

    const QStringList slow = window({"--search", "plan", "--gap-ms", "600"}, "slow.png");
    EXPECT_TRUE(slow.contains("requests 4")) << slow.join('\n').toStdString();
}

TEST_F(SearchPanelCommand, ClearingReturnsToTheCategoryAndMovingIntoTheListKeepsTheResults)
{
    const QStringList cleared = window({"--select", subA, "--search", "plan", "--clear"}, "clear.png");
    EXPECT_TRUE(cleared.contains("header -"));
    EXPECT_TRUE(cleared.contains("highlight"));
    EXPECT_EQ(listIds(cleared), listIds(window({"--select", subA}, "plain.png")));

    const QStringList focused = window({"--search", "plan", "--focus-list"}, "focus.png");
    EXPECT_TRUE(focused.contains("header Search Finish, Found: 2 ")) << focused.join('\n').toStdString();
    EXPECT_TRUE(focused.contains("focus list"));
}

TEST_F(SearchPanelCommand, TagsMenuListsLibraryAndListTagsAndChoosingOneListsItsDocuments)
{
    const QStringList inbox = window({"--tags-menu"}, "menu.png");
    const QStringList menu = inbox.filter(QRegularExpression("^menu "));
    ASSERT_EQ(menu.size(), 2) << menu.join('\n').toStdString();
    EXPECT_EQ(menu[0], "menu title All Tags:");
    EXPECT_TRUE(menu[1].startsWith("menu item ") && menu[1].endsWith(" red (2)")) << menu[1].toStdString();
    const QString red = menu[1].section(' ', 2, 2);

    const QStringList uncategorized = window({"--select", "19", "--tags-menu", "--choose-tag-in", red}, "tag.png");
    EXPECT_TRUE(uncategorized.contains("menu -"));
    EXPECT_TRUE(uncategorized.contains("menu title Uncategorized Tags:"));
    EXPECT_TRUE(uncategorized.contains("menu item " + red + " red (1)"));
    EXPECT_EQ(listIds(uncategorized), QStringList{loose});
    EXPECT_TRUE(uncategorized.contains("focus list"));

    QStringList all = listIds(window({"--select", "19", "--choose-tag", red}, "all.png"));
    all.sort();
    QStringList expected{three, loose};
    expected.sort();
    EXPECT_EQ(all, expected);
}

TEST_F(SearchPanelCommand, NoteLinkCopiesTheCurrentDocumentsLinkAndNothingWithoutOne)
{
    const QStringList shown = window({"--note-link"}, "link.png");
    EXPECT_TRUE(shown.contains("enabled 1"));
    EXPECT_TRUE(shown.contains("clipboard \"[Loose](vornlib://" + loose + ")\"")) << shown.join('\n').toStdString();

    const QString empty = home.path() + "/empty";
    ASSERT_EQ(run({"lib", "create", empty}).code, 0);
    const Result r = run({"ui", "library", empty, "--note-link", "--shot", home.path() + "/empty.png"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(lines(r.out).contains("enabled 0"));
    EXPECT_TRUE(lines(r.out).contains("clipboard unchanged"));
}

TEST_F(SearchPanelCommand, PreviewShowsTheGivenFilesWithTheFirstCurrent)
{
    const QString a = dir + "/docs/" + one + ".md";
    const QString b = dir + "/docs/" + two + ".md";
    EXPECT_TRUE(window({"--quick-look", a, b}, "ql.png").contains("quicklook " + a + "\t2"));
}

TEST_F(SearchPanelCommand, QuickPanelListsOpenAndRecentDocumentsAndOpensWithReturn)
{
    ASSERT_EQ(run({"recent", "add", three}).code, 0);
    const QStringList shown = quick({"--lib", dir, "--tab", loose, "--tab", one, "--key", "Down", "--key", "Down",
                                     "--key", "Down", "--key", "Return"});
    EXPECT_EQ(shown.value(0), "placeholder Search Library");
    const QStringList rows = shown.filter(QRegularExpression("^(header|row)"));
    ASSERT_EQ(rows.size(), 5) << shown.join('\n').toStdString();
    EXPECT_EQ(rows[0], "header Opened Documents");
    EXPECT_TRUE(rows[1].startsWith("row* " + loose + "\tLoose")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("row " + one + "\tOne"));
    EXPECT_EQ(rows[3], "header Recent Documents");
    EXPECT_TRUE(rows[4].startsWith("row " + three + "\tThree"));
    // Down from the last row went round to the first document row, which Return opened.
    EXPECT_TRUE(shown.contains("opened " + QUrl::fromLocalFile(dir + "/docs/" + loose + ".md").toString()));
    EXPECT_TRUE(shown.contains("closed"));
    EXPECT_TRUE(shown.contains("requests 0"));
}

TEST_F(SearchPanelCommand, QuickPanelSearchesAfterTheWindowSearchedTheSameText)
{
    const QStringList shown = quick({"--lib", dir, "--tab", loose, "--window-search", "plan", "--type", "plan"});
    EXPECT_TRUE(shown.contains("header Search Finish, Found: 2 ")) << shown.join('\n').toStdString();
    EXPECT_EQ(shown.filter(QRegularExpression("^row")).size(), 2);
    EXPECT_TRUE(shown.contains("requests 1"));
    EXPECT_FALSE(shown.filter(QRegularExpression("^ms \\d+$")).isEmpty());
}

TEST_F(SearchPanelCommand, QuickPanelInExternalModeSearchesOnlyTheChosenFolder)
{
    const QString x = home.path() + "/X", y = home.path() + "/Y";
    ASSERT_TRUE(VornTest::writeFile(x + "/a.md", "a plan in X\n"));
    ASSERT_TRUE(VornTest::writeFile(y + "/b.md", "a plan in Y\n"));
    ASSERT_EQ(run({"ext", "folders", "add", x}).code, 0);
    ASSERT_EQ(run({"ext", "folders", "add", y}).code, 0);
    ASSERT_EQ(run({"ext", "recent", "add", y + "/b.md"}).code, 0);

    const QStringList start = quick({"--ext", "--folder", x});
    EXPECT_EQ(start.value(0), "placeholder Search Folder: X");
    // The start list covers every folder.
    EXPECT_FALSE(start.filter(QRegularExpression("^row\\*? " + QRegularExpression::escape(y + "/b.md") + "\t")).isEmpty())
        << start.join('\n').toStdString();

    const QStringList found = quick({"--ext", "--folder", x, "--type", "plan"});
    const QStringList rows = found.filter(QRegularExpression("^row"));
    ASSERT_EQ(rows.size(), 1) << found.join('\n').toStdString();
    EXPECT_TRUE(rows[0].startsWith("row* " + x + "/a.md\ta.md\t"));
    EXPECT_EQ(quick({"--ext"}).value(0), "placeholder Search External Folders");
}

} // namespace
