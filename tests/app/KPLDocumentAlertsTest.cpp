/*
 * Checks how alerts are raised, laid out and answered, and how folders are created and items
 * trashed. The AppDelegateAlerts tests put a recording presenter into the shared services, then
 * read each request back from its shown list, in the order of the calls. The KPLAlertPresenterTest
 * cases drive a real KPLAlertPresenter instead and find the QMessageBox it makes among the
 * children of the window they passed in. The file service tests act on real paths below
 * VornTest::homePath().
 */
#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QFontMetrics>
#include <QMessageBox>
#include <QScreen>
#include <QWidget>

#include <thread>

namespace {

// GoogleTest builds a new fixture for each test, so the shown list and the answer start afresh
// every time. Members exist before SetUp runs, which is why alerts can be handed over there.
class AppDelegateAlerts : public ::testing::Test
{
protected:
    void SetUp() override { app.sharedServices()->setAlertPresenter(alerts); }

    AppDelegate app;
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
};

} // namespace

// The recorder's answer is the index of the button taken to be pressed. The third alert gets the
// starting answer and reports true; the fourth gets 1, the index of Cancel, and reports false.
TEST_F(AppDelegateAlerts, SheetsCarryTheirTextsAndCancelOnlyWithACompletion)
{
    QWidget window;
    app.showErrorAlertWithMessage(QStringLiteral("The disk is full."), &window);
    app.showAlertWithTitle(QStringLiteral("Title"), QStringLiteral("Message"), &window, nullptr);
    QList<bool> answers;
    app.showAlertWithTitle(QStringLiteral("Title"), QStringLiteral("Message"), &window,
                           [&](bool ok) { answers << ok; });
    alerts->answer = 1;
    app.showAlertWithTitle(QStringLiteral("Title"), QStringLiteral("Message"), &window,
                           [&](bool ok) { answers << ok; });

    // Must be an ASSERT: the checks below index up to shown[2], which would run past the end of a
    // shorter list.
    ASSERT_EQ(alerts->shown.size(), 4);
    const KPLAlert &error = alerts->shown[0].alert;
    EXPECT_EQ(error.style, KPLAlert::Warning);
    EXPECT_EQ(error.messageText, QStringLiteral("Error:"));
    EXPECT_EQ(error.informativeText, QStringLiteral("The disk is full."));
    EXPECT_EQ(error.buttons, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(alerts->shown[0].window, &window);
    EXPECT_FALSE(alerts->shown[0].modal);
    EXPECT_EQ(alerts->shown[1].alert.messageText, QStringLiteral("Title"));
    EXPECT_EQ(alerts->shown[1].alert.informativeText, QStringLiteral("Message"));
    EXPECT_EQ(alerts->shown[1].alert.buttons, QStringList{QStringLiteral("OK")});
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(alerts->shown[2].alert.buttons, (QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")}));
    EXPECT_EQ(answers, (QList<bool>{true, false}));
}

// The message has to travel as plain data. If it were used as a format string, %d and %@ would be
// replaced or would read arguments that were not passed.
TEST_F(AppDelegateAlerts, TheModalAlertShowsPercentSignsLiterally)
{
    app.alertWithMessage(QStringLiteral("Export failed"), QStringLiteral("100% done, %d left, %@"));
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_TRUE(alerts->shown[0].modal);
    EXPECT_EQ(alerts->shown[0].alert.messageText, QStringLiteral("Export failed"));
    EXPECT_EQ(alerts->shown[0].alert.informativeText, QStringLiteral("100% done, %d left, %@"));
    EXPECT_EQ(alerts->shown[0].alert.buttons, QStringList{QStringLiteral("OK")});
}

TEST_F(AppDelegateAlerts, AnAlertAskedForOnAWorkerIsShownOnTheMainThread)
{
    std::thread worker([this] { app.showErrorAlertWithMessage(QStringLiteral("from a worker"), nullptr); });
    // The join comes before anything pumps the main thread's events, so a call that waited for the
    // main thread would hang here. It also makes it safe to read shown afterwards.
    worker.join();
    EXPECT_TRUE(alerts->shown.isEmpty());
    // At most 20 rounds of event handling, so an alert that gets lost ends in the failed ASSERT
    // below and not in an endless wait.
    for (int i = 0; i < 20 && alerts->shown.isEmpty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_EQ(alerts->shown.size(), 1);
    EXPECT_EQ(alerts->shown[0].thread, QCoreApplication::instance()->thread());
    EXPECT_EQ(alerts->shown[0].alert.informativeText, QStringLiteral("from a worker"));
}

TEST(KPLAlertPresenterTest, ASheetIsAWindowModalDialogThatDoesNotBlock)
{
    QWidget window;
    window.show();
    KPLAlertPresenter presenter;
    // Neither a button index nor the -1 that stands for closing without a button, so -2 means the
    // callback has not run yet.
    int closedWith = -2;
    presenter.showSheet(KPLAlert{KPLAlert::Warning, QStringLiteral("Title"), QStringLiteral("Info"),
                                 {QStringLiteral("OK"), QStringLiteral("Cancel")}},
                        &window, [&](int button) { closedWith = button; });
    auto *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), QStringLiteral("Title"));
    EXPECT_EQ(box->informativeText(), QStringLiteral("Info"));
    ASSERT_EQ(box->buttons().size(), 2);
    QAbstractButton *cancel = nullptr;
    // Found by its text, so the test does not depend on the order in which the box lists its
    // buttons.
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == QStringLiteral("Cancel")) {
            cancel = b;
        }
    }
    ASSERT_NE(cancel, nullptr);
    // Still -2 after showSheet has returned with the box open: this is the proof that the sheet
    // does not block.
    EXPECT_EQ(closedWith, -2);
    cancel->click();
    EXPECT_EQ(closedWith, 1);
}

