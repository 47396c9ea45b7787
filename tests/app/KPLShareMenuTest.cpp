// The export sheets' share menu: the mail program gets the file as an attachment through an
// argument list, the folder is shown, and what can't be done is reported.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "app/KPLShareMenu.h"

#include <QAction>
#include <QDir>

namespace {

// Collects the menu's failure messages.
struct Failures {
    QStringList messages;
    explicit Failures(KPLShareMenu &menu)
    {
        QObject::connect(&menu, &KPLShareMenu::failed, [this](const QString &m) { messages << m; });
    }
    qsizetype count() const { return messages.size(); }
};

struct Recorder {
    QString program;
    QStringList arguments;
    QString shown;
    bool answer = true;
    KPLShareMenu::Launcher launcher()
    {
        return {[this](const QString &p, const QStringList &a) {
                    program = p;
                    arguments = a;
                    return answer;
                },
                [this](const QString &path) {
                    shown = path;
                    return answer;
                }};
    }
};

TEST(KPLShareMenuTest, SendsTheFileByMailAndShowsItsFolder)
{
    // A name that a shell would take apart stays one argument.
    const QString file = QDir(VornTest::homePath()).filePath("Caches/my notes; rm -rf ~.pdf");
    ASSERT_TRUE(VornTest::writeFile(file, "%PDF"));
    KPLShareMenu menu;
    Recorder recorder;
    menu.setLauncher(recorder.launcher());
    menu.setFileProvider([&](QString *) { return file; });
    Failures failed(menu);

    menu.sendByEmailAction()->trigger();
    EXPECT_EQ(recorder.program, "xdg-email");
    EXPECT_EQ(recorder.arguments, (QStringList{"--attach", file}));
    menu.showInFolderAction()->trigger();
    EXPECT_EQ(recorder.shown, file);
    EXPECT_EQ(failed.count(), 0);

    recorder.answer = false; // no mail program
    menu.sendByEmailAction()->trigger();
    ASSERT_EQ(failed.count(), 1);
    EXPECT_TRUE(failed.messages.at(0).contains("xdg-email"));
}

TEST(KPLShareMenuTest, WithoutAFileNothingIsLaunchedAndTheReasonIsReported)
{
    KPLShareMenu menu;
    Recorder recorder;
    menu.setLauncher(recorder.launcher());
    menu.setFileProvider([](QString *error) {
        *error = "There is no PDF to share yet.";
        return QString();
    });
    Failures failed(menu);
    menu.sendByEmailAction()->trigger();
    menu.showInFolderAction()->trigger();
    EXPECT_TRUE(recorder.program.isEmpty());
    EXPECT_TRUE(recorder.shown.isEmpty());
    ASSERT_EQ(failed.count(), 2);
    EXPECT_EQ(failed.messages.at(0), "There is no PDF to share yet.");
}

TEST(KPLShareMenuTest, ShareFileNamesStayInsideTheirFolder)
{
    struct Case {
        const char *title;
        const char *name;
    } cases[] = {
        {"Weekly report", "Weekly report.pdf"},
        {"a/b\\c", "a-b-c.pdf"},
        {"../../etc/passwd", "-..-etc-passwd.pdf"},
        {"..", "untitled.pdf"},
        {"", "untitled.pdf"},
        {"  tabs\tand\nlines ", "tabs-and-lines.pdf"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLShareMenu::shareFileName(QString::fromUtf8(c.title), "pdf"), QString::fromUtf8(c.name)) << c.title;
    }
    const QString longName = KPLShareMenu::shareFileName(QString(300, QChar(0x6587)), "jpg");
    EXPECT_LE(longName.toUtf8().size(), 255);
    EXPECT_TRUE(longName.endsWith(".jpg"));
}

} // namespace
