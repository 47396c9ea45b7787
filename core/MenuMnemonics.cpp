#include "core/MenuMnemonics.h"

#include <QSet>

namespace MenuMnemonics {

namespace {

// The positions of the characters `text` shows, with what each shows: "&&" shows one "&" (at the
// first of the two), a lone "&" shows nothing.
QList<qsizetype> shownPositions(const QString &text)
{
    QList<qsizetype> positions;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                positions.append(i);
                ++i;
            }
            continue;
        }
        positions.append(i);
    }
    return positions;
}

bool canMark(QChar c)
{
    return c.isLetterOrNumber();
}

// Where in `text` (unmarked, literal "&" doubled) the mark for `letter` goes: before an
// occurrence that starts a word when there is one, else before the first; -1 when it has none.
qsizetype placeOf(const QString &text, QChar letter)
{
    const QList<qsizetype> shown = shownPositions(text);
    qsizetype first = -1;
    for (qsizetype n = 0; n < shown.size(); ++n) {
        const QChar c = text.at(shown.at(n));
        if (!canMark(c) || c.toLower() != letter.toLower()) {
            continue;
        }
        const bool startsWord = n == 0 || !canMark(text.at(shown.at(n - 1)));
        if (startsWord) {
            return shown.at(n);
        }
        if (first < 0) {
            first = shown.at(n);
        }
    }
    return first;
}

} // namespace

QString withoutMark(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                out += QLatin1String("&&");
                ++i;
            }
            continue;
        }
        out += text.at(i);
    }
    return out;
}

QChar markedLetter(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&')) {
            continue;
        }
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

QStringList marked(const QStringList &texts, const QList<QChar> &preferred)
{
    QStringList plain;
    for (const QString &text : texts) {
        plain << withoutMark(text);
    }
    QList<qsizetype> places(plain.size(), -1);
    QSet<QChar> taken;
    auto take = [&](qsizetype index, qsizetype place) {
        places[index] = place;
        taken.insert(plain.at(index).at(place).toLower());
    };

    for (qsizetype i = 0; i < plain.size(); ++i) {
        const QChar letter = preferred.value(i);
        if (letter.isNull() || taken.contains(letter.toLower())) {
            continue;
        }
        if (const qsizetype place = placeOf(plain.at(i), letter); place >= 0) {
            take(i, place);
        }
    }
    for (const bool wordStartsOnly : {true, false}) {
        for (qsizetype i = 0; i < plain.size(); ++i) {
            if (places.at(i) >= 0) {
                continue;
            }
            const QString &text = plain.at(i);
            const QList<qsizetype> shown = shownPositions(text);
            for (qsizetype n = 0; n < shown.size(); ++n) {
                const QChar c = text.at(shown.at(n));
                const bool startsWord = n == 0 || !canMark(text.at(shown.at(n - 1)));
                if (canMark(c) && (startsWord || !wordStartsOnly) && !taken.contains(c.toLower())) {
                    take(i, shown.at(n));
                    break;
                }
            }
        }
    }

    QStringList out;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        QString text = plain.at(i);
        if (places.at(i) >= 0) {
            text.insert(places.at(i), QLatin1Char('&'));
        }
        out << text;
    }
    return out;
}

} // namespace MenuMnemonics
