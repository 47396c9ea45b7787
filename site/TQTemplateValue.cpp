#include "site/TQTemplateValue.h"

#include <QColor>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLocale>
#include <QStringList>

#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

bool isTextType(int type)
{
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar;
}

bool isIntegerType(int type)
{
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int type)
{
    return type == QMetaType::Double || type == QMetaType::Float;
}

bool isList(int type)
{
    return type == QMetaType::QVariantList || type == QMetaType::QStringList;
}

bool isRecord(int type)
{
    return type == QMetaType::QVariantMap || type == QMetaType::QVariantHash;
}

QString doubleText(double value)
{
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

// Date formatters are costly to build: each thread keeps one per pattern, dropped when the
// default locale or time zone changes.
struct DateFormatters {
    std::string locale;
    icu::UnicodeString zone;
    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> byPattern;
};

icu::SimpleDateFormat *dateFormatter(const QString &pattern)
{
    thread_local DateFormatters cache;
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
    auto it = cache.byPattern.constFind(pattern);
    if (it != cache.byPattern.cend()) {
        return it->get();
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString icuPattern(reinterpret_cast<const UChar *>(pattern.utf16()), int32_t(pattern.size()));
    auto format = std::make_shared<icu::SimpleDateFormat>(icuPattern, locale, status);
    if (U_FAILURE(status)) {
        format.reset();
    }
    // A bad pattern is remembered as one, so it is not parsed again for every value.
    cache.byPattern.insert(pattern, format);
    return format.get();
}

void appendJsonString(QString &out, const QString &text)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QLatin1String("\\\"");
            break;
        case u'\\':
            out += QLatin1String("\\\\");
            break;
        case u'\n':
            out += QLatin1String("\\n");
            break;
        case u'\r':
            out += QLatin1String("\\r");
            break;
        case u'\t':
            out += QLatin1String("\\t");
            break;
        case u'\b':
            out += QLatin1String("\\b");
            break;
        case u'\f':
            out += QLatin1String("\\f");
            break;
        default:
            if (c.unicode() < 0x20) {
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            } else {
                out += c;
            }
        }
    }
    out += u'"';
}

// Lists and records as compact JSON. Values may nest deeply (every running loop holds the
// enclosing loop's record), so the walk keeps its own stack instead of recursing.
QString compositeText(const QVariant &value)
{
    struct Frame {
        QVariantList items;
        QStringList keys; // empty for a list
        bool record = false;
        qsizetype next = 0;
    };
    std::vector<Frame> stack;
    QString out;
    const auto open = [&](const QVariant &v) {
        Frame frame;
        const int type = v.typeId();
        if (type == QMetaType::QVariantMap) {
            const QVariantMap map = v.toMap();
            frame.record = true;
            frame.keys = map.keys();
            frame.items = map.values();
        } else if (type == QMetaType::QVariantHash) {
            const QVariantHash hash = v.toHash();
            frame.record = true;
            frame.keys = hash.keys();
            frame.keys.sort();
            for (const QString &key : std::as_const(frame.keys)) {
                frame.items.append(hash.value(key));
            }
        } else {
            frame.items = v.toList();
        }
        out += frame.record ? u'{' : u'[';
        stack.push_back(std::move(frame));
    };
    open(value);
    while (!stack.empty()) {
        Frame &frame = stack.back();
        if (frame.next == frame.items.size()) {
            out += frame.record ? u'}' : u']';
            stack.pop_back();
            continue;
        }
        if (frame.next > 0) {
            out += u',';
        }
        if (frame.record) {
            appendJsonString(out, frame.keys.at(frame.next));
            out += u':';
        }
        const QVariant item = frame.items.at(frame.next++);
        const int type = item.typeId();
        if (isList(type) || isRecord(type)) {
            open(item); // may move `frame`
        } else if (!item.isValid()) {
            out += QLatin1String("null");
        } else {
            appendJsonString(out, TQTemplateValue::textForm(item));
        }
    }
    return out;
}

} // namespace