// Escape, or the window's close button, picks the last button of an alert; an alert whose closing
// answers nothing (a question that must not be decided by accident) closes with no button.
TEST(KPLAlertPresenterTest, EscapeChoosesTheLastButtonUnlessClosingAnswersNothing)
{
    // The expected value is what the callback receives: 1 is the index of "Keep Mine", the last of
    // the two buttons, and -1 means that no button was chosen.
    struct Case {
        const char *name;
        bool closingAnswersNothing;
        bool byCloseButton;
        int expected;
    };
    const Case cases[] = {
        {"Escape", false, false, 1},
        {"Escape, answering nothing", true, false, -1},
        {"the close button, answering nothing", true, true, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that findChild cannot pick up the box of an earlier
        // round.
        QWidget window;
        window.show();
        KPLAlertPresenter presenter;
        KPLAlert alert{KPLAlert::Warning, QStringLiteral("Changed"), QStringLiteral("Info"),
                       {QStringLiteral("Reload"), QStringLiteral("Keep Mine")}};
        alert.closingAnswersNothing = c.closingAnswersNothing;
        int closedWith = -2;
        presenter.showSheet(alert, &window, [&](int button) { closedWith = button; });
        auto *box = window.findChild<QMessageBox *>();
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        QStringList visible;
        // Counts only buttons the user can see. One that is in the box but hidden or without width
        // is left out, and the alert's own two must remain.
        for (QAbstractButton *button : box->buttons()) {
            if (button->isVisible() && button->width() > 0) {
                visible << button->text();
            }
        }
        EXPECT_EQ(visible.size(), 2);
        if (c.byCloseButton) {
            box->close();
        } else {
            // The key goes to the box itself, which is why the test waited for it to be exposed
            // first.
            QTest::keyClick(box, Qt::Key_Escape);
        }
        EXPECT_EQ(closedWith, c.expected);
    }
}

TEST(KPLAlertPresenterTest, EveryLabelShowsMarkupAsTextAndOpensNoLink)
{
    QWidget window;
    KPLAlertPresenter presenter;
    const QString message = QStringLiteral("<b>Error</b>");
    const QString server = QStringLiteral("<a href=\"file:///tmp/x.desktop\">Open the fix</a>");
    presenter.showSheet(KPLAlert{KPLAlert::Warning, message, server, {QStringLiteral("OK")}}, &window, nullptr);
    auto *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    QStringList shown;
    for (const QLabel *label : box->findChildren<QLabel *>()) {
        // Labels without text, such as one that holds just an icon, have no markup to show and are
        // skipped.
        if (label->text().isEmpty()) {
            continue;
        }
        shown << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        EXPECT_FALSE(label->openExternalLinks()) << label->text().toStdString();
        EXPECT_FALSE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse) << label->text().toStdString();
    }
    // Without these two checks the loop above would also pass if it had found no label with text.
    EXPECT_TRUE(shown.contains(message));
    EXPECT_TRUE(shown.contains(server));
    box->close();
}

