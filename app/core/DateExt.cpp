#include "DateExt.h"

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace {

std::unique_ptr<icu::SimpleDateFormat> makeFormatter()
{
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"yyyy-MM-dd'T'HH:mm:ss.SSS"),
                                                             icu::Locale::getDefault(), status);
    if (U_FAILURE(status)) {
        return nullptr;
    }
    formatter->setLenient(false);
    return formatter;
}

} // namespace

namespace DateExt {

QString stringFormDate(const QDateTime &date)
{
    if (!date.isValid()) {
        return {};
    }
    std::unique_ptr<icu::SimpleDateFormat> formatter = makeFormatter();
    if (!formatter) {
        return {};
    }
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QDateTime dateFormString(const QString &text)
{
    std::unique_ptr<icu::SimpleDateFormat> formatter = makeFormatter();
    if (!formatter || text.isEmpty()) {
        return {};
    }
    const icu::UnicodeString icuText(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    icu::ParsePosition position(0);
    const UDate date = formatter->parse(icuText, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != icuText.length()) {
        return {};
    }
    return QDateTime::fromMSecsSinceEpoch(qint64(date));
}

} // namespace DateExt
