#include "core/DateExt.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <QHash>

#include <map>
#include <memory>
#include <string>

namespace {

const icu::UnicodeString kStoredPattern(u"yyyy-MM-dd'T'HH:mm:ss.SSS");

icu::UnicodeString icuString(const QString &s)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(s.utf16()), int32_t(s.size()));
}

// A formatter is costly to build: one per pattern and thread, all rebuilt when the default locale
// or time zone changes. Lists format thousands of dates with one or two patterns.
icu::SimpleDateFormat *formatter(const icu::UnicodeString &pattern)
{
    struct Cache {
        std::string locale;
        icu::UnicodeString zone;
        std::map<icu::UnicodeString, std::unique_ptr<icu::SimpleDateFormat>> byPattern;
    };
    thread_local Cache cache;

    const icu::Locale &locale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    if (zone) {
        zone->getID(zoneID);
    }
    if (cache.locale != locale.getName() || cache.zone != zoneID) {
        cache.byPattern.clear();
        cache.locale = locale.getName();
        cache.zone = zoneID;
    }
    auto found = cache.byPattern.find(pattern);
    if (found != cache.byPattern.end()) {
        return found->second.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    made->setLenient(false);
    return cache.byPattern.emplace(pattern, std::move(made)).first->second.get();
}

QString formatWith(icu::SimpleDateFormat *format, const QDateTime &date)
{
    if (!format || !date.isValid()) {
        return {};
    }
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

bool isTimePatternField(QChar c)
{
    return QStringView(u"HhKkmsSabB").contains(c);
}

bool isHourPatternField(QChar c)
{
    return QStringView(u"HhKk").contains(c);
}

// The locale's time with minutes, and seconds when asked ("h:mm a", "HH:mm:ss"); empty when ICU
// has none.
QString localeTimePattern(bool withSeconds)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !generator) {
        return {};
    }
    const icu::UnicodeString pattern =
        generator->getBestPattern(withSeconds ? icu::UnicodeString(u"jmmss") : icu::UnicodeString(u"jmm"), status);
    if (U_FAILURE(status)) {
        return {};
    }
    // Newer locale data puts a narrow no-break space before the day period ("7:03\u202FPM"), which
    // some fonts lack and a search typed with a space never finds.
    QString text(reinterpret_cast<const QChar *>(pattern.getBuffer()), pattern.length());
    return text.replace(QChar(0x202F), QLatin1Char(' '));
}

} // namespace

namespace DateExt {

QString patternWithLocaleTime(const QString &pattern)
{
    // The span from the first to the last time field outside quoted text.
    qsizetype first = -1;
    qsizetype last = -1;
    bool hasHour = false;
    bool hasSeconds = false;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            quoted = !quoted;
            continue;
        }
        if (quoted || !isTimePatternField(c)) {
            continue;
        }
        if (first < 0) {
            first = i;
        }
        last = i;
        hasHour = hasHour || isHourPatternField(c);
        hasSeconds = hasSeconds || c == QLatin1Char('s');
    }
    if (!hasHour) {
        return pattern;
    }
    const QString time = localeTimePattern(hasSeconds);
    if (time.isEmpty()) {
        return pattern;
    }
    return pattern.left(first) + time + pattern.mid(last + 1);
}

QString stringFormDateInLocaleTime(const QDateTime &date, const QString &pattern)
{
    if (pattern.isEmpty()) {
        return {};
    }
    // One look-up per pattern and locale: lists write thousands of dates.
    struct Cache {
        std::string locale;
        QHash<QString, QString> byPattern;
    };
    thread_local Cache cache;
    const char *locale = icu::Locale::getDefault().getName();
    if (cache.locale != locale) {
        cache.byPattern.clear();
        cache.locale = locale;
    }
    auto found = cache.byPattern.constFind(pattern);
    if (found == cache.byPattern.cend()) {
        found = cache.byPattern.insert(pattern, patternWithLocaleTime(pattern));
    }
    return stringFormDate(date, *found);
}

QString stringFormDate(const QDateTime &date)
{
    return formatWith(formatter(kStoredPattern), date);
}

QString stringFormDate(const QDateTime &date, const QString &pattern)
{
    if (pattern.isEmpty()) {
        return {};
    }
    return formatWith(formatter(icuString(pattern)), date);
}

QDateTime dateFormString(const QString &text)
{
    icu::SimpleDateFormat *format = formatter(kStoredPattern);
    if (!format || text.isEmpty()) {
        return {};
    }
    const icu::UnicodeString icuText = icuString(text);
    icu::ParsePosition position(0);
    const UDate date = format->parse(icuText, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != icuText.length()) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(date));
}

} // namespace DateExt
