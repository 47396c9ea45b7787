#include "core/DateExt.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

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

} // namespace

namespace DateExt {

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
