/*
 * Lets one process per data folder act as the primary and has later starts hand it their message
 * over a local socket. start first tries to connect; when nobody answers it locks the data folder
 * and listens, otherwise it sends its message and waits for a one-byte answer. On the primary's
 * side acceptConnections collects bytes per socket in m_buffers, readFrom cuts out and checks the
 * message, and answer closes the exchange. Accepted messages are emitted at once or held until
 * setDeliveryEnabled turns delivery on.
 */
#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A message travels as a 4-byte big-endian length and the CBOR bytes; the answer is one byte.
constexpr char kAccepted = 1;
constexpr char kRefused = 0;
constexpr int kConnectionTimeoutMs = 5000;
constexpr int kMaxConnections = 16;

// A payload of 300 bytes is preceded by 00 00 01 2C.
QByteArray frame(const QByteArray &payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), out.data());
    return out + payload;
}

} // namespace

// The name takes 16 hex digits of the hash, which keeps it short however long the data root is, as
// the system limits the length of a socket path. The text of the path is hashed, so "/a" and "/a/"
// lead to different sockets: starts that should meet must spell the root alike.
QString SingleInstance::socketPath(const QString &dataRoot)
{
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(dataRoot), QCryptographicHash::Sha1).toHex();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
        .absoluteFilePath(QStringLiteral("vorn-%1.sock").arg(QString::fromLatin1(hash.left(16))));
}

SingleInstance::SingleInstance(const QString &socketPath, QObject *parent) : QObject(parent), m_path(socketPath) {}

SingleInstance::~SingleInstance()
{
    if (m_server) {
        m_server->close(); // removes the socket file
    }
    // Closing the descriptor gives up the folder lock, after the server has stopped listening.
    if (m_dataLock >= 0) {
        ::close(m_dataLock);
    }
}

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The process holding the lock on the file open as `fd`: from the system's table of locks, else the
// process id its holder wrote into the file; 0 when neither tells.
qint64 lockHolder(int fd)
{
    struct stat file {};
    if (::fstat(fd, &file) == 0) {
        QFile locks(QStringLiteral("/proc/locks"));
        if (locks.open(QIODevice::ReadOnly)) {
            // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; waiters have "->" after the number.
            const QString node = QStringLiteral("%1:%2:%3")
                                     .arg(major(file.st_dev), 2, 16, QLatin1Char('0'))
                                     .arg(minor(file.st_dev), 2, 16, QLatin1Char('0'))
                                     .arg(quint64(file.st_ino));
            for (const QByteArray &line : locks.readAll().split('\n')) {
                // For the sample line the fields count from 0: the kind is field 1, the process id
                // 1234 field 4 and the node 08:01:5678 field 5. A waiter has "->" as field 1 and
                // so is passed over.
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() >= 6 && fields[1] == "FLOCK" && QString::fromLatin1(fields[5]) == node) {
                    const qint64 pid = fields[4].toLongLong();
                    if (pid > 0) {
                        return pid;
                    }
                }
            }
        }
    }
    // At most 31 bytes are read, and text that is not a number gives 0.
    QByteArray written(32, '\0');
    const ssize_t n = ::pread(fd, written.data(), written.size() - 1, 0);
    written.truncate(n > 0 ? n : 0);
    return written.trimmed().toLongLong();
}

// "process 1234 (vorn)", or "a process" when it can't be told.
QString nameOfProcess(qint64 pid)
{
    if (pid <= 0) {
        return QStringLiteral("a process");
    }
    // A process that has ended meanwhile has no such file and is named by its number alone.
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
    return name.isEmpty() ? QStringLiteral("process %1").arg(pid) : QStringLiteral("process %1 (%2)").arg(QString::number(pid), name);
}

// Errors for which a lock file that can't be opened for writing may still be opened for reading.
bool mayLockReadOnly(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOSPC || error == EDQUOT;
}

} // namespace

