#pragma once

#include "platform/InstanceMessage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include <sys/types.h>

class QLocalServer;
class QLocalSocket;

// One running program per user and data root. The first start listens on a local socket; a later
// start hands its message to it and exits. The socket serves its own user only: besides the
// socket's file permissions, every peer's uid is checked, and every message is checked (size,
// types, absolute paths) before it is delivered. A socket left behind by a crash is replaced; two
// starts at the same moment settle on one server (a lock file orders them).
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Role {
        Primary,   // this process listens: it is the running program
        Forwarded, // the running program accepted the message
        Failed,    // no answer, a refusal, or no socket could be made (see the error)
    };

    // <runtime folder>/vorn-<first 16 hex digits of SHA-1 of dataRoot>.sock
    static QString socketPath(const QString &dataRoot);

    explicit SingleInstance(const QString &socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Becomes the running program, or hands `message` to it and waits up to `answerTimeoutMs` for
    // its answer. On Failed, `error` says why.
    Role start(const InstanceMessage &message, int answerTimeoutMs = 5000, QString *error = nullptr);

    // Hands `message` to the running program without ever becoming it: Forwarded or Failed as
    // start() says, nullopt when nobody listens on the socket. Needs no event loop, so a start can
    // try it before it builds its application object.
    std::optional<Role> forward(const InstanceMessage &message, int answerTimeoutMs = 5000, QString *error = nullptr);

    QString socketPath() const { return m_path; }
    // The data folder the running program works in. Set, start() becomes the running program only
    // while no other process holds the lock file in that folder (`dataLockName`): two programs
    // started with different runtime folders never share one data folder. The lock goes with
    // this object or the process.
    void setDataFolder(const QString &folder) { m_dataFolder = folder; }
    static QString dataLockName() { return QStringLiteral(".vorn-running.lock"); }
    // Once start() made this the running program: what kept it from writing the lock file (its
    // path and the system's words; the folder or the file can't be written), empty when it was
    // written. The lock holds all the same: it was taken on the file opened for reading, or on the
    // folder itself when the file can't be made. A start that finds the lock taken names the
    // process that holds it.
    QString lockWriteProblem() const { return m_lockWriteProblem; }
    bool isListening() const;

    // Messages received are held until delivery is enabled (the end of launch), then delivered in
    // the order they arrived.
    void setDeliveryEnabled(bool enabled);

    // The uid of the process at the other end of a connected local socket; nullopt when unknown.
    static std::optional<uid_t> peerUid(qintptr socketDescriptor);

signals:
    void messageReceived(const InstanceMessage &message);

private:
    Role send(QLocalSocket &socket, const InstanceMessage &message, int answerTimeoutMs, QString *error);
    bool listen(QString *error);
    // Takes the data folder's lock; false with `error` when another process holds it.
    bool lockDataFolder(QString *error);
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void answer(QLocalSocket *socket, bool accepted);

    QString m_path;
    QLocalServer *m_server = nullptr;
    QHash<QLocalSocket *, QByteArray> m_buffers;
    QList<InstanceMessage> m_held;
    bool m_deliveryEnabled = false;
    QString m_dataFolder;
    int m_dataLock = -1;
    QString m_lockWriteProblem;
};