// An alert about a file names its path: the box is wide enough for it to read as a sentence, on
// a few lines, not a column of short pieces.
TEST(KPLAlertPresenterTest, AnAlertIsWideEnoughForAPathOnAFewLines)
{
    QWidget window;
    window.show();
    KPLAlertPresenter presenter;
    const QString info = QStringLiteral(
        "/home/someone/Documents/Projects/Writing/a rather long folder name/notes/shopping list for the weekend.md "
        "could not be read.");
    presenter.showSheet(KPLAlert{KPLAlert::Warning, QStringLiteral("Error:"), info, {QStringLiteral("OK")}}, &window,
                        nullptr);
    auto *box = window.findChild<QMessageBox *>();
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    const QLabel *shown = nullptr;
    for (const QLabel *label : box->findChildren<QLabel *>()) {
        if (label->text() == info) {
            shown = label;
        }
    }
    ASSERT_NE(shown, nullptr);
    const QFontMetrics metrics(shown->font());
    EXPECT_GE(box->width(), 50 * metrics.averageCharWidth());
    EXPECT_LE(box->width(), box->screen()->availableGeometry().width());
    // Lays the text out again at the label's real width. The height of 10000 is merely ample room,
    // so the width alone decides where the lines break.
    const int lines = metrics.boundingRect(QRect(0, 0, shown->width(), 10000), Qt::TextWordWrap, info).height()
        / metrics.lineSpacing();
    EXPECT_LE(lines, 3) << "the path wraps over " << lines << " lines";
    box->close();
}

TEST(AppDelegateFileServices, FoldersAreMadeWhenMissingAndItemsGoToTheTrash)
{
    AppDelegate app;
    const QString folder = VornTest::homePath() + QStringLiteral("/a/b/c");
    app.createURLIfNotExist(QUrl::fromLocalFile(folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    const QString file = VornTest::homePath() + QStringLiteral("/file");
    ASSERT_TRUE(VornTest::writeFile(file, "x"));
    // The path exists already, but as a file: the call must leave it alone and not put a folder in
    // its place.
    app.createURLIfNotExist(QUrl::fromLocalFile(file));
    EXPECT_TRUE(QFileInfo(file).isFile());

    app.moveFileOrDirToTrashWithPath(file);
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST(AppDelegateFileServices, ItemStaysWithAReasonWhenTheTrashCannotBeMade)
{
    AppDelegate app;
    // On Linux desktops the user's trash is the Trash folder below XDG_DATA_HOME, so pointing the
    // variable here lets the test spoil the trash without touching the usual one.
    const QString data = VornTest::homePath() + QStringLiteral("/trashless");
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.toUtf8());
    // A file where the trash folder should be: nothing can go there.
    ASSERT_TRUE(VornTest::writeFile(data + QStringLiteral("/Trash"), "not a folder"));
    const QString file = VornTest::homePath() + QStringLiteral("/kept");
    ASSERT_TRUE(VornTest::writeFile(file, "x"));
    QString reason;
    EXPECT_FALSE(app.moveFileOrDirToTrashWithPath(file, &reason));
    // The environment belongs to the whole process, so the old value goes back before the checks,
    // whatever their outcome.
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_FALSE(reason.isEmpty());
    // A trash folder keeps its items in a subfolder named files. This makes sure the item was not
    // put into such a folder beside itself when the real one was out of reach.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath() + QStringLiteral("/files/kept")));
}
