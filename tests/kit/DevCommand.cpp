// The output and waiting helpers of the developer command's runs, which the drivers share.
#include "tests/kit/DevCommand.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

// Asleep between events: a time-limited processEvents never waits (it returns once nothing is
// pending), so a loop of it would keep the main thread busy while a web engine prints or a worker
// works. The tick wakes the wait to look at `done` (which a worker may change) and the deadline.
bool DevCommand::waitFor(const std::function<bool()> &done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

std::optional<QVariantMap> DevCommand::readJsonObject(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!json.isObject()) {
        *error = QStringLiteral("%1 is no JSON object: %2").arg(path, parseError.errorString());
        return std::nullopt;
    }
    return json.object().toVariantMap();
}

int DevCommand::fail(const QString &message)
{
    std::fprintf(stderr, "vorn-dev: %s\n", message.toUtf8().constData());
    return 2;
}

void DevCommand::out(const QString &text)
{
    outBytes(text.toUtf8());
}

void DevCommand::outBytes(const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // A script reads each line as the command writes it, not when the command ends.
    std::fflush(stdout);
}
