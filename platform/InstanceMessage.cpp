#include "platform/InstanceMessage.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborStreamReader>
#include <QCborValue>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <functional>

namespace {

const QString kKind = QStringLiteral("kind");
const QString kFiles = QStringLiteral("files");
const QString kUrls = QStringLiteral("urls");
const QString kCommands = QStringLiteral("commands");
const QString kOpen = QStringLiteral("open");
const QString kReopen = QStringLiteral("reopen");

bool isVornlibLink(const QString &s)
{
    return s.startsWith(QLatin1String("vornlib:"), Qt::CaseInsensitive);
}

bool fail(QString *error, const QString &why)
{
    if (error) {
        *error = why;
    }
    return false;
}

// Reads a list of strings from `value` into `out`, each checked by `ok`.
bool readStrings(const QCborValue &value, const QString &key, qsizetype *budget, QStringList *out,
                 const std::function<bool(const QString &)> &ok, QString *error)
{
    if (value.isUndefined()) {
        return true;
    }
    if (!value.isArray()) {
        return fail(error, QStringLiteral("\"%1\" is not a list").arg(key));
    }
    const QCborArray array = value.toArray();
    if (array.size() > *budget) {
        return fail(error, QStringLiteral("too many entries"));
    }
    *budget -= array.size();
    for (const QCborValue &item : array) {
        if (!item.isString()) {
            return fail(error, QStringLiteral("an entry of \"%1\" is not a string").arg(key));
        }
        const QString s = item.toString();
        if (s.isEmpty() || s.size() > InstanceMessage::kMaxItemLength || s.contains(QChar(0))) {
            return fail(error, QStringLiteral("an entry of \"%1\" is empty or too long").arg(key));
        }
        if (!ok(s)) {
            return fail(error, QStringLiteral("\"%1\" holds an entry that is not allowed: %2").arg(key, s));
        }
        out->append(s);
    }
    return true;
}

} // namespace

const QStringList &InstanceMessage::knownCommands()
{
    static const QStringList commands{QStringLiteral("quick-note"), QStringLiteral("quick-search")};
    return commands;
}

InstanceMessage InstanceMessage::fromArguments(const QStringList &arguments, const QString &workingDir)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]+):"));
    const QDir base(workingDir);
    InstanceMessage message;
    for (const QString &arg : arguments) {
        if (arg.startsWith(QLatin1String("--")) && knownCommands().contains(arg.mid(2))) {
            if (!message.commands.contains(arg.mid(2))) {
                message.commands << arg.mid(2);
            }
            continue;
        }
        if (arg.isEmpty() || arg.startsWith(QLatin1Char('-'))) {
            continue;
        }
        const QRegularExpressionMatch m = scheme.match(arg);
        // A file whose name merely looks like a URL ("notes:draft.md") is still a file.
        if (m.hasMatch() && !QFileInfo::exists(base.absoluteFilePath(arg))) {
            const QString name = m.captured(1).toLower();
            if (name == QLatin1String("vornlib")) {
                message.urls << arg;
            } else if (name == QLatin1String("file")) {
                const QString path = QUrl(arg).toLocalFile();
                if (QDir::isAbsolutePath(path)) {
                    message.files << QDir::cleanPath(path);
                }
            }
            continue;
        }
        message.files << QDir::cleanPath(base.absoluteFilePath(arg));
    }
    return message;
}

QByteArray InstanceMessage::toCbor() const
{
    QCborMap map;
    map.insert(kKind, isReopen() ? kReopen : kOpen);
    if (!files.isEmpty()) {
        map.insert(kFiles, QCborArray::fromStringList(files));
    }
    if (!urls.isEmpty()) {
        map.insert(kUrls, QCborArray::fromStringList(urls));
    }
    if (!commands.isEmpty()) {
        map.insert(kCommands, QCborArray::fromStringList(commands));
    }
    return map.toCborValue().toCbor();
}

std::optional<InstanceMessage> InstanceMessage::fromCbor(const QByteArray &bytes, QString *error)
{
    if (bytes.size() > kMaxBytes) {
        fail(error, QStringLiteral("the message is larger than %1 bytes").arg(kMaxBytes));
        return std::nullopt;
    }
    QCborStreamReader reader(bytes);
    const QCborValue value = QCborValue::fromCbor(reader);
    if (reader.lastError() != QCborError::NoError) {
        fail(error, QStringLiteral("the message is not CBOR: %1").arg(reader.lastError().toString()));
        return std::nullopt;
    }
    if (reader.currentOffset() != bytes.size()) {
        fail(error, QStringLiteral("bytes follow the message"));
        return std::nullopt;
    }
    if (!value.isMap()) {
        fail(error, QStringLiteral("the message is not a map"));
        return std::nullopt;
    }
    const QCborMap map = value.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const QCborValue key = it.key();
        if (!key.isString() || (key.toString() != kKind && key.toString() != kFiles && key.toString() != kUrls
                                && key.toString() != kCommands)) {
            fail(error, QStringLiteral("the message has an unknown key"));
            return std::nullopt;
        }
    }
    const QCborValue kind = map.value(kKind);
    if (!kind.isString() || (kind.toString() != kOpen && kind.toString() != kReopen)) {
        fail(error, QStringLiteral("the message has no valid kind"));
        return std::nullopt;
    }
    InstanceMessage message;
    qsizetype budget = kMaxItems;
    const auto absolute = [](const QString &s) { return s.startsWith(QLatin1Char('/')); };
    const auto link = [](const QString &s) { return isVornlibLink(s) && QUrl(s, QUrl::StrictMode).isValid(); };
    if (!readStrings(map.value(kFiles), kFiles, &budget, &message.files, absolute, error)
        || !readStrings(map.value(kUrls), kUrls, &budget, &message.urls, link, error)
        || !readStrings(map.value(kCommands), kCommands, &budget, &message.commands,
                        [](const QString &s) { return knownCommands().contains(s); }, error)) {
        return std::nullopt;
    }
    if ((kind.toString() == kReopen) != message.isReopen()) {
        fail(error, QStringLiteral("the kind does not match the entries"));
        return std::nullopt;
    }
    for (QString &file : message.files) {
        file = QDir::cleanPath(file);
    }
    return message;
}
