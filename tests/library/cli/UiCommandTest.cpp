// vorn-dev ui, run as a user runs it: the window's panes, focus keys, info pane, closing and
// screenshots.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// These tests run vorn-dev ui in a temporary home and compare what it prints with the expected
// text, or with an exit code for bad arguments. run() is the shared way in: it sets the
// environment, waits and returns the trimmed output. DocInfoCommand below builds on it, making a
// library with plain vorn-dev commands and then reading the JSON that ends the output of doc-info
// or doc-settings. Actions given to one run act on the same window in order, while separate runs
// share just what is on disk.
class UiCommand : public ::testing::Test
{
protected:
    QTemporaryDir home;

    // `code` is optional. A run that takes longer than 60 seconds fails the test, but the function
    // still goes on and returns what was printed.
    QString run(const QStringList &args, int *code = nullptr)
    {
        // Made on each call, because this fixture has no SetUp; mkpath also succeeds when the
        // folder is already there.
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

// Averages the grey value of every fourth pixel in both directions, so an 8 by 8 image is judged
// by 4 pixels. A null image would give 0 divided by 0, which is why the caller checks that both
// images load first.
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
    // One number is printed per action. Repeating an action switches back: two-pane gives 2, then
    // 1, then 2 again, and three-pane gives 3, then 1.
    EXPECT_EQ(run({"panes", "--kind", "lib", "two-pane", "two-pane", "two-pane", "three-pane", "three-pane", "editor-only"}),
              "2 1 2 3 1 3");
    // An unknown number such as 7 leaves the state as it was.
    EXPECT_EQ(run({"panes", "--kind", "lib", "set:3", "set:7"}), "3 3");
    // An ext window doesn't settle on 2: set:2 ends in 3, and two-pane gives 1.
    EXPECT_EQ(run({"panes", "--kind", "ext", "two-pane", "set:2", "set:1"}), "1 3 1");
}

TEST_F(UiCommand, KeysPrintWhereTheFocusWent)
{
    // A step names the pane that has the focus and the key pressed; the output is the pane that
    // has it afterwards.
    EXPECT_EQ(run({"keys", "--kind", "lib", "tree:Tab", "tree:Right", "list:Left", "list:Tab", "list:Right"}),
              "list list tree editor editor");
    // Tab goes search field, tree, list, editor; Shift+Tab back.
    EXPECT_EQ(run({"keys", "--kind", "lib", "list:Backtab", "search:Tab", "tree:Backtab"}), "tree tree search");
    // An ext window has no list, so both keys go from the tree straight to the editor.
    EXPECT_EQ(run({"keys", "--kind", "ext", "tree:Tab", "tree:Right"}), "editor editor");
}

TEST_F(UiCommand, InfoPaneDocksOrPopsUp)
{
    const QStringList right = run({"info", "--kind", "lib", "--type", "2"}).split(' ');
    // The fields are read by position below, so their number is checked first. Field 1 is the
    // placement, 2 and 3 the position, 4 the width and 5 the height.
    ASSERT_EQ(right.size(), 6);
    EXPECT_EQ(right[1], "docked-right");
    EXPECT_EQ(right[4], "270");
    // With a width of 270 the pane has to start at 510 to end at 780.
    EXPECT_EQ(right[2].toInt() + 270, 780); // at the editor's right edge, the window's
    EXPECT_EQ(run({"info", "--kind", "ext", "--type", "1"}).section(' ', 1, 1), "docked-left");
    const QStringList popup = run({"info", "--kind", "lib", "--type", "0"}).split(' ');
    ASSERT_EQ(popup.size(), 6);
    EXPECT_EQ(popup[1], "popup");
    EXPECT_GE(popup[3].toInt(), 58);
    EXPECT_EQ(popup[5], "520");
    // Changing the type while the popup is open docks it in the same run.
    EXPECT_EQ(run({"info", "--kind", "lib", "--type", "0", "--switch-to", "2"}).section(' ', 1, 1), "docked-right");
}

TEST_F(UiCommand, CloseKeysCloseTabsThenTheWindow)
{
    // With another tab left, Ctrl+W closes one tab and the window's state isn't saved.
    EXPECT_EQ(run({"close", "--kind", "lib", "--tabs", "2", "ctrl+w"}), "window open tabs 1 saved none");
    // On the last tab Ctrl+W closes the window instead, and the tab still counts as open, so the
    // state is saved with it. Ctrl+Shift+W does this with both tabs at once.
    EXPECT_EQ(run({"close", "--kind", "lib", "--tabs", "1", "ctrl+w"}), "window closed tabs 1 saved lib");
    EXPECT_EQ(run({"close", "--kind", "lib", "--tabs", "2", "ctrl+shift+w"}), "window closed tabs 2 saved lib");
    // Escape changes nothing here. The first Ctrl+W then takes the tabs from 2 to 1, and the
    // second closes the window.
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
    // One mistake per entry: an unknown kind, an unknown action, the list in a window without one,
    // an unsupported key, a type that is no number, zero tabs, an unknown close key and an unknown
    // command.
    for (const QStringList &args : {QStringList{"panes", "--kind", "web", "two-pane"}, QStringList{"panes", "four-pane"},
                                    QStringList{"keys", "--kind", "ext", "list:Tab"}, QStringList{"keys", "tree:Up"},
                                    QStringList{"info", "--type", "x"}, QStringList{"close", "--tabs", "0", "ctrl+w"},
                                    QStringList{"close", "ctrl+q"}, QStringList{"nothing"}}) {
        int code = 0;
        run(args, &code);
        EXPECT_EQ(code, 2) << args.join(' ').toStdString();
    }
}

namespace {

// Takes the last line alone, so lines printed before the JSON do no harm. It relies on run()
// having trimmed the output: with a line end left, the last section would be empty.
QJsonObject lastJson(const QString &output)
{
    return QJsonDocument::fromJson(output.section('\n', -1).toUtf8()).object();
}

void writePng(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// Missing parent folders are created first, and the file is closed when the function returns, so a
// command started afterwards reads all of it.
void writeText(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A library with a site, a section below it and articles; `run` is the fixture's.
struct SiteLibrary {
    QString dir;
    // Ids are kept as the text the tool printed, ready to be passed back as arguments.
    QString site;
    QString section;
};

} // namespace

class DocInfoCommand : public UiCommand
{
protected:
    // Runs vorn-dev without the "ui" word, for the lib commands. It doesn't set up the temporary
    // environment, so the library's place comes from the path in `args`.
    QString tool(const QStringList &args)
    {
        QProcess p;
        p.start(VORN_DEV_PATH, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The order matters: the library has to exist before the site, and the section needs the
    // site's id as its parent.
    SiteLibrary makeLibrary()
    {
        SiteLibrary lib;
        lib.dir = home.path() + "/lib";
        tool({"lib", "create", lib.dir});
        lib.site = tool({"lib", "add-cat", lib.dir, "Site", "--type", "11"});
        lib.section = tool({"lib", "add-cat", lib.dir, "Section", "--parent", lib.site, "--type", "13"});
        return lib;
    }
    QJsonObject docInfo(const QStringList &args)
    {
        int code = -1;
        const QString out = run(QStringList{"doc-info"} + args, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        return lastJson(out);
    }
    // Keeps the order of the list, because the media steps address a row by its index.
    static QStringList names(const QJsonArray &media)
    {
        QStringList list;
        for (const QJsonValue &row : media) {
            list << row["name"].toString();
        }
        return list;
    }
};

TEST_F(DocInfoCommand, ALibraryArticleFollowsTypingAndListsItsMedia)
{
    const SiteLibrary lib = makeLibrary();
    const QString id = tool({"lib", "add-article", lib.dir, "--cat", lib.section});
    const QString file = lib.dir + "/docs/" + id + ".md";
    // Holds six words and three headings; the typed "## New" brings them to seven and four.
    const QByteArray text = "# One\n\nSome words here\n\n## Two\n\n### Three\n";
    writeText(file, text);
    const QString media = lib.dir + "/docs/media/" + id;
    QDir().mkpath(media);
    writePng(media + "/my photo.png", 300, 150);
    writeText(media + "/notes.txt", "notes");
    writePng(home.path() + "/elsewhere.png", 20, 20);
    // The link sits in the media folder, but its target lies outside it.
    ASSERT_TRUE(QFile::link(home.path() + "/elsewhere.png", media + "/linked.png"));

    // The "other" step hands in a different text, and the checks below still expect the outline
    // and counts of this article.
    QJsonObject out = docInfo({"--lib", lib.dir, "--type", "0", file, "idle", "type \\n## New", "idle",
                               "other # Else\\n## Other", "choose-display 1", "click-heading 2"});
    const QJsonArray rows = out["rows"].toArray();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[3]["title"].toString(), "New");
    // The typed text is a line end and "## New", which is 7 characters.
    EXPECT_EQ(out["label"].toString(), QString("Words: 7      Characters: %1").arg(text.size() + 7));
    // Headings count from 0, so 2 is "### Three". The lines before it take 6 + 1 + 16 + 1 + 7 + 1
    // = 32 characters, and the heading with its line end is 10 long.
    EXPECT_EQ(out["selection"].toArray().toVariantList(), (QVariantList{32, 10})) << "the heading line as the outline reports it";
    // The menu leaves out the display in use, here the one docked on the left.
    EXPECT_EQ(out["menu"].toArray(), (QJsonArray{"Overlay", "Fixed to Right"}));
    EXPECT_TRUE(out["previewJump"].isNull());
    const QJsonObject sections = out["sections"].toObject();
    ASSERT_TRUE(sections["media"].isArray() && sections["extension"].isArray());
    // Index 3 is a section's height: four rows of 22 and 70 around them make 158, the first term
    // of the column's height below.
    EXPECT_EQ(sections["outline"].toArray()[3].toInt(), 4 * 22 + 70);
    EXPECT_EQ(sections["media"].toArray()[3].toInt(), 240);
    EXPECT_EQ(out["columnHeight"].toInt(), 158 + 240 + sections["extension"].toArray()[3].toInt() + 60);
    QJsonObject byName;
    for (const QJsonValue &row : out["media"].toArray()) {
        byName.insert(row["name"].toString(), row);
    }
    // 300 by 150 is scaled to a width of 90 with its proportions kept, hence 45.
    EXPECT_EQ(byName["my photo.png"].toObject()["thumb"].toArray(), (QJsonArray{90, 45}));
    EXPECT_TRUE(byName["linked.png"].toObject()["thumb"].isNull()) << "a link out of the folder is never read";
    EXPECT_TRUE(byName["linked.png"].toObject()["picture"].toBool());
    EXPECT_FALSE(byName["notes.txt"].toObject()["picture"].toBool());

    // Row numbers are looked up instead of assumed, since the order of the files isn't part of
    // this test.
    const QStringList order = names(out["media"].toArray());
    const QString photo = QString::number(order.indexOf("my photo.png"));
    const QString notes = QString::number(order.indexOf("notes.txt"));
    EXPECT_EQ(docInfo({"--lib", lib.dir, file, "media copy " + photo})["clipboard"].toString(),
              "media/" + id + "/my photo.png");
    EXPECT_EQ(docInfo({"--lib", lib.dir, file, "media markdown " + notes})["clipboard"].toString(),
              "[notes](media/" + id + "/notes.txt)");
    out = docInfo({"--lib", lib.dir, file, "media markdown " + photo, "media trash " + notes, "attach " + home.path() + "/elsewhere.png", "idle"});
    // Markdown needs the space in the path written as %20, while the plain copy above keeps it. A
    // picture gets the leading "!", and notes.txt becomes an ordinary link; the label drops the
    // extension.
    EXPECT_EQ(out["clipboard"].toString(), "![my photo](media/" + id + "/my%20photo.png)");
    EXPECT_TRUE(out["alerts"].toArray().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(media + "/notes.txt"));
    // The Trash is the one under the temporary XDG_DATA_HOME that run() sets.
    EXPECT_TRUE(QFileInfo::exists(home.path() + "/.local/share/Trash/files/notes.txt"));
    EXPECT_EQ(names(out["media"].toArray()).size(), 3) << "one trashed, one attached";
    EXPECT_TRUE(names(out["media"].toArray()).contains("elsewhere.png"));
}

TEST_F(DocInfoCommand, AnExternalFileShowsOnlyItsOutlineAndJumpsInThePreview)
{
    // One heading for each of the six levels, then four more, so the outline has ten rows.
    QByteArray text;
    for (int i = 1; i <= 6; ++i) {
        text += QByteArray(i, '#') + " Level " + QByteArray::number(i) + "\n\n";
    }
    text += "# Seven\n\n## Eight\n\n### Nine\n\n# Ten\n";
    const QString file = home.path() + "/notes/ten.md";
    writeText(file, text);
    const QJsonObject out = docInfo({"--type", "0", file, "idle", "mode 2", "click-heading 2"});
    // Ten rows of 22, the 70 around them and the column's own 60 give 350; no media or extension
    // section adds to it.
    EXPECT_EQ(out["columnHeight"].toInt(), 22 * 10 + 130);
    EXPECT_TRUE(out["sections"]["media"].isNull());
    EXPECT_TRUE(out["sections"]["extension"].isNull());
    // With the preview shown, a click on the heading jumps to its anchor, which counts from 0 like
    // the step.
    EXPECT_EQ(out["previewJump"].toString(), "toc_2");
    EXPECT_EQ(out["menu"].toArray(), (QJsonArray{"Fixed to Left", "Fixed to Right"}));
    // Sizes fall by one pixel per level and stop at 10, so levels 5 and 6 look alike.
    const int fontPx[] = {14, 13, 12, 11, 10, 10};
    for (int level = 1; level <= 6; ++level) {
        const QJsonObject row = out["rows"].toArray()[level - 1].toObject();
        EXPECT_EQ(row["fontPx"].toInt(), fontPx[level - 1]) << level;
        EXPECT_EQ(row["bold"].toBool(), level <= 2) << level;
    }
}

TEST_F(DocInfoCommand, SettingsPopupStoresEachChange)
{
    const SiteLibrary lib = makeLibrary();
    const QString ours = tool({"lib", "add-article", lib.dir, "--cat", lib.site, "--tag", "red", "--tag", "blue"});
    const QString other = tool({"lib", "add-article", lib.dir, "--cat", lib.section});
    auto settings = [&](const QString &doc, const QStringList &steps) {
        int code = -1;
        const QString out = run(QStringList{"doc-settings", lib.dir, doc} + steps, &code);
        EXPECT_EQ(code, 0) << out.toStdString();
        return lastJson(out);
    };
    // Stores the name that the other article tries to use further down.
    EXPECT_EQ(settings(other, {"name taken"})["name"].toString(), "taken");

    // Checking the section takes one commit. After reopening, both the site, set at creation, and
    // the section are checked, and the tree is unfolded to show them.
    QJsonObject out = settings(ours, {"check " + lib.section + " 1", "reopen"});
    EXPECT_EQ(out["commits"].toInt(), 1);
    for (const QJsonValue &cat : out["cats"].toArray()) {
        EXPECT_TRUE(cat["checked"].toBool());
        EXPECT_TRUE(cat["expanded"].toBool());
    }
    out = settings(ours, {"name TAKEN", "page 1"});
    // "TAKEN" clashes with "taken", so the comparison ignores case.
    EXPECT_EQ(out["error"].toString(), "This HTML file name is existed!");
    EXPECT_TRUE(out["page"].toBool());
    EXPECT_FALSE(out["changed"].toBool());
    // A new run without steps shows what was really stored.
    EXPECT_EQ(settings(ours, {})["name"].toString(), "TAKEN") << "stored though taken";

    out = settings(ours, {"tag-button red"});
    EXPECT_EQ(out["tags"].toString(), "blue, red");
    EXPECT_TRUE(out["changed"].toBool());
    EXPECT_EQ(out["buttons"].toArray().size(), 2);
    // The other article was made without tags; this is the height of its tag area.
    EXPECT_EQ(settings(other, {})["tagAreaHeight"].toInt(), 80);
}
