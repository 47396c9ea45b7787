#include "app/KPLTextViewStateData.h"

#include <QVariantList>

namespace {

QVariantList rangeList(const TextRange &range)
{
    return {qint64(range.location), qint64(range.length)};
}

std::optional<TextRange> rangeFrom(const QVariant &value)
{
    const QVariantList list = value.toList();
    if (list.size() != 2) {
        return std::nullopt;
    }
    bool okLocation = false;
    bool okLength = false;
    const qint64 location = list[0].toLongLong(&okLocation);
    const qint64 length = list[1].toLongLong(&okLength);
    if (!okLocation || !okLength || location < 0 || length < 0 || location > INT_MAX || length > INT_MAX) {
        return std::nullopt;
    }
    return TextRange{int(location), int(length)};
}

} // namespace

const QStringList &KPLTextViewStateData::mutableKeys()
{
    static const QStringList keys{QStringLiteral("visibleRect"), QStringLiteral("selectedRange"),
                                  QStringLiteral("charRange"), QStringLiteral("activeNumber")};
    return keys;
}

QVariantMap KPLTextViewStateData::encode() const
{
    QVariantMap coded;
    coded.insert(QStringLiteral("visibleRect"),
                 QVariantList{visibleRect.x(), visibleRect.y(), visibleRect.width(), visibleRect.height()});
    coded.insert(QStringLiteral("selectedRange"), rangeList(selectedRange));
    coded.insert(QStringLiteral("charRange"), rangeList(charRange));
    coded.insert(QStringLiteral("activeNumber"), activeNumber);
    return coded;
}

std::optional<KPLTextViewStateData> KPLTextViewStateData::decode(const QVariantMap &coded)
{
    const QVariantList rect = coded.value(QStringLiteral("visibleRect")).toList();
    if (rect.size() != 4) {
        return std::nullopt;
    }
    double r[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        r[i] = rect[i].toDouble(&ok);
        if (!ok) {
            return std::nullopt;
        }
    }
    const std::optional<TextRange> selected = rangeFrom(coded.value(QStringLiteral("selectedRange")));
    const std::optional<TextRange> chars = rangeFrom(coded.value(QStringLiteral("charRange")));
    bool okNumber = false;
    const qint64 number = coded.value(QStringLiteral("activeNumber")).toLongLong(&okNumber);
    if (!selected || !chars || !okNumber) {
        return std::nullopt;
    }
    KPLTextViewStateData state(QRectF(r[0], r[1], r[2], r[3]), *selected, *chars);
    state.activeNumber = number;
    return state;
}

QString KPLTextViewStateData::description() const
{
    return QStringLiteral("visibleRect:{{%1, %2}, {%3, %4}} charRange:{%5, %6} selectedRange:{%7, %8}")
        .arg(visibleRect.x())
        .arg(visibleRect.y())
        .arg(visibleRect.width())
        .arg(visibleRect.height())
        .arg(charRange.location)
        .arg(charRange.length)
        .arg(selectedRange.location)
        .arg(selectedRange.length);
}
