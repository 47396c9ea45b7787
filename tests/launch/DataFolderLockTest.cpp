// The program started as `vorn` starts it, on a data folder another program holds or whose lock
// can't be written: a refused start says why in a window (naming the program that holds the
// folder), and a lock file or data folder that can't be written still locks the folder while the
// program says what it can't write.
#include "tests/app/LibraryFolderSupport.h"

#include "launch/VornLaunch.h"
#include "core/MyPreferences.h"
#include "platform/Bookmark.h"
#include "platform/InstanceMessage.h"
#include "platform/SingleInstance.h"
#include "platform/StorageRoot.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

namespace {

VornLaunch::Options asVornStarts()
{
    VornLaunch::Options options;
    options.launchLog = false;
    options.quitSignals = false;
    return options;
}

QString lockFile()
{
    return QDir(StorageRoot::dataRoot()).filePath(SingleInstance::dataLockName());
}

// The texts of the message box named `name` once it shows on the screen; a window the start
// waits on is closed with its OK.
class MessageWatch
{
public:
    MessageWatch(const QString &name, bool close)
    {
        QObject::connect(&m_poll, &QTimer::timeout, [this, name, close] {
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(widget);
                if (box && box->objectName() == name && box->isVisible() && m_text.isEmpty()) {
                    m_text = box->text() + QLatin1Char('\n') + box->informativeText();
                    if (close) {
                        box->accept();
                    }
                }
            }
        });
        m_poll.start(20);
    }
    QString text() const { return m_text; }

private:
    QTimer m_poll;
    QString m_text;
};

bool makeLibrary()
{
    const QString lib = VornTest::homePath() + QStringLiteral("/Vorn Library");
    if (!makeLibraryFolder(lib)) {
        return false;
    }
    MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
    MyPreferences::sharedInstance()->setIsAppInstalled(true);
    return true;
}

} // namespace

TEST(DataFolderLock, ARefusedStartSaysWhyInAWindow)
{
    ASSERT_TRUE(QDir().mkpath(StorageRoot::dataRoot()));
    // Another program holds the folder's lock; it wrote nothing into the lock file.
    QProcess holder;
    holder.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import fcntl, sys, time\n"
                                 "f = open(sys.argv[1], 'a')\n"
                                 "fcntl.flock(f, fcntl.LOCK_EX)\n"
                                 "print('held', flush=True)\n"
                                 "time.sleep(120)\n"),
                  lockFile()});
    ASSERT_TRUE(holder.waitForReadyRead(20000)) << holder.readAllStandardError().toStdString();
    const auto stop = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished();
    });
    {
        MessageWatch refusal(QStringLiteral("startRefusal"), true);
        VornLaunch launch;
        EXPECT_EQ(launch.start({}, asVornStarts()), 1);
        EXPECT_TRUE(refusal.text().contains(QStringLiteral("process %1 (python3)").arg(holder.processId())))
            << refusal.text().toStdString();
        EXPECT_TRUE(refusal.text().contains(StorageRoot::dataRoot())) << refusal.text().toStdString();
    }
    holder.kill();
    holder.waitForFinished();

    // A lock file nobody may open: the start can't know whether another program holds it.
    ASSERT_TRUE(QFile::setPermissions(lockFile(), {}));
    VornTest::FileModesHold modes;
    MessageWatch refusal(QStringLiteral("startRefusal"), true);
    VornLaunch launch;
    EXPECT_EQ(launch.start({}, asVornStarts()), 1);
    EXPECT_TRUE(refusal.text().contains(QStringLiteral("its lock file %1 can't be opened (Permission denied)").arg(lockFile())))
        << refusal.text().toStdString();
}

TEST(DataFolderLock, ALockFileThatCanOnlyBeReadStillLocksTheFolderAndTheProgramSaysSo)
{
    ASSERT_TRUE(makeLibrary());
    ASSERT_TRUE(VornTest::writeFile(lockFile(), ""));
    ASSERT_TRUE(QFile::setPermissions(lockFile(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    MessageWatch notice(QStringLiteral("dataFolderNotice"), false);
    VornLaunch launch;
    {
        VornTest::FileModesHold modes;
        ASSERT_EQ(launch.start({}, asVornStarts()), -1);
    }
    ASSERT_TRUE(VornTest::waitUntil([&] { return launch.isLaunchFinished() && !notice.text().isEmpty(); }, 60000))
        << notice.text().toStdString();
    EXPECT_TRUE(notice.text().contains(QStringLiteral("Vorn's lock file can't be written (%1: Permission denied)").arg(lockFile())))
        << notice.text().toStdString();

    // A start from another session (another runtime folder) finds the folder held by this program.
    QTemporaryDir runtime;
    SingleInstance other(runtime.filePath(QStringLiteral("vorn.sock")));
    other.setDataFolder(StorageRoot::dataRoot());
    QString error;
    EXPECT_EQ(other.start(InstanceMessage(), 1000, &error), SingleInstance::Role::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("another Vorn (process %1 ").arg(::getpid()))) << error.toStdString();
}

TEST(DataFolderLock, ADataFolderThatCantBeWrittenIsLockedAndTheProgramSaysWhatItCantKeep)
{
    ASSERT_TRUE(makeLibrary());
    const QString data = StorageRoot::dataRoot();
    ASSERT_TRUE(QDir().mkpath(data));
    const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
    ASSERT_TRUE(QFile::setPermissions(data, readOnly));
    const auto writable = qScopeGuard([&data] { QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner); });
    MessageWatch notice(QStringLiteral("dataFolderNotice"), false);
    VornLaunch launch;
    VornTest::FileModesHold modes;
    ASSERT_EQ(launch.start({}, asVornStarts()), -1);
    ASSERT_TRUE(VornTest::waitUntil([&] { return launch.isLaunchFinished() && !notice.text().isEmpty(); }, 60000))
        << notice.text().toStdString();
    EXPECT_TRUE(notice.text().contains(QStringLiteral("Vorn's data folder %1 can't be written (Permission denied)").arg(data)))
        << notice.text().toStdString();
    EXPECT_FALSE(QFileInfo::exists(lockFile()));

    QTemporaryDir runtime;
    SingleInstance other(runtime.filePath(QStringLiteral("vorn.sock")));
    other.setDataFolder(data);
    QString error;
    EXPECT_EQ(other.start(InstanceMessage(), 1000, &error), SingleInstance::Role::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("another Vorn"))) << error.toStdString();
}
