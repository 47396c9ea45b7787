// Files of an external folder that another program renames or moves while they are open: the
// document follows its file, and nothing is written under the old name.
#include "tests/kit/AppDelegateHolder.h"
#include "external/core/ExternalFolders.h"
#include "app/SharedServices.h"
#include "tests/app/KPLDocumentTestSupport.h"

#include "external/core/KPLExternalCategoryItem.h"
#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTextCursor>
#include <QTextDocument>

#include <cstdio>

namespace {

bool moveOutside(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The external folder "repo" holding notes/ideas.md, open with an edit not saved yet.
class MovedFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.owners().services->setAlertPresenter(alerts);
        root = VornTest::homePath() + QStringLiteral("/repo");
        ASSERT_TRUE(VornTest::writeFile(root + QStringLiteral("/notes/ideas.md"), "# Ideas\n"));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/archive")));
        auto top = std::make_shared<KPLBaseTreeItem>();
        top->children() << KPLExternalCategoryItem::initWithRootSource(
            std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(root)));
        app.owners().externalFolders->externalTreeData() << top;
        ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(path("notes/ideas.md")), KPLDocument::markdownTypeName(), nullptr));
        ASSERT_TRUE(doc.isExternalInnerDocument());
        QObject::connect(&doc, &KPLDocument::fileFollowed, &observer, [this](const QString &to) { followed << to; });
        QTextCursor cursor(doc.textStorage());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(QStringLiteral("mine\n"));
    }

    QString path(const QString &relative) const { return root + QLatin1Char('/') + relative; }
    QString filePath() const { return doc.fileURL().toLocalFile(); }
    QStringList filesUnder(const QString &folder) const
    {
        QStringList files;
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
            files << (info.isDir() ? filesUnder(info.filePath()) : QStringList{info.filePath().mid(root.size() + 1)});
        }
        return files;
    }
    // What the external folders' watcher posts a moment after entries moved into `folders`.
    static void folderWatcherSaw(const QStringList &folders)
    {
        NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                                                 nullptr, {{QStringLiteral("changePaths"), folders}});
    }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlertPresenter> alerts = makeAnsweringAlerts();
    QString root;
    KPLDocument doc;
    QObject observer;
    QStringList followed;
};

} // namespace

// `mv`, `git mv` and a file manager rename the file or a folder above it; a move into another
// folder of the external folder shows in the folder watcher's report. The tab follows, and the
// next save (here the autosave) writes the new path only.
TEST_F(MovedFile, ARenameOrMoveInsideTheExternalFolderIsFollowedAndSavedThere)
{
    struct Case {
        const char *name;
        const char *from;
        const char *to;
        const char *seenIn; // the folder the watcher reports, or none
        const char *now;    // the document's file afterwards
    };
    const Case cases[] = {
        {"renamed in its folder", "notes/ideas.md", "notes/ideas-renamed.md", nullptr, "notes/ideas-renamed.md"},
        {"its folder renamed", "notes", "thoughts", nullptr, "thoughts/ideas.md"},
        {"moved to another folder", "notes/ideas.md", "archive/ideas.md", "archive", "archive/ideas.md"},
    };
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (round++ > 0) {
            // Each case starts from notes/ideas.md again.
            ASSERT_TRUE(QDir(root).removeRecursively());
            ASSERT_TRUE(VornTest::writeFile(path("notes/ideas.md"), "# Ideas\n"));
            ASSERT_TRUE(QDir().mkpath(path("archive")));
            ASSERT_TRUE(doc.readFromURL(QUrl::fromLocalFile(path("notes/ideas.md")), KPLDocument::markdownTypeName(), nullptr));
            QTextCursor cursor(doc.textStorage());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(QStringLiteral("mine\n"));
        }
        alerts->clear();
        followed.clear();
        ASSERT_TRUE(moveOutside(path(QString::fromUtf8(c.from)), path(QString::fromUtf8(c.to))));
        if (c.seenIn) {
            // Before the watcher reports it, the file is not found, and not yet taken for deleted.
            doc.autosaveInPlace();
            EXPECT_TRUE(alerts->shown.isEmpty());
            folderWatcherSaw({path(QString::fromUtf8(c.seenIn))});
        } else {
            doc.checkFileChangedOnDisk();
        }
        EXPECT_EQ(filePath(), path(QString::fromUtf8(c.now)));
        EXPECT_EQ(followed, QStringList{path(QString::fromUtf8(c.now))});
        EXPECT_TRUE(doc.isDocumentEdited());

        doc.autosaveInPlace();
        EXPECT_EQ(VornTest::readFile(path(QString::fromUtf8(c.now))), QByteArray("# Ideas\nmine\n"));
        EXPECT_EQ(filesUnder(root), QStringList{QString::fromUtf8(c.now)}) << "nothing written under the old name";
        EXPECT_TRUE(alerts->shown.isEmpty()) << "no \"deleted\" alert";
    }
}

// A save that comes before any event found the file renamed looks for it itself.
TEST_F(MovedFile, TheUsersSaveRightAfterARenameWritesTheNewNameOnly)
{
    ASSERT_TRUE(moveOutside(path("notes/ideas.md"), path("notes/ideas-2.md")));
    doc.saveDocument(static_cast<QObject *>(nullptr));
    EXPECT_EQ(filesUnder(root), QStringList{QStringLiteral("notes/ideas-2.md")});
    EXPECT_EQ(VornTest::readFile(path("notes/ideas-2.md")), QByteArray("# Ideas\nmine\n"));
}

// Out of every external folder, or deleted: as before, the tab holds the only copy, and once the
// moment a move takes to show has passed, the automatic save says the file was deleted.
TEST_F(MovedFile, AMoveOutOfTheExternalFolderOrADeletionIsADeletion)
{
    const QString elsewhere = VornTest::homePath() + QStringLiteral("/elsewhere/ideas.md");
    ASSERT_TRUE(moveOutside(path("notes/ideas.md"), elsewhere));
    folderWatcherSaw({QFileInfo(elsewhere).absolutePath()});
    EXPECT_EQ(filePath(), path("notes/ideas.md"));
    EXPECT_TRUE(doc.wouldLoseTextOnClose());

    doc.autosaveInPlace();
    EXPECT_TRUE(alerts->shown.isEmpty()) << "not yet: a move may still show";
    ASSERT_TRUE(VornTest::waitUntil([&] { return !alerts->shown.isEmpty(); }, 8000));
    EXPECT_TRUE(alerts->shown[0].alert.messageText.contains(QStringLiteral("was deleted")));
    EXPECT_FALSE(QFileInfo::exists(path("notes/ideas.md")));
    EXPECT_EQ(VornTest::readFile(elsewhere), QByteArray("# Ideas\n"));
}
