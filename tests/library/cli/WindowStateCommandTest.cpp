// vorn-dev ui library writing a window's state record and applying it in a new run; the restored
// tab shows its preview, so this runs a web engine.
#include "tests/library/cli/LibraryCommandFixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

TEST_F(LibraryWindowCommand, PrintedStateAppliedInANewRunRestoresTreeTabsAndTheirLayouts)
{
    const QStringList first = window({"--expand", top, "--select", subA, "--row", "0", "--double-click", "1",
                                      "--mode-tab", "1:2", "--type", "## Intro\nbody", "--print-state"},
                                     "first.png");
    const QString stateLine = first.filter(QRegularExpression("^state ")).value(0);
    const QJsonObject state = QJsonDocument::fromJson(stateLine.mid(6).toUtf8()).object();
    for (const char *key : {"type", "libURL", "paneState", "pw1", "pw2", "listRect", "categoriesState",
                            "selectedCategoryUUID", "currentDocUUID", "openedTabs", "winRect", "isShowInfoSide"}) {
        EXPECT_TRUE(state.contains(key)) << key;
    }
    EXPECT_EQ(state.value("type").toString(), "lib");
    EXPECT_TRUE(state.value("categoriesState").toObject().contains(top));
    EXPECT_TRUE(state.value("winRect").toString().startsWith("{{"));
    EXPECT_TRUE(state.value("listRect").toString().startsWith("{{"));
    const QJsonArray tabs = state.value("openedTabs").toArray();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].toObject().value("editorAreaState").toInt(), 0);
    EXPECT_EQ(tabs[1].toObject().value("editorAreaState").toInt(), 2);
    const QString current = QString::number(qint64(state.value("currentDocUUID").toDouble()));
    EXPECT_EQ(QString::number(qint64(tabs[1].toObject().value("artUUID").toDouble())), current);
    // The selected tab follows what was typed.
    EXPECT_TRUE(first.contains("tab\t" + current + "\tIntro\t2"));
    // SubA lists "Two" and "Three" newest first; they may have been added within one second, so
    // which is which row is read from the list.
    const QStringList rows = first.filter(QRegularExpression("^list\t"));
    ASSERT_EQ(rows.size(), 2);
    const qsizetype twoRow = rows[0].section('\t', 1, 1) == two ? 0 : 1;
    ASSERT_EQ(rows[twoRow].section('\t', 1, 1), two);
    const QString currentTitle = current == two ? "Two" : "Three";

    const QString file = home.path() + "/state.json";
    ASSERT_TRUE(VornTest::writeFile(file, stateLine.mid(6).toUtf8()));
    // "Two" is filed in SubA itself, so revealing it in the new window keeps SubA selected.
    const QStringList restored =
        window({"--apply-state", file, "--new-window", QString::number(twoRow)}, "restored.png");
    const qsizetype second = restored.indexOf(QRegularExpression("window 2 .*")); // whole lines
    ASSERT_GT(second, 0);
    const QStringList firstWindow = restored.mid(0, second), secondWindow = restored.mid(second);
    EXPECT_TRUE(firstWindow.contains("selected " + subA));
    EXPECT_TRUE(firstWindow.contains("expanded 0 " + top));
    EXPECT_TRUE(firstWindow.contains("current " + current));
    const QStringList tabLines = firstWindow.filter(QRegularExpression("^tab\t"));
    ASSERT_EQ(tabLines.size(), 2);
    EXPECT_TRUE(tabLines[0].endsWith("\t0")) << tabLines[0].toStdString();
    // The restored tab is titled from its file: by the typed heading when the autosave's pause came
    // before the first run ended (on a busy machine), else by the title it was made with.
    const bool saved = VornTest::readFile(dir + "/docs/" + current + ".md").startsWith("## Intro");
    EXPECT_EQ(tabLines[1], "tab\t" + current + "\t" + (saved ? QString("Intro") : currentTitle) + "\t2");

    // The second window opens 20 right and 20 down (or at the screen's edge) with the same tree.
    const QStringList frame1 = restored[0].split(' '), frame2 = restored[second].split(' ');
    ASSERT_EQ(frame1.size(), 6);
    ASSERT_EQ(frame2.size(), 6);
    EXPECT_EQ(frame2.mid(4), frame1.mid(4));
    EXPECT_EQ(frame2[3].toInt(), frame1[3].toInt() + 20);
    EXPECT_TRUE(secondWindow.contains("selected " + subA));
}
