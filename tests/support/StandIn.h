#pragma once

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// A stand-in of a web service for a test: one of the Python scripts in tests/standins, run by
// Debian's python3, serving HTTP on 127.0.0.1 at a port it picks. It logs every request, and a
// scenario file it rereads for each request sets a route's status, body, type or delay.
// The script stops when this object goes.
class StandIn
{
public:
    StandIn();
    ~StandIn();
    StandIn(const StandIn &) = delete;
    StandIn &operator=(const StandIn &) = delete;

    // Starts tests/standins/<script> with `args` (after --log and --scenario) and waits for its
    // port; false with `error` set when it does not start within 15 s.
    bool start(const QString &script, const QStringList &args = {}, QString *error = nullptr);
    // Serves on another loopback address (127.0.0.2: a second host) from the next start() on.
    void setHost(const QString &host) { m_host = host; }
    void stop();

    quint16 port() const { return m_port; }
    // http://<host>:<port><path>; `path` may carry a query.
    QUrl url(const QString &path = QStringLiteral("/")) const;
    // Every request logged so far, oldest first (see standin.py for the fields).
    QList<QJsonObject> requests() const;
    void clearRequests();
    // Replaces the scenario ({"routes": [...]}); takes effect with the next request.
    bool setScenario(const QJsonObject &scenario);

    // The stand-in scripts' folder and the python3 that runs them.
    static QString scriptsDir();
    static QString python();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_host = QStringLiteral("127.0.0.1");
};