// Returns true without doing anything when there is no data folder or the lock is already held.
// Once taken, the lock stays until the destructor, even if listening fails afterwards. `error`
// must not be null.
bool SingleInstance::lockDataFolder(QString *error)
{
    if (m_dataFolder.isEmpty() || m_dataLock >= 0) {
        return true;
    }
    QDir().mkpath(m_dataFolder);
    const QString path = QDir(m_dataFolder).filePath(dataLockName());
    const QByteArray name = QFile::encodeName(path);
    // With O_NOFOLLOW a symbolic link at the lock file's name makes the open fail with ELOOP, for
    // which mayLockReadOnly allows no second try.
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        const int writeError = errno;
        // The system locks a file opened only for reading too, so a lock file that can't be
        // written still keeps a second program off the folder.
        fd = mayLockReadOnly(writeError) ? ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW) : -1;
        // errno comes from the read-only open only if that was tried, hence the repeated check of
        // the first error.
        if (fd < 0 && errno == ENOENT && mayLockReadOnly(writeError)) {
            // No lock file, and the folder can't take one: no other program can hold it either.
            // The folder itself is then the lock of every start that finds it so.
            fd = ::open(QFile::encodeName(m_dataFolder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        if (fd < 0) {
            *error = QStringLiteral("the data folder %1 can't be locked: its lock file %2 can't be opened (%3); remove the "
                                    "lock file when no other Vorn runs on the folder")
                         .arg(m_dataFolder, path, systemText(writeError));
            return false;
        }
        // A text here also marks the descriptor as read-only, so no process id is written through
        // it below.
        m_lockWriteProblem = QStringLiteral("%1: %2").arg(path, systemText(writeError));
    }
    // The system lets the lock go when the process ends, however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Kept before lockHolder and close can change errno.
        const int why = errno;
        const qint64 holder = why == EWOULDBLOCK ? lockHolder(fd) : 0;
        ::close(fd);
        m_lockWriteProblem.clear();
        *error = why == EWOULDBLOCK
            ? QStringLiteral("another Vorn (%1) is running on the data folder %2, started from another session; quit it "
                             "first")
                  .arg(nameOfProcess(holder), m_dataFolder)
            : QStringLiteral("could not lock %1: %2").arg(path, systemText(why));
        return false;
    }
    if (m_lockWriteProblem.isEmpty()) {
        // The id only helps another start name the holder, so a failed write is ignored. The file
        // is emptied first: "678" written over "12345" would leave "678", a line end and a stray
        // "5".
        const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
        if (::ftruncate(fd, 0) == 0) {
            (void)!::pwrite(fd, pid.constData(), size_t(pid.size()), 0);
        }
    }
    m_dataLock = fd;
    return true;
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}

// The kernel supplies these credentials, so the peer can't claim another user in its message.
std::optional<uid_t> SingleInstance::peerUid(qintptr socketDescriptor)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (socketDescriptor < 0 || ::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0
        || len != sizeof(cred)) {
        return std::nullopt;
    }
    return cred.uid;
}

namespace {

// `error` may be null here, whereas lockDataFolder and listen write through theirs unchecked;
// start therefore gives them a string of its own.
SingleInstance::Role failedRole(QString *error, const QString &why)
{
    if (error) {
        *error = why;
    }
    return SingleInstance::Role::Failed;
}

} // namespace

SingleInstance::Role SingleInstance::start(const InstanceMessage &message, int answerTimeoutMs, QString *error)
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Connecting and listening happen under one lock, so of two starts at the same moment one
    // listens and the other finds it.
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // A lock file older than 10 s counts as left behind, so a start that died while holding it
    // does not block later ones for good.
    lock.setStaleLockTime(10000);
    if (!lock.tryLock(10000)) {
        return failedRole(error, QStringLiteral("could not lock %1").arg(lock.fileName()));
    }
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(1000)) {
        // Nobody listens: a socket file left there is stale. Another program on the same data
        // folder may still run, listening in another runtime folder.
        QString why;
        // The folder lock comes first: without it listen is not called, and the socket path is
        // left alone.
        const bool listening = lockDataFolder(&why) && listen(&why);
        lock.unlock();
        return listening ? Role::Primary : failedRole(error, why);
    }
    // The listener is already there, so other starts need not wait while this one sends and awaits
    // its answer.
    lock.unlock();
    return send(socket, message, answerTimeoutMs, error);
}

// No value means that no running instance could be reached, unlike Role::Failed, which means that
// one was reached but did not take the message. Nothing is locked or listened on here.
std::optional<SingleInstance::Role> SingleInstance::forward(const InstanceMessage &message, int answerTimeoutMs,
                                                             QString *error)
{
    if (!QFileInfo::exists(m_path)) {
        return std::nullopt;
    }
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(1000)) {
        return std::nullopt;
    }
    return send(socket, message, answerTimeoutMs, error);
}

