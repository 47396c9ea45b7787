// Moving files and folders to the desktop's Trash: a name the Trash already holds gets a number
// before its extension, and the Trash's record of each item names where it came from.
#include "platform/Trash.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace {

QString trashInfoPath(const QString &trashed)
{
    return QFileInfo(trashed).absolutePath() + QStringLiteral("/../info/") + QFileInfo(trashed).fileName()
        + QStringLiteral(".trashinfo");
}

TEST(Trash, ATakenNameGetsItsNumberBeforeTheExtension)
{
    const QString home = VornTest::homePath() + QStringLiteral("/trash-names");
    const QString files = Trash::homeTrashPath() + QStringLiteral("/files");
    const struct {
        const char *name;
        bool folder;
        const char *second; // the name of the second item of that name in the Trash
        const char *third;
    } cases[] = {
        {"Letter to Ann.md", false, "Letter to Ann-0001.md", "Letter to Ann-0002.md"},
        {"archive.tar.gz", false, "archive.tar-0001.gz", "archive.tar-0002.gz"},
        {".profile", false, ".profile-0001", ".profile-0002"},
        {"pictures", true, "pictures-0001", "pictures-0002"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        QStringList landed;
        for (int round = 0; round < 3; ++round) {
            const QString folder = home + QStringLiteral("/%1").arg(round);
            const QString path = folder + QLatin1Char('/') + name;
            const QByteArray content = QByteArray::number(round);
            if (c.folder) {
                ASSERT_TRUE(VornTest::writeFile(path + QStringLiteral("/inside.txt"), content));
            } else {
                ASSERT_TRUE(VornTest::writeFile(path, content));
            }
            QString reason;
            QString trashed;
            ASSERT_TRUE(Trash::moveToTrash(path, &reason, &trashed)) << reason.toStdString();
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_EQ(VornTest::readFile(c.folder ? trashed + QStringLiteral("/inside.txt") : trashed), content);
            // Put back from the Trash, it returns where it was.
            const QByteArray info = VornTest::readFile(trashInfoPath(trashed));
            EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + QUrl::toPercentEncoding(path, "/") + "\nDeletionDate="))
                << info.toStdString();
            landed << QFileInfo(trashed).fileName();
            EXPECT_EQ(QFileInfo(trashed).absolutePath(), QFileInfo(files).absoluteFilePath());
        }
        EXPECT_EQ(landed, (QStringList{name, QString::fromUtf8(c.second), QString::fromUtf8(c.third)}));
    }
}

} // namespace
