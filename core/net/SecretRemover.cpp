#include "core/net/SecretRemover.h"

#include "core/net/ServerText.h"

#include <algorithm>

namespace {

// "%" and the two hex digits of `byte`, each digit in either letter case.
QString percentForm(unsigned char byte)
{
    const auto digit = [](int value) {
        const QChar upper = QLatin1Char("0123456789ABCDEF"[value]);
        return value < 10 ? QString(upper) : QStringLiteral("[%1%2]").arg(upper, upper.toLower());
    };
    return QStringLiteral("%") + digit(byte >> 4) + digit(byte & 0xF);
}

// A pattern that matches `secret` written with each character as itself, percent-encoded (its
// UTF-8 bytes) or, for a space, as "+".
QString patternOf(const QString &secret)
{
    QString pattern;
    for (qsizetype at = 0; at < secret.size();) {
        const qsizetype length = secret.at(at).isHighSurrogate() && at + 1 < secret.size() ? 2 : 1;
        const QString character = secret.mid(at, length);
        at += length;
        QString encoded;
        for (const char byte : character.toUtf8()) {
            encoded += percentForm(static_cast<unsigned char>(byte));
        }
        QStringList forms{QRegularExpression::escape(character), encoded};
        if (character == QLatin1String(" ")) {
            forms << QStringLiteral("\\+");
        }
        pattern += QStringLiteral("(?:") + forms.join(QLatin1Char('|')) + QLatin1Char(')');
    }
    return pattern;
}

} // namespace

SecretRemover::SecretRemover(const QStringList &secrets)
{
    QStringList sorted;
    for (const QString &secret : secrets) {
        if (!secret.isEmpty() && !sorted.contains(secret)) {
            sorted << secret;
        }
    }
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &secret : std::as_const(sorted)) {
        m_forms << QRegularExpression(patternOf(secret));
    }
}

QString SecretRemover::removedFrom(const QString &text) const
{
    QString out = text;
    for (const QRegularExpression &form : m_forms) {
        out.replace(form, QStringLiteral("…"));
    }
    return out;
}

QString SecretRemover::shownText(const QString &text) const
{
    return ServerText::shortened(removedFrom(text));
}
