#include "core/DateExt.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <gtest/gtest.h>

namespace {

void useZone(const char16_t *zone)
{
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(icu::UnicodeString(zone)));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
}

const QDateTime kLeapDay = QDateTime::fromMSecsSinceEpoch(1709211909042); // 2024-02-29 13:05:09.042 UTC

} // namespace

TEST(DateText, FormatsInTheDefaultTimeZoneWithMilliseconds)
{
    useZone(u"UTC");
    EXPECT_EQ(DateExt::stringFormDate(kLeapDay), QStringLiteral("2024-02-29T13:05:09.042"));
    useZone(u"Asia/Tokyo");
    EXPECT_EQ(DateExt::stringFormDate(kLeapDay), QStringLiteral("2024-02-29T22:05:09.042"));
    EXPECT_EQ(DateExt::dateFormString(QStringLiteral("2024-02-29T22:05:09.042")).toMSecsSinceEpoch(),
              kLeapDay.toMSecsSinceEpoch());
    EXPECT_TRUE(DateExt::stringFormDate(QDateTime()).isEmpty());
}

TEST(DateText, ParsesOnlyTextThatMatchesThePatternInFull)
{
    useZone(u"Europe/Berlin");
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch());
    EXPECT_EQ(DateExt::dateFormString(DateExt::stringFormDate(now)).toMSecsSinceEpoch(), now.toMSecsSinceEpoch());

    for (const char *bad : {"", "2024-02-29", "2024-02-30T00:00:00.000", "2024-02-29T13:05:09.042Z",
                            "2024-02-29 13:05:09.042", "2024-02-29T25:05:09.042", "yesterday"}) {
        EXPECT_FALSE(DateExt::dateFormString(QString::fromLatin1(bad)).isValid()) << bad;
    }
}

TEST(DateText, FormatsInACallersPatternWithOneFormatterPerPattern)
{
    useZone(u"UTC");
    const struct {
        const char16_t *pattern;
        const char *expected;
    } cases[] = {
        {u"M/d/yyyy H:m aa", "2/29/2024 13:5 PM"},
        {u"yyyy.MM.dd", "2024.02.29"},
        {u"'at' HH:mm", "at 13:05"},
        {u"M/d/yyyy H:m aa", "2/29/2024 13:5 PM"}, // the cached formatter again
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DateExt::stringFormDate(kLeapDay, QString::fromUtf16(c.pattern)), QString::fromUtf8(c.expected))
            << c.expected;
    }
    useZone(u"Asia/Tokyo");
    EXPECT_EQ(DateExt::stringFormDate(kLeapDay, QStringLiteral("H:m")), QStringLiteral("22:5"))
        << "a new time zone reaches the cached formatters";
    EXPECT_TRUE(DateExt::stringFormDate(kLeapDay, QString()).isEmpty());
    EXPECT_TRUE(DateExt::stringFormDate(QDateTime(), QStringLiteral("yyyy")).isEmpty());
    EXPECT_EQ(DateExt::stringFormDate(kLeapDay), QStringLiteral("2024-02-29T22:05:09.042"));
}

// Lists, the backup time, the quick search and quick notes write the time of day in the locale's
// own form: minutes with their leading zero, the locale's clock, the day period only with a
// 12-hour clock. The rest of the pattern stays.
TEST(DateText, TimesOfDayAreWrittenInTheLocalesOwnForm)
{
    useZone(u"UTC");
    const QDateTime morning = QDateTime::fromMSecsSinceEpoch(1709197509000); // 2024-02-29 09:05:09 UTC
    const struct {
        const char *locale;
        const char16_t *pattern;
        const char *expected;
    } cases[] = {
        {"en_US", u"M/d/yyyy H:m aa", "2/29/2024 1:05 PM"},
        {"en_US", u"yyyy-M-d H:m aa", "2024-2-29 1:05 PM"},
        {"en_US", u"yyyy-MM-dd HH:mm:ss aa", "2024-02-29 1:05:09 PM"},
        {"de_DE", u"M/d/yyyy H:m aa", "2/29/2024 13:05"},
        {"de_DE", u"yyyy-MM-dd HH:mm:ss aa", "2024-02-29 13:05:09"},
        {"en_US", u"yyyy/M/d", "2024/2/29"},
        {"en_US", u"'at' H:m 'o''clock'", "at 1:05 PM o'clock"},
    };
    for (const auto &c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        EXPECT_EQ(DateExt::stringFormDateInLocaleTime(kLeapDay, QString::fromUtf16(c.pattern)), QString::fromUtf8(c.expected))
            << c.locale << " " << c.expected;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    EXPECT_EQ(DateExt::stringFormDateInLocaleTime(morning, QStringLiteral("M/d/yyyy H:m aa")), QStringLiteral("2/29/2024 9:05 AM"));
    EXPECT_TRUE(DateExt::stringFormDateInLocaleTime(kLeapDay, QString()).isEmpty());
}
