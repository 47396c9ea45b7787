// vorn-dev ui, run as a user runs it: the window's panes, focus keys, info pane, closing and
// screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

namespace {

class UiCommand : public ::testing::Test
{
protected:
    QTemporaryDir home;

    QString run(const QStringList &args, int *code = nullptr)
    {
        QDir().mkpath(home.path() + "/runtime");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_DATA_HOME", home.path() + "/.local/share");
        env.insert("XDG_CONFIG_HOME", home.path() + "/.config");
        env.insert("XDG_RUNTIME_DIR", home.path() + "/runtime");
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(VORN_DEV_PATH, QStringList{"ui"} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (code) {
            *code = p.exitCode();
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
};

double meanLightness(const QString &path)
{
    const QImage image(path);
    double sum = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4) {
            sum += qGray(image.pixel(x, y));
        }
    }
    return sum / ((image.height() / 4.0) * (image.width() / 4.0));
}

} // namespace

TEST_F(UiCommand, PaneActionsPrintTheStateAfterEach)
{
    EXPECT_EQ(run({"panes", "--kind", "lib", "two-pane", "two-pane", "two-pane", "three-pane", "three-pane", "editor-only"}),
              "2 1 2 3 1 3");
    EXPECT_EQ(run({"panes", "--kind", "lib", "set:3", "set:7"}), "3 3");
    EXPECT_EQ(run({"panes", "--kind", "ext", "two-pane", "set:2", "set:1"}), "1 3 1");
}

TEST_F(UiCommand, KeysPrintWhereTheFocusWent)
{
    EXPECT_EQ(run({"keys", "--kind", "lib", "tree:Tab", "tree:Right", "list:Left", "list:Tab", "list:Right"}),
              "search list tree editor editor");
    EXPECT_EQ(run({"keys", "--kind", "lib", "list:Backtab", "search:Tab"}), "editor editor");
    EXPECT_EQ(run({"keys", "--kind", "ext", "tree:Tab", "tree:Right"}), "editor editor");
}

TEST_F(UiCommand, InfoPaneDocksOrPopsUp)
{
    const QStringList right = run({"info", "--kind", "lib", "--type", "2"}).split(' ');
    ASSERT_EQ(right.size(), 6);
    EXPECT_EQ(right[1], "docked-right");
    EXPECT_EQ(right[4], "270");
    EXPECT_EQ(right[2].toInt() + 270, 780); // at the editor's right edge, the window's
    EXPECT_EQ(run({"info", "--kind", "ext", "--type", "1"}).section(' ', 1, 1), "docked-left");
    const QStringList popup = run({"info", "--kind", "lib", "--type", "0"}).split(' ');
    ASSERT_EQ(popup.size(), 6);
    EXPECT_EQ(popup[1], "popup");
    EXPECT_GE(popup[3].toInt(), 58);
    EXPECT_EQ(popup[5], "520");
    EXPECT_EQ(run({"info", "--kind", "lib", "--type", "0", "--switch-to", "2"}).section(' ', 1, 1), "docked-right");
}

TEST_F(UiCommand, CloseKeysCloseTabsThenTheWindow)
{
    EXPECT_EQ(run({"close", "--kind", "lib", "--tabs", "2", "ctrl+w"}), "window open tabs 1 saved none");
    EXPECT_EQ(run({"close", "--kind", "lib", "--tabs", "1", "ctrl+w"}), "window closed tabs 1 saved lib");
    EXPECT_EQ(run({"close", "--kind", "lib", "--tabs", "2", "ctrl+shift+w"}), "window closed tabs 2 saved lib");
    EXPECT_EQ(run({"close", "--kind", "ext", "--tabs", "2", "escape", "ctrl+w", "ctrl+w"}),
              "window open tabs 2 saved none window open tabs 1 saved none window closed tabs 1 saved ext");
}

TEST_F(UiCommand, DarkScreenshotIsDarker)
{
    const QString light = home.filePath("light.png"), dark = home.filePath("dark.png");
    run({"shot", "--kind", "lib", light});
    run({"shot", "--kind", "lib", "--dark", dark});
    ASSERT_FALSE(QImage(light).isNull());
    ASSERT_FALSE(QImage(dark).isNull());
    EXPECT_LT(meanLightness(dark), meanLightness(light));
}

TEST_F(UiCommand, BadUseIsRefused)
{
    for (const QStringList &args : {QStringList{"panes", "--kind", "web", "two-pane"}, QStringList{"panes", "four-pane"},
                                    QStringList{"keys", "--kind", "ext", "list:Tab"}, QStringList{"keys", "tree:Up"},
                                    QStringList{"info", "--type", "x"}, QStringList{"close", "--tabs", "0", "ctrl+w"},
                                    QStringList{"close", "ctrl+q"}, QStringList{"nothing"}}) {
        int code = 0;
        run(args, &code);
        EXPECT_EQ(code, 2) << args.join(' ').toStdString();
    }
}