SingleInstance::Role SingleInstance::send(QLocalSocket &socket, const InstanceMessage &message, int answerTimeoutMs,
                                          QString *error)
{
    const QByteArray payload = message.toCbor();
    if (payload.size() > InstanceMessage::kMaxBytes) {
        return failedRole(error, QStringLiteral("too many arguments"));
    }
    socket.write(frame(payload));
    // One clock covers sending and waiting: of 3000 ms, a write that took 1000 leaves 2000 for the
    // answer.
    QElapsedTimer clock;
    clock.start();
    while (socket.bytesToWrite() > 0 && clock.elapsed() < answerTimeoutMs) {
        socket.waitForBytesWritten(int(answerTimeoutMs - clock.elapsed()));
    }
    while (socket.bytesAvailable() < 1 && clock.elapsed() < answerTimeoutMs
           && socket.state() == QLocalSocket::ConnectedState) {
        // Time may run out between the loop's check and this call; a negative timeout of -1 would
        // wait without limit, so at least 1 ms is passed.
        socket.waitForReadyRead(int(std::max<qint64>(1, answerTimeoutMs - clock.elapsed())));
    }
    if (socket.bytesAvailable() < 1) {
        return failedRole(error, QStringLiteral("Vorn is running but did not answer within %1 s").arg(answerTimeoutMs / 1000.0));
    }
    // Stays a refusal if no byte can be read.
    char reply = kRefused;
    socket.getChar(&reply);
    if (reply != kAccepted) {
        return failedRole(error, QStringLiteral("the running Vorn refused the arguments"));
    }
    return Role::Forwarded;
}

bool SingleInstance::listen(QString *error)
{
    // A leftover socket file would make listen fail. Removing it is right only because start has
    // just found nobody answering and holds the lock for starting.
    QLocalServer::removeServer(m_path);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMaxConnections);
    if (!m_server->listen(m_path)) {
        *error = QStringLiteral("could not listen on %1: %2").arg(m_path, m_server->errorString());
        delete m_server;
        // isListening and the destructor take null to mean that there is no server.
        m_server = nullptr;
        return false;
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const std::optional<uid_t> uid = peerUid(socket->socketDescriptor());
        // A peer whose user can't be told is turned away like one of another user, and so is any
        // connection beyond the 16 still being read.
        if (!uid || *uid != ::getuid() || m_buffers.size() >= kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
        // A peer that never finishes its message is dropped.
        QTimer::singleShot(kConnectionTimeoutMs, socket, [this, socket] {
            // An entry in m_buffers means that the message is not yet answered; a socket already
            // answered is left to its disconnected handler. The socket is also the timer's
            // context, so the timer ends with it.
            if (m_buffers.contains(socket)) {
                m_buffers.remove(socket);
                socket->abort();
                socket->deleteLater();
            }
        });
        // Bytes that came before readyRead was connected may bring no further signal.
        if (socket->bytesAvailable() > 0) {
            readFrom(socket);
        }
    }
}

// Called again for each batch of bytes until the message is whole. A socket without an entry has
// been answered or dropped, and its further bytes are ignored.
void SingleInstance::readFrom(QLocalSocket *socket)
{
    auto it = m_buffers.find(socket);
    if (it == m_buffers.end()) {
        return;
    }
    QByteArray &buffer = it.value();
    // The cap keeps a buffer from growing beyond the largest message and its length, whatever the
    // peer sends.
    buffer += socket->read(4 + InstanceMessage::kMaxBytes - buffer.size());
    if (buffer.size() < 4) {
        return;
    }
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32(InstanceMessage::kMaxBytes)) {
        qWarning("Refused a message of %u bytes from another start", length);
        answer(socket, false);
        return;
    }
    // A length of 300 waits for 304 bytes; a 305th already in the buffer gets the message refused
    // below. The limit checked above also keeps 4 + length from wrapping around.
    if (buffer.size() < qsizetype(4 + length)) {
        return;
    }
    QString why;
    const std::optional<InstanceMessage> message = InstanceMessage::fromCbor(buffer.mid(4, length), &why);
    if (!message || buffer.size() != qsizetype(4 + length)) {
        qWarning("Refused a message from another start: %s",
                 qPrintable(message ? QStringLiteral("bytes follow the message") : why));
        answer(socket, false);
        return;
    }
    // Answered before delivery, so the other start does not wait for what the receivers do. This
    // drops the entry that `buffer` refers to, which must not be used from here on.
    answer(socket, true);
    if (m_deliveryEnabled) {
        emit messageReceived(*message);
    } else {
        m_held << *message;
    }
}

void SingleInstance::answer(QLocalSocket *socket, bool accepted)
{
    // Removed first, so that neither later bytes nor the timeout handle this socket again. Its
    // disconnected handler deletes it once the connection has closed.
    m_buffers.remove(socket);
    socket->putChar(accepted ? kAccepted : kRefused);
    socket->flush();
    socket->disconnectFromServer();
}

void SingleInstance::setDeliveryEnabled(bool enabled)
{
    m_deliveryEnabled = enabled;
    // The flag is checked for each message because a receiver may turn delivery off again, leaving
    // the rest held in order. Each message leaves the list before it is emitted, so a nested call
    // can't deliver it twice.
    while (m_deliveryEnabled && !m_held.isEmpty()) {
        emit messageReceived(m_held.takeFirst());
    }
}
