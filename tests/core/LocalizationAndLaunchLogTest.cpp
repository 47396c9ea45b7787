#include "core/LaunchLog.h"
#include "core/LocalizedStrings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

TEST(LocalizedStrings, LooksUpTextsAndFallsBackToTheKey)
{
    const QString path = VornTest::homePath() + QStringLiteral("/de.strings.json");
    ASSERT_TRUE(VornTest::writeFile(path, R"({"Export as PDF...": "Als PDF exportieren …", "n": 3})"));
    const LocalizedStrings table = LocalizedStrings::fromFile(path);
    EXPECT_EQ(table.text(QStringLiteral("Export as PDF...")), QStringLiteral("Als PDF exportieren …"));
    EXPECT_EQ(table.text(QStringLiteral("n")), QStringLiteral("n")) << "non-text entries are ignored";
    EXPECT_EQ(table.text(QStringLiteral("Version %@ (%@)")), QStringLiteral("Version %@ (%@)"));

    ASSERT_TRUE(VornTest::writeFile(path, "not json"));
    EXPECT_EQ(LocalizedStrings::fromFile(path).text(QStringLiteral("Error:")), QStringLiteral("Error:"));
    EXPECT_EQ(LocalizedStrings::fromFile(path + QStringLiteral(".missing")).size(), 0);
}

TEST(LocalizedStrings, FormatFillsPlacesInOrderAndNeverInsideAValue)
{
    struct Case {
        const char *format;
        QStringList values;
        const char *expected;
    };
    const Case cases[] = {
        {"Blog: %@ (%@) is added!", {"Notes", "https://a.example"}, "Blog: Notes (https://a.example) is added!"},
        {"%@ already added!", {"50%@ off"}, "50%@ off already added!"},
        {"%@ and %@", {"%@", "b"}, "%@ and b"},
        {"%@ and %@", {"a"}, "a and %@"},
        {"no places", {"a"}, "no places"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(KPLFormatString(QString::fromUtf8(c.format), c.values), QString::fromUtf8(c.expected)) << c.format;
    }
}

TEST(LocalizedStrings, ProgramTableAnswersFromAnyThread)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int j = 0; j < 100; ++j) {
                const QString key = QStringLiteral("No entry %1").arg(j);
                if (KPLLocalizedString(key) != key) {
                    ++wrong;
                }
            }
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

TEST(LaunchLog, HeaderIsTwoLineFeedsALineOfEqualsAndTheUtcLaunchDate)
{
    const QDateTime now(QDate(2024, 1, 2), QTime(5, 4, 5), QTimeZone(2 * 3600));
    const QByteArray header = LaunchLog::launchHeader(now);
    ASSERT_TRUE(header.startsWith("\n\n"));
    const QList<QByteArray> lines = header.mid(2).split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_TRUE(lines[0].endsWith("] " + QByteArray(62, '='))) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith("] NEW LAUNCH (2024-01-02 03:04:05 +0000)")) << lines[1].constData();
    EXPECT_TRUE(lines[1].startsWith("2024-01-02 05:04:05.000 Vorn[")) << lines[1].constData();
    EXPECT_EQ(LaunchLog::path(), QDir::homePath() + QStringLiteral("/.local/share/Vorn/Vorn.log"));
}

TEST(LaunchLog, EachLaunchAppendsItsHeaderAndTheProgramsOutput)
{
    // Counts the launches of this test alone, whatever tests before it in the process logged.
    QFile::remove(LaunchLog::path());
    GTEST_FLAG_SET(death_test_style, "fast"); // fork: the child keeps this test's home
    for (int launch = 0; launch < 2; ++launch) {
        EXPECT_EXIT(
            {
                if (!LaunchLog::start()) {
                    std::_Exit(3);
                }
                std::printf("output of launch %d\n", launch);
                std::fprintf(stderr, "message of launch %d\n", launch);
                std::fflush(nullptr);
                std::_Exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }
    const QByteArray log = VornTest::readFile(LaunchLog::path());
    ASSERT_TRUE(log.startsWith("\n\n")) << log.constData();
    EXPECT_EQ(log.count("NEW LAUNCH ("), 2);
    EXPECT_EQ(log.count(QByteArray(62, '=') + '\n'), 2);
    EXPECT_TRUE(log.contains("output of launch 0\n"));
    EXPECT_TRUE(log.contains("message of launch 1\n"));
    EXPECT_LT(log.indexOf("launch 0"), log.lastIndexOf("NEW LAUNCH ("));
}

TEST(LaunchLog, QtMessagesLandInTheLogAsLoggedLinesWithTheirKind)
{
    QFile::remove(LaunchLog::path());
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            if (!LaunchLog::start()) {
                std::_Exit(3);
            }
            LaunchLog::installMessageHandler();
            qDebug("plain note");
            qWarning("socket %d refused", 7);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const QList<QByteArray> lines = VornTest::readFile(LaunchLog::path()).split('\n');
    const auto lineWith = [&](const QByteArray &text) {
        for (const QByteArray &line : lines) {
            if (line.contains(text)) {
                return line;
            }
        }
        return QByteArray();
    };
    EXPECT_TRUE(lineWith("plain note").endsWith("] plain note"));
    EXPECT_TRUE(lineWith("socket 7").endsWith("] Warning: socket 7 refused"));
    EXPECT_TRUE(lineWith("socket 7").contains(" Vorn[")) << lineWith("socket 7").constData();
}
