// The program's open panel, shown off-screen and answered as a user answers it.
#include "app/FilePanel.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// The condition is asked before the deadline, so one that already holds returns true without
// handling events. Each pass handles events for about 20 ms at most and asks again. On timeout the
// answer is false, so callers have to check it.
bool waitFor(const std::function<bool()> &done, int milliseconds = 10000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Finds the dialog among the application's top-level widgets, since the panel hands out no pointer
// to it. Hidden dialogs are passed over, so one already closed but not yet deleted is not taken
// for the current one. Returns null when none is visible.
QFileDialog *openDialog()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

} // namespace

TEST(FilePanel, FilesAndFoldersPanelAnswersTheSelectedFilesAndFoldersTogether)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder"));
    ASSERT_TRUE(VornTest::writeFile(dir.filePath("note.md"), "# x"));
    ASSERT_TRUE(VornTest::writeFile(dir.filePath("other.md"), "# y"));

    FilePanel panel;
    FilePanelInterface::OpenOptions options;
    options.canChooseFiles = true;
    options.canChooseDirectories = true;
    options.allowsMultipleSelection = true;
    options.allowedFileTypes = {"md"};
    options.prompt = "Import";
    std::optional<QStringList> answer;
    // The call returns while the dialog is still open; the paths arrive later through the
    // callback. The optional tells "not answered yet" from an empty answer.
    panel.runOpenPanel(nullptr, options, [&answer](const QStringList &paths) { answer = paths; });
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    // The test works on the dialog's child widgets, which only Qt's own dialog has; a native one
    // would offer nothing to find or click.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    dialog->setDirectory(dir.path());
    auto *files = dialog->findChild<QFileSystemModel *>();
    ASSERT_TRUE(files);
    // The file system model lists a folder in the background, so rows appear only as events are
    // handled. Three rows are the folder and the two notes; selecting before that could miss one.
    ASSERT_TRUE(waitFor([&] { return files->rowCount(files->index(dir.path())) >= 3; }));

    QAbstractItemView *view = nullptr;
    // The dialog has a list view and a detail view on the same model, and only the visible one
    // belongs to the current view mode.
    for (auto *candidate : dialog->findChildren<QAbstractItemView *>()) {
        if (candidate->model() == files && candidate->isVisible()) {
            view = candidate;
        }
    }
    ASSERT_TRUE(view);
    // Whatever the dialog selected by itself is cleared, so the answer can hold only the two items
    // selected below.
    view->selectionModel()->clearSelection();
    for (const char *name : {"folder", "note.md"}) {
        view->selectionModel()->select(files->index(dir.filePath(name)),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QPushButton *open = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Open);
    ASSERT_TRUE(open);
    // Lets pending events run before the button's label and enabled state are read.
    QApplication::processEvents();
    EXPECT_EQ(open->text(), "Import");
    EXPECT_TRUE(open->isEnabled());
    open->click();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    QStringList chosen = *answer;
    // The order of the selected paths is not part of what is tested, so they are sorted before the
    // comparison.
    chosen.sort();
    EXPECT_EQ(chosen, QStringList({dir.filePath("folder"), dir.filePath("note.md")}));
}

TEST(FilePanel, SaveOptionsProposeTheTitleWithTheFormatsExtension)
{
    // The format's extension is appended even after a dot in the title, so "Node.js" becomes
    // "Node.js.pdf". A slash, which can't stand in a file name, turns into a dash, a leading dot
    // is dropped, and an empty title becomes "untitled".
    const struct {
        const char *title, *extension, *proposed;
    } cases[] = {
        {"Node.js", "pdf", "Node.js.pdf"}, {"Release Notes", "html", "Release Notes.html"},
        {"a/b", "docx", "a-b.docx"},       {"", "jpg", "untitled.jpg"},
        {".hidden", "epub", "hidden.epub"},
    };
    for (const auto &c : cases) {
        const FilePanelInterface::SaveOptions options = FilePanelInterface::saveOptionsForTitle(c.title, c.extension);
        EXPECT_EQ(options.proposedName, c.proposed) << c.title;
        EXPECT_EQ(options.allowedFileTypes, QStringList{c.extension});
    }
}

