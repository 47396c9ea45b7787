#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// vorn-dev ui external on folders added to the data root of a home of its own.
class UiExternalCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = QDir::cleanPath(work.path() + "/notes");
        ASSERT_TRUE(VornTest::writeFile(top + "/x.MD", "# X"));
        ASSERT_TRUE(VornTest::writeFile(top + "/notes", "plain"));
        ASSERT_TRUE(VornTest::writeFile(top + "/d/n.md", "# N"));
        ASSERT_EQ(run({"ext", "folders", "add", top}).code, 0);
    }

    VornTest::ProgramRun run(const QStringList &args)
    {
        return VornTest::runProgram(QStringLiteral(VORN_DEV_PATH), args, VornTest::homeEnvironment(home.path()));
    }

    // One JSON object per step, and the state line.
    QList<QJsonObject> ui(const QStringList &args, QJsonObject *state = nullptr, int *code = nullptr)
    {
        const VornTest::ProgramRun r = run(QStringList{"ui", "external"} + args);
        if (code) {
            *code = r.code;
        } else {
            EXPECT_EQ(r.code, 0) << r.err.toStdString();
        }
        QList<QJsonObject> lines;
        for (const QByteArray &line : r.out.split('\n')) {
            if (line.startsWith("state ") && state) {
                *state = QJsonDocument::fromJson(line.mid(6)).object();
            } else if (line.startsWith('{')) {
                lines << QJsonDocument::fromJson(line).object();
            }
        }
        return lines;
    }

    static QStringList strings(const QJsonValue &value)
    {
        QStringList out;
        for (const QJsonValue &v : value.toArray()) {
            out << v.toString();
        }
        return out;
    }

    QTemporaryDir home;
    QTemporaryDir work;
    QString top;
};

} // namespace

TEST_F(UiExternalCommand, ClicksOpenDocumentsAndPreviewOtherFiles)
{
    const QList<QJsonObject> steps =
        ui({"expand:Folders", "expand:" + top, "click:" + top + "/x.MD", "click:" + top + "/notes", "menu:" + top});
    ASSERT_EQ(steps.size(), 5);
    EXPECT_EQ(steps[1]["rows"].toArray().size(), 5);
    EXPECT_EQ(steps[1]["rows"].toArray()[1].toArray(), (QJsonArray{1, 12, "notes", top}));
    EXPECT_EQ(steps[2]["current"].toString(), top + "/x.MD");
    EXPECT_EQ(steps[2]["posted"].toArray()[0].toArray()[0].toString(),
              "kKPLExternalTreeViewControllerSelectionFileDidChangeNotification");
    EXPECT_EQ(steps[3]["current"].toString(), top + "/x.MD");
    EXPECT_EQ(steps[3]["preview"]["current"].toString(), top + "/notes");
    QStringList previewed = strings(steps[3]["preview"]["items"]);
    previewed.sort();
    EXPECT_EQ(previewed, (QStringList{top + "/d", top + "/notes"}));
    const QStringList menu = strings(steps[4]["menu"]);
    EXPECT_EQ(menu.first(), "Edit");
    EXPECT_TRUE(menu.contains("*Create Date DESC"));
    EXPECT_TRUE(menu.contains("Remove the External Folder"));
}

TEST_F(UiExternalCommand, NewDocumentsRenamesAndTheStateRecord)
{
    QJsonObject state;
    const QList<QJsonObject> steps = ui({"--answer", "plan", "--print-state", "expand:" + top,
                                         "cmd:" + top + ":newDocumentMenuAction", "wait:0.5",
                                         "cmd:" + top + "/d:settingCatButtonAction", "set:tbName=e", "return-popover",
                                         "cmd:" + top + ":sort:3"},
                                        &state);
    ASSERT_EQ(steps.size(), 7);
    EXPECT_EQ(VornTest::readFile(top + "/plan.md"), "# ");
    EXPECT_EQ(steps[2]["current"].toString(), top + "/plan.md");
    EXPECT_EQ(steps[2]["selection"].toArray(), (QJsonArray{2, 0}));
    EXPECT_EQ(steps[3]["popover"]["kind"].toString(), "rename");
    EXPECT_TRUE(QFileInfo(top + "/e/n.md").isFile());
    EXPECT_FALSE(QFileInfo::exists(top + "/d"));
    QStringList names;
    for (const QJsonValue &row : steps[6]["rows"].toArray()) {
        if (row.toArray()[0].toInt() == 2) {
            names << row.toArray()[2].toString();
        }
    }
    EXPECT_EQ(names, (QStringList{"e", "notes", "plan.md", "x.MD"}));
    EXPECT_EQ(state["type"].toString(), "ext");
    EXPECT_EQ(state["currentDocPath"].toString(), top + "/plan.md");
    EXPECT_TRUE(state["categoriesState"].toObject().contains(top));
}

TEST_F(UiExternalCommand, UnknownStepsAndMissingRowsFail)
{
    int code = 0;
    ui({"fly:/x"}, nullptr, &code);
    EXPECT_NE(code, 0);
    const QList<QJsonObject> steps = ui({"click:/nowhere/x.md"}, nullptr, &code);
    EXPECT_NE(code, 0);
    ASSERT_EQ(steps.size(), 1);
    EXPECT_TRUE(steps[0]["error"].toString().contains("/nowhere/x.md"));
}

// A script follows the run step by step: each step's line can be read while later steps still run.
TEST_F(UiExternalCommand, EachStepsLineArrivesBeforeTheRunEnds)
{
    QProcess p;
    p.setProcessEnvironment(VornTest::homeEnvironment(home.path()));
    p.start(QStringLiteral(VORN_DEV_PATH), {"ui", "external", "expand:Folders", "wait:30", "expand:" + top});
    QByteArray out;
    while (!out.contains('\n') && p.state() != QProcess::NotRunning && p.waitForReadyRead(60000)) {
        out += p.readAllStandardOutput();
    }
    const bool running = p.state() == QProcess::Running;
    p.kill();
    p.waitForFinished();
    EXPECT_TRUE(running) << p.readAllStandardError().toStdString();
    ASSERT_TRUE(out.contains('\n')) << out.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(out.left(out.indexOf('\n'))).object();
    EXPECT_EQ(first["step"].toString(), "expand:Folders") << out.toStdString();
}
