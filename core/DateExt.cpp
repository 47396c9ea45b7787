#include "DateExt.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>

namespace {

// A formatter is costly to build: one per thread, rebuilt when the default locale or time zone
// changes.
icu::SimpleDateFormat *formatter()
{
    thread_local std::unique_ptr<icu::SimpleDateFormat> cached;
    thread_local std::string cachedLocale;
    thread_local icu::UnicodeString cachedZone;

    const icu::Locale &locale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    if (zone) {
        zone->getID(zoneID);
    }
    if (cached && cachedLocale == locale.getName() && cachedZone == zoneID) {
        return cached.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd'T'HH:mm:ss.SSS"), locale,
                                                        status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    made->setLenient(false);
    cached = std::move(made);
    cachedLocale = locale.getName();
    cachedZone = zoneID;
    return cached.get();
}

} // namespace

namespace DateExt {

QString stringFormDate(const QDateTime &date)
{
    if (!date.isValid()) {
        return {};
    }
    icu::SimpleDateFormat *format = formatter();
    if (!format) {
        return {};
    }
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QDateTime dateFormString(const QString &text)
{
    icu::SimpleDateFormat *format = formatter();
    if (!format || text.isEmpty()) {
        return {};
    }
    const icu::UnicodeString icuText(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    icu::ParsePosition position(0);
    const UDate date = format->parse(icuText, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != icuText.length()) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(date));
}

} // namespace DateExt