namespace TQTemplateValue {

QString textForm(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QString) {
        return *static_cast<const QString *>(value.constData());
    }
    if (!value.isValid()) {
        return {};
    }
    if (type == QMetaType::Bool) {
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    if (type == QMetaType::ULongLong || type == QMetaType::ULong || type == QMetaType::UInt) {
        return QString::number(value.toULongLong());
    }
    if (isIntegerType(type)) {
        return QString::number(value.toLongLong());
    }
    if (isFloatType(type)) {
        return doubleText(value.toDouble());
    }
    if (type == QMetaType::QDateTime) {
        QString text;
        formatDate(value.toDateTime(), QStringLiteral("yyyy-MM-dd'T'HH:mm:ssZZZZZ"), &text);
        return text;
    }
    if (type == QMetaType::QColor) {
        return value.value<QColor>().name(QColor::HexRgb);
    }
    if (isList(type) || isRecord(type)) {
        return compositeText(value);
    }
    return value.toString();
}

qint64 integerValueOfText(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && u_isUWhiteSpace(text[i].unicode())) {
        ++i;
    }
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    constexpr quint64 maxPositive = quint64(std::numeric_limits<qint64>::max());
    const quint64 limit = negative ? maxPositive + 1 : maxPositive;
    quint64 value = 0;
    bool saturated = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const unsigned digit = text[i].unicode() - u'0';
        if (saturated || value > (limit - digit) / 10) {
            saturated = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (saturated) {
        value = limit;
    }
    if (negative) {
        return value == maxPositive + 1 ? std::numeric_limits<qint64>::min() : -qint64(value);
    }
    return qint64(value);
}

bool hasIntegerValue(const QVariant &value)
{
    return isTextType(value.typeId()) || isNumber(value);
}

bool isNumber(const QVariant &value)
{
    const int type = value.typeId();
    return type == QMetaType::Bool || isIntegerType(type) || isFloatType(type);
}

bool numberIsTrue(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::Bool) {
        return value.toBool();
    }
    if (isFloatType(type)) {
        return value.toDouble() != 0.0;
    }
    if (isIntegerType(type)) {
        return value.toLongLong() != 0 || value.toULongLong() != 0;
    }
    return false;
}

qint64 integerValue(const QVariant &value)
{
    const int type = value.typeId();
    if (isTextType(type)) {
        return integerValueOfText(value.toString());
    }
    if (type == QMetaType::Bool) {
        return value.toBool() ? 1 : 0;
    }
    if (isFloatType(type)) {
        const double d = value.toDouble();
        if (std::isnan(d)) {
            return 0;
        }
        if (d >= 9.2233720368547758e18) {
            return std::numeric_limits<qint64>::max();
        }
        if (d <= -9.2233720368547758e18) {
            return std::numeric_limits<qint64>::min();
        }
        return qint64(d);
    }
    if (isIntegerType(type)) {
        return value.toLongLong();
    }
    return 0;
}

bool elements(const QVariant &value, QVariantList *out)
{
    const int type = value.typeId();
    if (type == QMetaType::QVariantList || type == QMetaType::QStringList) {
        *out = value.toList();
        return true;
    }
    if (type == QMetaType::QVariantMap) {
        *out = value.toMap().values();
        return true;
    }
    if (type == QMetaType::QVariantHash) {
        const QVariantHash hash = value.toHash();
        QStringList keys = hash.keys();
        keys.sort();
        out->clear();
        for (const QString &key : std::as_const(keys)) {
            out->append(hash.value(key));
        }
        return true;
    }
    return false;
}

bool formatDate(const QDateTime &date, const QString &pattern, QString *out)
{
    out->clear();
    icu::SimpleDateFormat *format = dateFormatter(pattern);
    if (!format) {
        return false;
    }
    if (!date.isValid()) {
        return true;
    }
    icu::UnicodeString text;
    format->format(UDate(date.toMSecsSinceEpoch()), text);
    *out = QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
    return true;
}

QVariant fromJson(const QJsonValue &json, QString *error)
{
    switch (json.type()) {
    case QJsonValue::Bool:
        return json.toBool();
    case QJsonValue::String:
        return json.toString();
    case QJsonValue::Double: {
        const QVariant number = json.toVariant();
        if (number.typeId() == QMetaType::LongLong) {
            return qint64(number.toLongLong());
        }
        return json.toDouble();
    }
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = json.toArray();
        list.reserve(array.size());
        for (const QJsonValue &element : array) {
            list.append(fromJson(element, error));
        }
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = json.toObject();
        if (object.size() == 1 && object.contains(QLatin1String("$date"))) {
            const QString text = object.value(QLatin1String("$date")).toString();
            const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
            if (!date.isValid() && error && error->isEmpty()) {
                *error = QStringLiteral("\"%1\" is not an ISO-8601 date").arg(text);
            }
            return date;
        }
        if (object.size() == 1 && object.contains(QLatin1String("$color"))) {
            const QString text = object.value(QLatin1String("$color")).toString();
            const QColor color = QColor::fromString(text);
            if (!color.isValid() && error && error->isEmpty()) {
                *error = QStringLiteral("\"%1\" is not a colour").arg(text);
            }
            return color;
        }
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it) {
            map.insert(it.key(), fromJson(it.value(), error));
        }
        return map;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

QVariantMap variablesFromJson(const QByteArray &json, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return {};
    }
    if (!document.isObject()) {
        *error = QStringLiteral("the variables are not a JSON object");
        return {};
    }
    error->clear();
    const QVariantMap variables = fromJson(document.object(), error).toMap();
    return error->isEmpty() ? variables : QVariantMap();
}

} // namespace TQTemplateValue
