#include "library/KPLBaseWindowController.h"

#include <gtest/gtest.h>

TEST(ProposedFileName, ReplacesSlashesAndCutsWholeCharactersAt200Bytes)
{
    const QString cjk = QString(100, QChar(0x65e5));                    // 3 bytes each
    const QString emoji = QString::fromUtf8("😀").repeated(60);         // 4 bytes each
    const struct {
        QString name;
        QString expected;
    } cases[] = {
        {QStringLiteral("Plan/Q3"), QStringLiteral("Plan-Q3")},
        {QStringLiteral("/a//b/"), QStringLiteral("-a--b-")},
        {QString(200, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        {QString(201, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        {cjk, cjk.left(66)},
        {emoji, emoji.left(100)},
    };
    for (const auto &c : cases) {
        const QString got = KPLBaseWindowController::proposedFileName(c.name);
        EXPECT_EQ(got, c.expected) << c.name.toStdString();
        EXPECT_LE(got.toUtf8().size(), 200);
    }
}
