#include "site/TQTemplateStandardFilters.h"

#include "site/TQTemplateValue.h"

#include <QColor>
#include <QDateTime>

#include <unicode/uchar.h>

namespace {

// The first character of every word in upper case and the others in lower case; words are runs
// of characters other than white space and line breaks.
QString capitalized(const QString &text)
{
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype start = i;
        const bool space = u_isUWhiteSpace(text.at(i).unicode());
        while (i < n && bool(u_isUWhiteSpace(text.at(i).unicode())) == space) {
            ++i;
        }
        const QStringView run = QStringView(text).mid(start, i - start);
        if (space) {
            out += run;
            continue;
        }
        const qsizetype first = run.size() > 1 && run.at(0).isHighSurrogate() && run.at(1).isLowSurrogate() ? 2 : 1;
        out += run.left(first).toString().toUpper();
        out += run.mid(first).toString().toLower();
    }
    return out;
}

} // namespace

QStringList TQTemplateStandardFilters::filters() const
{
    return {QStringLiteral("uppercase"), QStringLiteral("lowercase"), QStringLiteral("capitalized"),
            QStringLiteral("date_format"), QStringLiteral("color_format")};
}

QVariant TQTemplateStandardFilters::filterInvoked(const QString &filter, const QStringList &arguments,
                                                  const QVariant &value)
{
    if (filter == QLatin1String("uppercase")) {
        return TQTemplateValue::textForm(value).toUpper();
    }
    if (filter == QLatin1String("lowercase")) {
        return TQTemplateValue::textForm(value).toLower();
    }
    if (filter == QLatin1String("capitalized")) {
        return capitalized(TQTemplateValue::textForm(value));
    }
    if (filter == QLatin1String("date_format")) {
        if (arguments.size() != 1 || value.typeId() != QMetaType::QDateTime) {
            return value;
        }
        QString text;
        if (!TQTemplateValue::formatDate(value.toDateTime(), arguments.first(), &text)) {
            return value;
        }
        return text;
    }
    if (filter == QLatin1String("color_format")) {
        if (arguments.size() != 1 || arguments.first().compare(QLatin1String("hex"), Qt::CaseInsensitive) != 0
            || value.typeId() != QMetaType::QColor) {
            return value;
        }
        const QColor color = value.value<QColor>().toRgb();
        if (!color.isValid()) {
            return QStringLiteral("000000");
        }
        return QString::asprintf("%02x%02x%02x", color.red(), color.green(), color.blue());
    }
    return value;
}
