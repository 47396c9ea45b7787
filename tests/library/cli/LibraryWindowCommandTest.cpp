// vorn-dev lib list and ui library on a small library, run as a user runs them.
#include "tests/library/cli/LibraryCommandFixture.h"

#include <QImage>

TEST_F(LibraryWindowCommand, CategoryListsGroupUnderDescendantsOrListEachDocumentOnce)
{
    ASSERT_EQ(run({"prefs", "set", "isGroupLibDocumentsList", "1"}).code, 0);
    EXPECT_EQ(list({"--cat", top}), QStringList({"doc " + one + " One", "group " + subA + " SubA", "doc " + two + " Two",
                                                 "group " + subSub + " SubSub", "doc " + three + " Three",
                                                 "group " + subB + " SubB", "doc " + two + " Two"}));
    EXPECT_EQ(list({"--cat", subA}), QStringList({"doc " + two + " Two", "group " + subSub + " SubSub",
                                                  "doc " + three + " Three"}));
    ASSERT_EQ(run({"prefs", "set", "isGroupLibDocumentsList", "0"}).code, 0);
    QStringList flat = list({"--cat", top});
    flat.sort();
    QStringList expected{"doc " + one + " One", "doc " + two + " Two", "doc " + three + " Three"};
    expected.sort();
    EXPECT_EQ(flat, expected);

    // Tags never group; --within narrows to a tree item.
    EXPECT_EQ(list({"--tag", "1", "--within", subA}), QStringList({"doc " + three + " Three"}));
    EXPECT_EQ(list({"--tag", "1", "--within", "19"}), QStringList({"doc " + loose + " Loose"}));
    EXPECT_EQ(list({"--tag", "1"}).size(), 2);
}

TEST_F(LibraryWindowCommand, FixedItemsPickUpStrayFilesAndRecentDropsMissingDocuments)
{
    const QString stray = "18000000000000";
    ASSERT_TRUE(VornTest::writeFile(dir + "/docs/" + stray + ".md", "# Stray\n"));
    QStringList uncategorized = list({"--item", "19"});
    uncategorized.sort();
    EXPECT_EQ(uncategorized, QStringList({"doc " + loose + " Loose", "doc " + stray + " Stray"}));
    EXPECT_EQ(list({"--item", "15"}).size(), 5);
    EXPECT_EQ(list({"--item", "14"}), QStringList());

    ASSERT_EQ(run({"recent", "add", "12345", one, "0"}).code, 0);
    EXPECT_EQ(list({"--item", "18"}), QStringList({"doc " + one + " One"}));
    EXPECT_EQ(lines(run({"recent", "list"}).out), QStringList({one}));

    for (const QStringList &bad : {QStringList{"--item", "16"}, QStringList{"--cat", "15"},
                                   QStringList{"--item", "15", "--cat", top}, QStringList{"--cat", top, "--within", "19"},
                                   QStringList{"--tag"}}) {
        const Result r = run(QStringList{"lib", "list", dir} + bad);
        EXPECT_EQ(r.code, 2) << bad.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
}

TEST_F(LibraryWindowCommand, WindowShowsTheTreeFillsTheListAndOpensRowsAndTabs)
{
    ASSERT_EQ(run({"prefs", "set", "isGroupLibDocumentsList", "1"}).code, 0);
    const QStringList shown = window({"--expand", top, "--select", subA, "--row", "0", "--double-click", "2",
                                      "--type", "## Intro\nbody"},
                                     "light.png");
    EXPECT_TRUE(shown.value(0).startsWith("window 1 ")) << shown.value(0).toStdString();
    EXPECT_EQ(shown.mid(1, 8), QStringList({"row 0 LIBRARY", "row 15 Inbox (4)", "row 18 Recent (1)",
                                            "row 19 Uncategorized (1)", "row 14 Trash (0)", "row " + top + " Top (4)",
                                            "row " + subA + " SubA (2)", "row " + subB + " SubB (1)"}));
    EXPECT_TRUE(shown.contains("selected " + subA));
    EXPECT_TRUE(shown.contains("expanded 0 " + top));
    EXPECT_TRUE(shown.contains("list\t" + two + "\tTwo\tsecond "));
    EXPECT_TRUE(shown.contains("list\t" + three + "\tIntro\tbody"));
    EXPECT_TRUE(shown.contains("current " + three));
    const QString tabs = shown.filter(QRegularExpression("^tabs ")).value(0);
    EXPECT_TRUE(tabs.endsWith(" " + three)) << tabs.toStdString();

    // Refreshes keep the expanded branches and the selection; a rename shows at once.
    const QStringList refreshed = window({"--dark", "--expand", top, "--expand", subA, "--select", subSub, "--refresh",
                                          "--rename", subB + ":Renamed"},
                                         "dark.png");
    EXPECT_TRUE(refreshed.contains("selected " + subSub));
    EXPECT_TRUE(refreshed.contains("expanded 0 " + top + " " + subA));
    EXPECT_TRUE(refreshed.contains("row " + subB + " Renamed (1)"));

    const QImage light(home.path() + "/light.png"), dark(home.path() + "/dark.png");
    ASSERT_FALSE(light.isNull());
    ASSERT_FALSE(dark.isNull());
    auto meanLightness = [](const QImage &image) {
        qint64 sum = 0, n = 0;
        for (int y = 0; y < image.height(); y += 4) {
            for (int x = 0; x < image.width(); x += 4, ++n) {
                sum += image.pixelColor(x, y).lightness();
            }
        }
        return sum / n;
    };
    EXPECT_LT(meanLightness(dark), meanLightness(light));
}
