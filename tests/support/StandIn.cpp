#include "tests/support/StandIn.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

StandIn::StandIn() = default;

StandIn::~StandIn()
{
    stop();
}

QString StandIn::scriptsDir()
{
    return QStringLiteral(VORN_STANDINS_DIR);
}

QString StandIn::python()
{
    return QStringLiteral(VORN_STANDIN_PYTHON3);
}

bool StandIn::start(const QString &script, const QStringList &args, QString *error)
{
    auto fail = [&](const QString &message) {
        if (error) {
            *error = message;
        }
        stop();
        return false;
    };
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        return fail(QStringLiteral("no temporary folder"));
    }
    QFile(m_dir->filePath(QStringLiteral("scenario.json"))).open(QIODevice::WriteOnly);
    m_process.setProgram(python());
    m_process.setArguments(QStringList{scriptsDir() + QLatin1Char('/') + script, QStringLiteral("--log"),
                                       m_dir->filePath(QStringLiteral("requests.log")), QStringLiteral("--scenario"),
                                       m_dir->filePath(QStringLiteral("scenario.json")), QStringLiteral("--host"),
                                       m_host}
                           + args);
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1")); // keep the source tree clean
    m_process.setProcessEnvironment(environment);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        return fail(QStringLiteral("%1 did not start: %2").arg(script, m_process.errorString()));
    }
    QDeadlineTimer deadline(15000);
    QByteArray line;
    while (!line.endsWith('\n')) {
        if (m_process.canReadLine()) {
            line = m_process.readLine();
            break;
        }
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            return fail(QStringLiteral("%1 gave no port: %2").arg(script,
                QString::fromUtf8(m_process.readAllStandardError()).trimmed()));
        }
    }
    const QByteArray trimmed = line.trimmed();
    bool ok = false;
    const uint port = trimmed.startsWith("PORT ") ? trimmed.mid(5).toUInt(&ok) : 0;
    if (!ok || port == 0 || port > 65535) {
        return fail(QStringLiteral("%1 printed \"%2\" instead of its port").arg(script, QString::fromUtf8(trimmed)));
    }
    m_port = quint16(port);
    return true;
}

void StandIn::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    m_port = 0;
}

QUrl StandIn::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://%1:%2%3").arg(m_host).arg(m_port).arg(path));
}

QList<QJsonObject> StandIn::requests() const
{
    QList<QJsonObject> result;
    if (!m_dir) {
        return result;
    }
    QFile log(m_dir->filePath(QStringLiteral("requests.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        return result;
    }
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.trimmed().isEmpty()) {
            result.append(QJsonDocument::fromJson(line).object());
        }
    }
    return result;
}

void StandIn::clearRequests()
{
    if (m_dir) {
        QFile::remove(m_dir->filePath(QStringLiteral("requests.log")));
    }
}

bool StandIn::setScenario(const QJsonObject &scenario)
{
    if (!m_dir) {
        return false;
    }
    QSaveFile file(m_dir->filePath(QStringLiteral("scenario.json")));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
    return file.commit();
}
