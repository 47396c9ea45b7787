#include "core/LocalizedStrings.h"

#include "core/LocalizedTitle.h"

#include "platform/ResourceFolder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QMutex>
#include <QSet>

const LocalizedStrings &LocalizedStrings::shared()
{
    static const LocalizedStrings table =
        fromFile(ResourceFolder::filePath(QStringLiteral("strings/en.strings.json")));
    return table;
}

LocalizedStrings LocalizedStrings::fromFile(const QString &path)
{
    LocalizedStrings table;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("LocalizedStrings: cannot read %s", qPrintable(path));
        return table;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        qWarning("LocalizedStrings: %s is not a string table: %s", qPrintable(path),
                 qPrintable(error.errorString()));
        return table;
    }
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString()) {
            table.m_texts.insert(it.key(), it.value().toString());
        }
    }
    return table;
}

namespace {

// The keys of the program's table asked for without a text of their own.
struct Misses {
    QMutex lock;
    QSet<QString> seen;
    QStringList keys;
};

Misses &misses()
{
    static Misses record;
    return record;
}

} // namespace

QString LocalizedStrings::text(const QString &key) const
{
    const auto it = m_texts.constFind(key);
    if (it != m_texts.cend()) {
        return *it;
    }
    if (this == &shared()) {
        Misses &record = misses();
        const QMutexLocker locker(&record.lock);
        if (!record.seen.contains(key)) {
            record.seen.insert(key);
            record.keys << key;
        }
    }
    return key;
}

QStringList KPLLocalizedStringMisses()
{
    Misses &record = misses();
    const QMutexLocker locker(&record.lock);
    return record.keys;
}

QString KPLLocalizedString(const QString &key)
{
    return LocalizedStrings::shared().text(key);
}

QString KPLFormatString(QString format, const QStringList &values)
{
    qsizetype from = 0;
    for (const QString &value : values) {
        const qsizetype at = format.indexOf(QLatin1String("%@"), from);
        if (at < 0) {
            break;
        }
        format.replace(at, 2, value);
        from = at + value.size();
    }
    return format;
}
