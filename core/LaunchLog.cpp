#include "core/LaunchLog.h"

#include "platform/ApplicationInfo.h"
#include "platform/StorageRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <cstdio>
#include <unistd.h>

namespace LaunchLog {

QString path()
{
    return StorageRoot::logFilePath(ApplicationInfo::name());
}

QByteArray logLine(const QString &message, const QDateTime &now)
{
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return QStringLiteral("%1 %2[%3] %4\n")
        .arg(stamp, ApplicationInfo::name(), QString::number(::getpid()), message)
        .toUtf8();
}

QString newLaunchMessage(const QDateTime &now)
{
    return QStringLiteral("NEW LAUNCH (%1)")
        .arg(now.toTimeZone(QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000")));
}

QByteArray launchHeader(const QDateTime &now)
{
    return QByteArray("\n\n") + logLine(QString(62, QLatin1Char('=')), now) + logLine(newLaunchMessage(now), now);
}

bool start()
{
    const QString file = path();
    QDir().mkpath(QFileInfo(file).absolutePath());
    const QByteArray name = QFile::encodeName(file);
    // Check first, so a failure leaves both streams where they were.
    FILE *probe = std::fopen(name.constData(), "a+");
    if (!probe) {
        return false;
    }
    std::fclose(probe);
    if (!std::freopen(name.constData(), "a+", stderr) || !std::freopen(name.constData(), "a+", stdout)) {
        return false;
    }
    const QDateTime now = QDateTime::currentDateTime();
    std::fputs("\n\n", stdout);
    std::fflush(stdout);
    const QByteArray lines = logLine(QString(62, QLatin1Char('=')), now) + logLine(newLaunchMessage(now), now);
    std::fwrite(lines.constData(), 1, size_t(lines.size()), stderr);
    std::fflush(stderr);
    return true;
}

QByteArray messageLine(QtMsgType type, const QString &message, const QDateTime &now)
{
    QString prefix;
    switch (type) {
    case QtWarningMsg:
        prefix = QStringLiteral("Warning: ");
        break;
    case QtCriticalMsg:
        prefix = QStringLiteral("Critical: ");
        break;
    case QtFatalMsg:
        prefix = QStringLiteral("Fatal: ");
        break;
    case QtDebugMsg:
    case QtInfoMsg:
        break;
    }
    return logLine(prefix + message, now);
}

static void writeMessage(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    const QByteArray line = messageLine(type, message);
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void installMessageHandler()
{
    qInstallMessageHandler(writeMessage);
}

} // namespace LaunchLog
