// The publish command the user pastes into a terminal: paths and addresses stay single words.
#include "library/KPLTreeViewController.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

TEST(PublishCommand, argumentsAreSingleQuotedWords)
{
    EXPECT_EQ(KPLTreeViewController::publishCommand(QStringLiteral("/s/out"), QStringLiteral("/l/sh_7.sh"), false,
                                                    QStringLiteral("https://x")),
              QStringLiteral("cd '/s/out' && sh '/l/sh_7.sh'\n"));
    EXPECT_EQ(KPLTreeViewController::publishCommand(QStringLiteral("P"), QStringLiteral("S"), true,
                                                    QStringLiteral("URL")),
              QStringLiteral("cd 'P' && sh 'S' && xdg-open 'URL'\n"));
    // A site without an address has nothing to open.
    for (const QString &none : {QString(), QStringLiteral(" \t")}) {
        EXPECT_EQ(KPLTreeViewController::publishCommand(QStringLiteral("P"), QStringLiteral("S"), true, none),
                  QStringLiteral("cd 'P' && sh 'S'\n"));
    }
}

TEST(PublishCommand, quotedTextReachesTheShellUnchanged)
{
    const QString texts[] = {
        QStringLiteral("\"$(touch x)"), QStringLiteral("it's"), QStringLiteral("a b\tc"),
        QStringLiteral("`id`;$HOME\\n"), QStringLiteral("''"), QString(),
    };
    for (const QString &text : texts) {
        QProcess sh;
        sh.start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + KPLTreeViewController::shellQuoted(text)});
        ASSERT_TRUE(sh.waitForFinished(5000)) << qPrintable(text);
        EXPECT_EQ(sh.exitCode(), 0) << qPrintable(text);
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), text);
    }
}

TEST(PublishCommand, scriptFileIsPrivateToTheUser)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("logs"));
    constexpr auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    for (const QByteArray &text : {QByteArray("echo 2026 beta\n"), QByteArray("echo again\n")}) {
        const QString path = KPLTreeViewController::writePublishScript(folder, 7, QString::fromUtf8(text));
        ASSERT_EQ(path, folder + QStringLiteral("/sh_7.sh"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), text);
        EXPECT_EQ(file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), ownerOnly);
        EXPECT_EQ(QFile::permissions(folder) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                  ownerOnly | QFileDevice::ExeOwner);
    }
    EXPECT_TRUE(KPLTreeViewController::writePublishScript(QString(), 7, QStringLiteral("x")).isEmpty());
}
