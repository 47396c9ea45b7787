/*
 * Checks what a document does when the file it was read from disappears while it holds unsaved
 * edits. The fixture reads a real file and then changes the text, so the document and the disk
 * differ from the start. Saves that run by themselves must refuse, report failure and raise a
 * single alert between them, while the user's own Save may write the file again if its folder
 * still exists. A document whose file was never there is the contrast: its missing path counts as
 * new, not as deleted.
 */
#include "tests/kit/AppDelegateHolder.h"
#include "app/SharedServices.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTextDocument>

#include <functional>

namespace {

// The order of the members matters: app is declared before doc, so it is built first and destroyed
// last, and the document never outlives it.
class DeletedFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.owners().services->setAlertPresenter(alerts);
        folder = VornTest::homePath() + QStringLiteral("/notes/sub");
        ASSERT_TRUE(QDir().mkpath(folder));
        path = folder + QStringLiteral("/a.md");
        ASSERT_TRUE(VornTest::writeFile(path, "before\n"));
        QString error;
        ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) << error.toStdString();
        doc.setFileURL(QUrl::fromLocalFile(path));
        doc.textStorage()->setPlainText(QStringLiteral("after\n"));
    }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    KPLDocument doc;
    QString folder;
    QString path;
};

} // namespace

TEST_F(DeletedFile, AutomaticSavesLeaveTheDeletedPathAloneAndSayItOnce)
{
    // The file alone, or the folder above it.
    for (const bool wholeFolder : {false, true}) {
        SCOPED_TRACE(wholeFolder ? "folder deleted" : "file deleted");
        // The second round finds "file\n" here, left by the first, and starts again from a known
        // file.
        ASSERT_TRUE(VornTest::writeFile(path, "before\n"));
        alerts->clear();
        // Each round has its own text, so the final comparison shows that this round's Save did
        // the writing.
        doc.textStorage()->setPlainText(wholeFolder ? QStringLiteral("folder\n") : QStringLiteral("file\n"));
        ASSERT_TRUE(doc.hasUnautosavedChanges());
        // Removes notes, the parent of sub, so in the second round two levels of folders are
        // missing and not just one.
        ASSERT_TRUE(wholeFolder ? QDir(VornTest::homePath() + QStringLiteral("/notes")).removeRecursively()
                                : QFile::remove(path));
        ASSERT_TRUE(doc.isFileDeleted());

        QList<bool> results;
        doc.saveCurrentDocument();                                     // the 600-s timer
        doc.autosaveInPlace([&](bool ok, const QString &) { results << ok; });
        doc.saveDocument([&](bool ok, const QString &) { results << ok; }); // leaving a tab
        // Three saves but two results, as saveCurrentDocument takes no callback. Both callbacks
        // must have run before their calls returned.
        EXPECT_EQ(results, (QList<bool>{false, false}));
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(QFileInfo::exists(folder), !wholeFolder) << "the deleted folder came back";
        // Three refused saves share one alert; its text names the file.
        ASSERT_EQ(alerts->shown.size(), 1);
        EXPECT_TRUE(alerts->shown[0].alert.messageText.contains(QStringLiteral("a.md")));
        EXPECT_TRUE(doc.isDocumentEdited()) << "the edits stay with the document";

        // The user's own Save writes the file again, and a later deletion is told again; a folder
        // that is gone is never made again (that would leave a copy apart from a renamed one):
        // the Save says so and the text stays in the tab.
        doc.saveDocument(static_cast<QObject *>(nullptr));
        if (wholeFolder) {
            EXPECT_FALSE(QFileInfo::exists(folder)) << "the deleted folder came back";
            ASSERT_EQ(alerts->shown.size(), 2);
            EXPECT_TRUE(alerts->shown[1].alert.informativeText.contains(QStringLiteral("is no longer there")))
                << alerts->shown[1].alert.informativeText.toStdString();
            EXPECT_TRUE(doc.isDocumentEdited());
            // With the folder put back from outside, the same Save that just failed goes through.
            ASSERT_TRUE(QDir().mkpath(folder));
            doc.saveDocument(static_cast<QObject *>(nullptr));
        }
        EXPECT_EQ(VornTest::readFile(path), wholeFolder ? QByteArray("folder\n") : QByteArray("file\n"));
        EXPECT_FALSE(doc.isDocumentEdited());
        // The write must also end the deleted state, as the next round needs a fresh deletion to
        // be noticed and told.
        EXPECT_FALSE(doc.isFileDeleted());
    }
}

// The same callback form of saveDocument that refuses a deleted file must write here, and into a
// folder the test has not made, because this document has neither read nor written the target
// before.
TEST_F(DeletedFile, ADocumentThatNeverHadItsFileSavesAsBefore)
{
    KPLDocument fresh;
    const QString target = VornTest::homePath() + QStringLiteral("/new/b.md");
    fresh.setFileURL(QUrl::fromLocalFile(target));
    fresh.textStorage()->setPlainText(QStringLiteral("new\n"));
    EXPECT_FALSE(fresh.isFileDeleted());
    bool saved = false;
    fresh.saveDocument([&](bool ok, const QString &) { saved = ok; });
    EXPECT_TRUE(saved);
    EXPECT_EQ(VornTest::readFile(target), QByteArray("new\n"));
    EXPECT_TRUE(alerts->shown.isEmpty());
}
