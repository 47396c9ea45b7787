/*
 * Exercises renaming an open document on disk, from working out a free file name to confirming the
 * rename sheet. Before each test the fixture writes three files into a notes folder, opens note.md
 * and starts recording notifications. The tests then drive the document and compare its URL, the
 * folder contents, the recorded notifications and the alerts shown. The alert presenter is
 * installed before the document is used, so refusals land in a list instead of on screen.
 */
#include "tests/kit/AppDelegateHolder.h"
#include "app/SharedServices.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QDialog>
#include <QLineEdit>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

namespace {

class KPLDocumentRename : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.owners().services->setAlertPresenter(alerts);
        folder = VornTest::homePath() + QStringLiteral("/notes");
        ASSERT_TRUE(VornTest::writeFile(folder + QStringLiteral("/note.md"), "note"));
        ASSERT_TRUE(VornTest::writeFile(folder + QStringLiteral("/essay.md"), "essay"));
        ASSERT_TRUE(VornTest::writeFile(folder + QStringLiteral("/essay-1.md"), "essay 1"));
        ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(folder + QStringLiteral("/note.md")),
                                    KPLDocument::markdownTypeName(), nullptr));
        // Registered after the document is read, so the list holds nothing posted while opening.
        // Each entry is the name, a space and the path.
        NotificationCenter::defaultCenter().addObserver(&observer, QString(), [this](const Notification &n) {
            posted << n.name + QStringLiteral(" ") + n.userInfo.value(QStringLiteral("path")).toString();
        });
    }

    QString fileName() const { return QFileInfo(doc.fileURL().toLocalFile()).fileName(); }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    QString folder;
    KPLDocument doc;
    QObject observer;
    QStringList posted;
};

} // namespace

TEST_F(KPLDocumentRename, ATakenNameGetsTheNextFreeNumber)
{
    struct Case {
        const char *typed;
        const char *expected;
    };
    const Case cases[] = {
        {"note", "note-1.md"},   // ".md" is added, and note.md is this very file
        {"essay", "essay-2.md"}, // essay.md and essay-1.md exist
        {"draft.txt", "draft.txt"},
        {".hidden", ".hidden.md"},
    };
    // These run before the rename below because the expected numbers depend on which files exist.
    // For "essay", essay.md and essay-1.md are taken, giving essay-2.md. The leading dot of
    // ".hidden" does not count as starting an extension, so ".md" is still added.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(KPLDocument::renameCandidateName(folder, QString::fromLatin1(c.typed)), QString::fromLatin1(c.expected));
    }

    ASSERT_TRUE(doc.renameDocumentToName(QStringLiteral("note")));
    EXPECT_EQ(fileName(), QStringLiteral("note-1.md"));
    EXPECT_EQ(VornTest::readFile(folder + QStringLiteral("/note-1.md")), QByteArray("note"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/note.md")));
    const QString newPath = folder + QStringLiteral("/note-1.md");
    // Compares the whole list, so an extra, missing or reordered notification fails, as does one
    // carrying the old path.
    EXPECT_EQ(posted, (QStringList{kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification + " " + newPath,
                                   kKPLExternalTabsControlRearrageDataNotification + " " + newPath}));
}

TEST_F(KPLDocumentRename, TheSameNameAnEmptyFieldOrAPathChangeNothing)
{
    EXPECT_FALSE(doc.renameDocumentToName(QStringLiteral("note.md")));
    EXPECT_FALSE(doc.renameDocumentToName(QString()));
    EXPECT_TRUE(alerts->shown.isEmpty());

    // Unlike the two silent refusals above, a name with a path separator raises one alert. Had it
    // been followed, the file would have landed one level above the notes folder.
    EXPECT_FALSE(doc.renameDocumentToName(QStringLiteral("../escaped")));
    EXPECT_EQ(fileName(), QStringLiteral("note.md"));
    EXPECT_FALSE(QFileInfo::exists(VornTest::homePath() + QStringLiteral("/escaped.md")));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].alert.messageText, QStringLiteral("Error:"));
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(KPLDocumentRename, TheFieldSelectsTheNameWithoutItsExtension)
{
    QLineEdit field(QStringLiteral("note.md"));
    KPLDocument::selectedFilenameNoExtWithTextField(&field);
    EXPECT_EQ(field.selectedText(), QStringLiteral("note"));

    // The preset one-character selection must survive here: "note.c" keeps "n", while "note.md"
    // above ends with "note" selected.
    QLineEdit single(QStringLiteral("note.c"));
    single.setSelection(0, 1);
    KPLDocument::selectedFilenameNoExtWithTextField(&single);
    EXPECT_EQ(single.selectedText(), QStringLiteral("n"));
}

TEST_F(KPLDocumentRename, TheRenameSheetProposesTheNameAndMovesOnOK)
{
    QWidget window;
    window.show();
    FakeDocumentWindowController controller;
    // The controller is declared after the window, so it is destroyed first and detaches itself;
    // otherwise the window would delete a stack object.
    controller.setParent(&window);
    doc.addWindowController(&controller);

    doc.renameDocument();
    auto *dialog = window.findChild<QDialog *>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    auto *field = dialog->findChild<QLineEdit *>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), QStringLiteral("note.md"));
    // Runs the event loop for 200 ms so that pending events and timers are handled before the
    // selection is checked.
    QEventLoop loop;
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(field->selectedText(), QStringLiteral("note"));

    field->setText(QStringLiteral("renamed"));
    dialog->accept();
    EXPECT_EQ(fileName(), QStringLiteral("renamed.md"));
}