TEST(FilePanel, ANameWithoutTheAllowedExtensionGetsIt)
{
    // The extension is compared without regard to case, so "A.PDF" stays as it is. A file named
    // just "pdf" has no extension and becomes "pdf.pdf", while an empty path stays empty.
    const struct {
        const char *path, *answered;
    } cases[] = {
        {"/d/Node.js", "/d/Node.js.pdf"}, {"/d/report", "/d/report.pdf"}, {"/d/A.PDF", "/d/A.PDF"},
        {"/d/a.pdf", "/d/a.pdf"},         {"/d/pdf", "/d/pdf.pdf"},        {"", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(FilePanelInterface::pathWithAllowedExtension(c.path, {"pdf"}), c.answered) << c.path;
    }
    // One match among several allowed extensions is enough, and an empty list leaves the path
    // alone.
    EXPECT_EQ(FilePanelInterface::pathWithAllowedExtension("/d/a.jpeg", {"jpg", "jpeg"}), "/d/a.jpeg");
    EXPECT_EQ(FilePanelInterface::pathWithAllowedExtension("/d/Node.js", {}), "/d/Node.js");
}

// The dialog adds its default suffix only to names without any: a typed "Node.js" is answered
// with the format's extension, taken by the dialog itself before it checks for an existing file.
TEST(FilePanel, SavePanelAddsTheExtensionToANameWithADot)
{
    QTemporaryDir dir;
    FilePanel panel;
    FilePanelInterface::SaveOptions options = FilePanelInterface::saveOptionsForTitle("Node.js", "pdf");
    std::optional<QString> answer;
    panel.runSavePanel(nullptr, options, [&answer](const QString &path) { answer = path; });
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    dialog->setDirectory(dir.path());
    auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Node.js.pdf");
    // Replaces the proposed name with one whose ".js" looks like an extension to the dialog, the
    // case where its default suffix would not be added.
    name->setText("Node.js");
    QApplication::processEvents();
    QPushButton *save = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Save);
    ASSERT_TRUE(save);
    save->click();
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, dir.filePath("Node.js.pdf"));
}

// A panel never starts in the program's working folder: it starts in the document's own folder
// when it has one, else where the last panel of its purpose was left, else in the user's
// documents folder, else at home.
TEST(FilePanel, APanelStartsBesideTheDocumentElseWhereItsPurposeWasLastLeft)
{
    using Purpose = FilePanelInterface::Purpose;
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process, so the previous one is put back at the end
    // for the tests that follow. An empty temporary folder makes it differ from each folder
    // expected below.
    QDir::setCurrent(work.path());
    const QString home = QDir::homePath();
    const QString documents = home + "/Documents";
    const QString own = home + "/notes";
    const QString chosen = home + "/exports";
    ASSERT_TRUE(QDir().mkpath(own));
    ASSERT_TRUE(QDir().mkpath(chosen));
    ASSERT_TRUE(VornTest::writeFile(chosen + "/old.html", "<p>"));

    FilePanel panel;
    // What a save panel of `purpose` about a document in `directory` starts in.
    auto startsIn = [&panel](Purpose purpose, const QString &directory) {
        FilePanelInterface::SaveOptions options = FilePanelInterface::saveOptionsForTitle("Report", "html");
        options.purpose = purpose;
        options.directory = directory;
        panel.runSavePanel(nullptr, options, nullptr);
        QFileDialog *dialog = openDialog();
        const QString folder = dialog ? dialog->directory().absolutePath() : QString("no dialog");
        if (dialog) {
            // The dialog is rejected so that the next call to openDialog() can't find it.
            // Cancelling must not count as leaving the panel in a folder: after one cancelled in
            // `own`, the next fallback below is still the documents folder.
            dialog->reject();
        }
        return folder;
    };

    // This has to run before the documents folder is made, as it checks the last fallback.
    EXPECT_EQ(startsIn(Purpose::Export, QString()), home) << "without a documents folder";
    ASSERT_TRUE(QDir().mkpath(documents));
    EXPECT_EQ(startsIn(Purpose::Export, QString()), documents);
    EXPECT_EQ(startsIn(Purpose::Export, own), own);
    // A document folder that no longer exists is skipped, and the search goes on as if none had
    // been given.
    EXPECT_EQ(startsIn(Purpose::Export, home + "/deleted"), documents);

    // An open panel of the export purpose left in `chosen`.
    FilePanelInterface::OpenOptions options;
    options.purpose = Purpose::Export;
    std::optional<QStringList> answer;
    panel.runOpenPanel(nullptr, options, [&answer](const QStringList &paths) { answer = paths; });
    QFileDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->directory().absolutePath(), documents);
    dialog->setDirectory(chosen);
    dialog->selectFile(chosen + "/old.html");
    // accept() is protected in QFileDialog but public in QDialog. As it is virtual, the call
    // through the base still runs the file dialog's own version.
    static_cast<QDialog *>(dialog)->accept(); // Open, as the button does
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    ASSERT_EQ(*answer, QStringList{chosen + "/old.html"});

    // The folder was left by an open panel and is now used by a save panel: the memory goes by
    // purpose, not by the kind of panel.
    EXPECT_EQ(startsIn(Purpose::Export, QString()), chosen);
    EXPECT_EQ(startsIn(Purpose::Export, own), own) << "the document's own folder comes first";
    EXPECT_EQ(startsIn(Purpose::Import, QString()), documents) << "another purpose keeps its own";
    QDir::setCurrent(previous);
}
