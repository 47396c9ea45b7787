/*
 * Checks the message that one start of the program passes to another, and the Unix socket that
 * carries it. The InstanceMessage cases work on plain data: arguments become a message, the
 * message becomes CBOR, and decoding refuses anything but one well-formed message. The
 * SingleInstance cases use real sockets, with a second start run on its own thread while the
 * test's thread processes events so that the first instance can answer. Cases that bind a path
 * from socketPath() each pass a data root of their own, so they never meet on one socket.
 */
#include "platform/InstanceMessage.h"
#include "platform/SingleInstance.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Wrapping the map in a QCborValue makes the bytes one complete top-level CBOR item.
QByteArray cbor(const QCborMap &map)
{
    return map.toCborValue().toCbor();
}

// Each pass handles the calling thread's pending events for at most 20 ms, until `done` holds or
// `ms` has passed. It returns the same way in both cases, so callers check the condition again
// themselves.
void spinUntil(const std::function<bool()> &done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Binds a Unix socket at `path`, listening when asked; returns the descriptor.
int bindUnixSocket(const QString &path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    // The address was zeroed above, which supplies the closing NUL; `path` therefore has to be
    // shorter than sun_path.
    std::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
    // listen() runs only after a successful bind and only when asked for. Either call failing
    // closes the descriptor and gives -1, which the callers catch with ASSERT_GE.
    if (::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || (listening && ::listen(fd, 4) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

TEST(InstanceMessage, CommandLineBecomesAbsolutePathsAndVornlibLinks)
{
    const QString cwd = VornTest::homePath() + QStringLiteral("/work");
    // Used by the last row: `notes:draft.md` reads like a link with the scheme `notes`, yet must
    // come out as a file below cwd.
    ASSERT_TRUE(VornTest::writeFile(cwd + QStringLiteral("/notes:draft.md"), "x"));
    // Each row holds the arguments and the three lists expected from them. A repeated
    // `--quick-search` counts once, `../b/./c.md` seen from `<home>/work` becomes `<home>/b/c.md`,
    // and a file URL is percent-decoded into a local path. Links of other schemes and unknown
    // options land in none of the lists.
    struct Case {
        QStringList args;
        QStringList files;
        QStringList urls;
        QStringList commands;
    } cases[] = {
        {{}, {}, {}, {}},
        {{QStringLiteral("--quick-note")}, {}, {}, {QStringLiteral("quick-note")}},
        {{QStringLiteral("--quick-search"), QStringLiteral("a.md"), QStringLiteral("--quick-search")},
         {cwd + "/a.md"},
         {},
         {QStringLiteral("quick-search")}},
        {{QStringLiteral("a.md"), QStringLiteral("../b/./c.md")},
         {cwd + "/a.md", VornTest::homePath() + "/b/c.md"},
         {},
         {}},
        {{QStringLiteral("/abs/x.md")}, {QStringLiteral("/abs/x.md")}, {}, {}},
        {{QStringLiteral("file:///tmp/with%20space.md")}, {QStringLiteral("/tmp/with space.md")}, {}, {}},
        {{QStringLiteral("vornlib://16000000000000")}, {}, {QStringLiteral("vornlib://16000000000000")}, {}},
        {{QStringLiteral("https://example.com/x.md"), QStringLiteral("mailto:a@b.c"), QStringLiteral("--reverse"),
          QStringLiteral("-x")},
         {},
         {},
         {}},
        {{QStringLiteral("notes:draft.md")}, {cwd + "/notes:draft.md"}, {}, {}},
    };
    for (const Case &c : cases) {
        const InstanceMessage m = InstanceMessage::fromArguments(c.args, cwd);
        EXPECT_EQ(m.files, c.files) << c.args.join(' ').toStdString();
        EXPECT_EQ(m.urls, c.urls) << c.args.join(' ').toStdString();
        EXPECT_EQ(m.commands, c.commands) << c.args.join(' ').toStdString();
        // A message is a reopen exactly when all three lists are empty, so the row with the https
        // link counts as one although it had four arguments.
        EXPECT_EQ(m.isReopen(), c.files.isEmpty() && c.urls.isEmpty() && c.commands.isEmpty());
    }
}

TEST(InstanceMessage, RoundTripsThroughCbor)
{
    InstanceMessage open;
    // The second path has a non-ASCII letter and a space, so the round trip also covers text
    // beyond plain ASCII.
    open.files = QStringList{QStringLiteral("/home/u/a.md"), QStringLiteral("/home/u/ü b.md")};
    open.urls = QStringList{QStringLiteral("vornlib://17000000000000")};
    InstanceMessage command;
    command.commands = QStringList{QStringLiteral("quick-note")};
    // The default message stands for a bare reopen, which has to survive encoding just like the
    // two with entries.
    for (const InstanceMessage &m : {open, command, InstanceMessage()}) {
        QString error;
        const std::optional<InstanceMessage> back = InstanceMessage::fromCbor(m.toCbor(), &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, m);
    }
}

TEST(InstanceMessage, RefusesMessagesThatAreNotExactlyOneCheckedMessage)
{
    // Builds the encoded form by hand instead of through toCbor(), so a row can hold wrong keys,
    // wrong types or missing parts.
    const auto map = [](std::initializer_list<std::pair<QString, QCborValue>> entries) {
        QCborMap m;
        for (const auto &[k, v] : entries) {
            m.insert(k, v);
        }
        return cbor(m);
    };
    const QCborValue open(QStringLiteral("open"));
    const auto strings = [](const QStringList &l) { return QCborValue(QCborArray::fromStringList(l)); };
    QCborArray tooMany;
    // `<=` gives one entry more than allowed: indices 0 to kMaxItems make kMaxItems + 1 paths, all
    // absolute, so that only their number is wrong.
    for (qsizetype i = 0; i <= InstanceMessage::kMaxItems; ++i) {
        tooMany.append(QStringLiteral("/f%1").arg(i));
    }
    // Doubled, this gives the row with trailing bytes. Accepted on its own at the end, it shows
    // that the refusals come from each row's defect and not from building the map by hand.
    const QByteArray valid = map({{"kind", open}, {"files", strings({"/a.md"})}});
    // `why` names the defect and is printed when a row fails. In the row over the size cap the
    // path alone has kMaxBytes + 1 characters, so the encoded message exceeds kMaxBytes whatever
    // the map around it adds.
    struct Case {
        const char *why;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"not CBOR", QByteArray("\xff\xff\xff", 3)},
        {"an array", QCborValue(QCborArray{QStringLiteral("/a.md")}).toCbor()},
        {"no kind", map({{"files", strings({"/a.md"})}})},
        {"unknown kind", map({{"kind", QStringLiteral("run")}, {"files", strings({"/a.md"})}})},
        {"kind not a string", map({{"kind", 1}})},
        {"unknown key", map({{"kind", open}, {"files", strings({"/a.md"})}, {"exec", QStringLiteral("sh")}})},
        {"relative path", map({{"kind", open}, {"files", strings({"a.md"})}})},
        {"path with NUL", map({{"kind", open}, {"files", strings({QStringLiteral("/a") + QChar(0) + "b"})}})},
        {"files not a list", map({{"kind", open}, {"files", QStringLiteral("/a.md")}})},
        {"entry not a string", map({{"kind", open}, {"files", QCborArray{42}}})},
        {"other scheme", map({{"kind", open}, {"urls", strings({"https://example.com"})}})},
        {"path as a link", map({{"kind", open}, {"urls", strings({"/a.md"})}})},
        {"unknown command", map({{"kind", open}, {"commands", strings({"rm"})}})},
        {"open without entries", map({{"kind", open}})},
        {"reopen with entries", map({{"kind", QStringLiteral("reopen")}, {"files", strings({"/a.md"})}})},
        {"too many entries", map({{"kind", open}, {"files", tooMany}})},
        {"too long an entry", map({{"kind", open}, {"files", strings({"/" + QString(5000, 'a')})}})},
        {"trailing bytes", valid + valid},
        {"over the size cap", map({{"kind", open}, {"files", strings({"/" + QString(InstanceMessage::kMaxBytes, 'a')})}})},
    };
    for (const Case &c : cases) {
        QString error;
        EXPECT_FALSE(InstanceMessage::fromCbor(c.bytes, &error)) << c.why;
        // A refusal must also give its reason, not just return no message.
        EXPECT_FALSE(error.isEmpty()) << c.why;
    }
    EXPECT_TRUE(InstanceMessage::fromCbor(valid));
}

TEST(SingleInstance, SocketLiesInTheRuntimeFolderNamedAfterTheDataRoot)
{
    // Only names are worked out here, so neither data root has to exist.
    const QString a = SingleInstance::socketPath(QStringLiteral("/home/u/.local/share/com.fenwold.Vorn3/Data"));
    const QString b = SingleInstance::socketPath(QStringLiteral("/other/root"));
    EXPECT_EQ(QFileInfo(a).absolutePath(), QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation));
    // Both anchors are needed, as contains() would accept a match inside a longer name. A valid
    // name has 5 + 16 + 5 = 26 characters.
    EXPECT_TRUE(QFileInfo(a).fileName().contains(QRegularExpression(QStringLiteral("^vorn-[0-9a-f]{16}\\.sock$"))));
    // Programs on different data roots must not share a socket, or one would hand its files to the
    // other.
    EXPECT_NE(a, b);
}

TEST(SingleInstance, ASecondStartHandsItsMessageToTheFirstWhichHoldsItUntilLaunchEnds)
{
    const QString path = SingleInstance::socketPath(QStringLiteral("/root-a"));
    SingleInstance first(path);
    // Nobody answers at this path yet, so the first start becomes Primary, and its socket file is
    // there as soon as start() returns.
    ASSERT_EQ(first.start(InstanceMessage()), SingleInstance::Role::Primary);
    EXPECT_TRUE(QFileInfo(path).exists());
    // Connected before the second start, so that a message delivered too early would be noticed.
    QList<InstanceMessage> received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const InstanceMessage &m) { received << m; });

    InstanceMessage sent;
    sent.files = QStringList{QStringLiteral("/tmp/a.md")};
    sent.urls = QStringList{QStringLiteral("vornlib://16000000000001")};
    // -1 stands for a start that has not returned; the other thread overwrites it with the role it
    // got.
    std::atomic<int> role {-1};
    // start() returns only once its role is settled. Run on the test's thread, it would keep that
    // thread from processing the events through which `first` answers.
    QThread *second = QThread::create([&] {
        SingleInstance other(path);
        role = int(other.start(sent, 5000));
    });
    second->start();
    // Events have to be processed here first; going straight to wait() would block the thread that
    // `first` lives on. The wait() that follows joins the thread before it is deleted.
    spinUntil([&] { return second->isFinished(); });
    second->wait();
    delete second;
    // The second start counts as Forwarded although nothing has been delivered yet: the handover
    // does not wait for the first program's launch to end.
    EXPECT_EQ(role.load(), int(SingleInstance::Role::Forwarded));
    // The condition never holds, so this processes events for the full 50 ms and gives a premature
    // delivery time to show.
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(received.isEmpty()); // launch has not finished yet
    // Held messages come out during this call itself: the count is checked right after it, with no
    // events processed in between.
    first.setDeliveryEnabled(true);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], sent);
}

TEST(SingleInstance, AStaleSocketIsReplaced)
{
    const QString path = SingleInstance::socketPath(QStringLiteral("/root-stale"));
    // bind() does not create folders, so it would fail if the runtime folder were missing.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = bindUnixSocket(path, false); // a crashed run's socket: the file stays, nobody listens
    ASSERT_GE(fd, 0);
    ::close(fd);
    // Closing a bound Unix socket does not remove its file, so the path exists while connections
    // to it are refused.
    ASSERT_TRUE(QFileInfo(path).exists());
    SingleInstance instance(path);
    QString error;
    // A socket file without a listener must not pass for a running program: start() takes over the
    // path and listens there itself.
    EXPECT_EQ(instance.start(InstanceMessage(), 1000, &error), SingleInstance::Role::Primary) << error.toStdString();
    EXPECT_TRUE(instance.isListening());
}

TEST(SingleInstance, AServerThatNeverAnswersFailsTheSecondStartWithAMessage)
{
    const QString path = SingleInstance::socketPath(QStringLiteral("/root-mute"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    // The kernel completes connections into the listen queue without accept(), so connecting
    // succeeds and only the missing answer ends the wait.
    const int fd = bindUnixSocket(path, true); // accepts connections, never reads
    ASSERT_GE(fd, 0);
    SingleInstance instance(path);
    QString error;
    // The result is Failed and not Primary: a socket that accepts connections is not treated as
    // stale, so its path is not taken over. The 300 ms limit keeps the test short.
    EXPECT_EQ(instance.start(InstanceMessage(), 300, &error), SingleInstance::Role::Failed);
    EXPECT_TRUE(error.contains(QLatin1String("did not answer"))) << error.toStdString();
    ::close(fd);
}

TEST(SingleInstance, HandingOverOnlyNeverListensInPlaceOfTheRunningProgram)
{
    const QString path = SingleInstance::socketPath(QStringLiteral("/root-forward"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    InstanceMessage sent;
    sent.files = QStringList{QStringLiteral("/tmp/b.md")};

    // Nobody there: no socket file, then a crashed run's socket file. Nothing is sent, nothing
    // listens afterwards, and the file is left for a full start to replace.
    {
        SingleInstance instance(path);
        // An empty result means there was nobody to hand over to. It differs from Failed, which is
        // what a server that connects but stays silent gives.
        EXPECT_FALSE(instance.forward(sent, 1000).has_value());
        EXPECT_FALSE(instance.isListening());
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    const int stale = bindUnixSocket(path, false);
    ASSERT_GE(stale, 0);
    ::close(stale);
    {
        SingleInstance instance(path);
        EXPECT_FALSE(instance.forward(sent, 1000).has_value());
        EXPECT_FALSE(instance.isListening());
        EXPECT_TRUE(QFileInfo::exists(path));
    }

    // A running program gets the message.
    SingleInstance first(path);
    // The stale socket file from the step above is still in place, so this full start has to
    // replace it as well.
    ASSERT_EQ(first.start(InstanceMessage()), SingleInstance::Role::Primary);
    // With delivery already on, the message is not held back as it would be during launch.
    first.setDeliveryEnabled(true);
    QList<InstanceMessage> received;
    QObject::connect(&first, &SingleInstance::messageReceived, [&](const InstanceMessage &m) { received << m; });
    std::atomic<int> role {-1};
    QThread *second = QThread::create([&] {
        SingleInstance other(path);
        const std::optional<SingleInstance::Role> r = other.forward(sent, 5000);
        // -2 records an empty result and stays distinct from -1, which means the thread never got
        // this far.
        role = r ? int(*r) : -2;
    });
    second->start();
    spinUntil([&] { return second->isFinished(); });
    second->wait();
    delete second;
    EXPECT_EQ(role.load(), int(SingleInstance::Role::Forwarded));
    // The second thread can finish before the message is delivered here, so events get up to 2
    // more seconds.
    spinUntil([&] { return !received.isEmpty(); }, 2000);
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0], sent);
}

TEST(SingleInstance, HandingOverToAServerThatNeverAnswersFails)
{
    const QString path = SingleInstance::socketPath(QStringLiteral("/root-forward-mute"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = bindUnixSocket(path, true);
    ASSERT_GE(fd, 0);
    SingleInstance instance(path);
    QString error;
    const std::optional<SingleInstance::Role> role = instance.forward(InstanceMessage(), 300, &error);
    // The connection was made, so there is a role to report; the check also guards the dereference
    // below.
    ASSERT_TRUE(role.has_value());
    EXPECT_EQ(*role, SingleInstance::Role::Failed);
    EXPECT_TRUE(error.contains(QLatin1String("did not answer"))) << error.toStdString();
    // A failed handover must not turn this instance into a server.
    EXPECT_FALSE(instance.isListening());
    ::close(fd);
}

TEST(SingleInstance, TwoSimultaneousStartsSettleOnOneServer)
{
    const QString path = SingleInstance::socketPath(QStringLiteral("/root-race"));
    // The outcome depends on timing, so the race is run several times. The check at the end of a
    // round makes sure that the next one starts without a socket file.
    for (int round = 0; round < 5; ++round) {
        // Both threads share these counters by reference. They are joined before the round ends,
        // so none of them outlives its counters.
        std::atomic<int> ready {0};
        std::atomic<int> finished {0};
        std::atomic<int> primaries {0};
        std::atomic<int> forwarded {0};
        std::atomic<int> delivered {0};
        QList<QThread *> threads;
        for (int i = 0; i < 2; ++i) {
            // `i` is copied because the loop goes on changing it while the threads run.
            threads << QThread::create([&, i] {
                QEventLoop loop; // this thread serves when it becomes the running program
                SingleInstance instance(path);
                QObject::connect(&instance, &SingleInstance::messageReceived, [&](const InstanceMessage &) { ++delivered; });
                instance.setDeliveryEnabled(true);
                InstanceMessage m;
                m.files = QStringList{QStringLiteral("/tmp/%1.md").arg(i)};
                ++ready;
                // Neither thread passes this point until both have built their instance, so the
                // two start() calls fall as close together as possible.
                while (ready.load() < 2) {
                    QThread::yieldCurrentThread();
                }
                const SingleInstance::Role role = instance.start(m, 5000);
                // The comparison adds 1 or 0, so each thread raises at most one of the two role
                // counters.
                primaries += role == SingleInstance::Role::Primary;
                forwarded += role == SingleInstance::Role::Forwarded;
                ++finished;
                QElapsedTimer clock;
                clock.start();
                // The winner goes on serving until the other start has returned; if it stopped
                // now, the other would wait for an answer nobody sends. The 6 s limit is longer
                // than the 5 s given to start(), so a failed start ends first.
                while (role == SingleInstance::Role::Primary && finished.load() < 2 && clock.elapsed() < 6000) {
                    loop.processEvents(QEventLoop::AllEvents, 20);
                }
                // The loser can return before its message has been delivered, so the winner stays
                // until it arrives, within the same 6 s.
                while (role == SingleInstance::Role::Primary && delivered.load() < 1 && clock.elapsed() < 6000) {
                    loop.processEvents(QEventLoop::AllEvents, 20);
                }
            });
            threads.last()->start();
        }
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        EXPECT_EQ(primaries.load(), 1) << "round " << round;
        EXPECT_EQ(forwarded.load(), 1) << "round " << round;
        // The one delivery is the loser's message; the winner's own is not sent to itself.
        EXPECT_EQ(delivered.load(), 1) << "round " << round;
        EXPECT_FALSE(QFileInfo::exists(path)); // the server removes its socket when it goes
    }
}

TEST(SingleInstance, PeerUidNamesTheConnectingUser)
{
    // A folder any user can reach (the test's home is private).
    QTemporaryDir open(QDir::tempPath() + QStringLiteral("/vorn-peer-XXXXXX"));
    ASSERT_TRUE(open.isValid());
    ::chmod(QFile::encodeName(open.path()).constData(), 0777);
    const QString path = open.path() + QStringLiteral("/peer.sock");
    const int server = bindUnixSocket(path, true);
    ASSERT_GE(server, 0);
    ::chmod(QFile::encodeName(path).constData(), 0777);
    // Connects as `uid` from a child process.
    const auto connectAs = [&](uid_t uid) {
        // Once root has given up its uid with setuid() it can't take it back, so the change
        // happens in a child and the test keeps its own user.
        const pid_t child = ::fork();
        if (child == 0) {
            if (uid != ::getuid() && ::setuid(uid) != 0) {
                // _Exit skips exit handlers and buffered output, which the child would otherwise
                // run and print a second time for the test program.
                std::_Exit(2);
            }
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr {};
            addr.sun_family = AF_UNIX;
            std::memcpy(addr.sun_path, QFile::encodeName(path).constData(), size_t(QFile::encodeName(path).size()));
            std::_Exit(::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0 ? 0 : 1);
        }
        // The child may already have exited here. The connection waits in the listen queue, and
        // the socket keeps the credentials its peer had when connecting.
        const int accepted = ::accept(server, nullptr, nullptr);
        const std::optional<uid_t> peer = SingleInstance::peerUid(accepted);
        ::close(accepted);
        int status = 0;
        ::waitpid(child, &status, 0);
        return peer;
    };
    EXPECT_EQ(connectAs(::getuid()), ::getuid());
    if (::getuid() == 0) { // only root can become another user here
        // A uid unlike the test's own shows that the connecting side is named; with equal uids,
        // the listening side would give the same answer.
        EXPECT_EQ(connectAs(65534), uid_t(65534));
    }
    // A bad descriptor gives no uid at all; a fallback of 0 would name root.
    EXPECT_EQ(SingleInstance::peerUid(-1), std::nullopt);
    ::close(server);
}

// Two starts on one data folder from sessions with different runtime folders don't find each
// other's socket: the lock file in the data folder keeps the second from running on it too, until
// the first is gone (however it ended: the system lets the lock go).
TEST(SingleInstance, OneDataFolderHasOneRunningProgramWhateverTheRuntimeFolder)
{
    QTemporaryDir runtimeA;
    QTemporaryDir runtimeB;
    const QString data = VornTest::homePath() + QStringLiteral("/shared-data");
    // Different socket paths mean that the second start finds nobody to hand over to; only the
    // data folder is shared.
    const QString socketA = runtimeA.filePath(QStringLiteral("vorn.sock"));
    const QString socketB = runtimeB.filePath(QStringLiteral("vorn.sock"));
    // Held by pointer so that it can be ended in the middle of the test.
    auto first = std::make_unique<SingleInstance>(socketA);
    // The folder has to be set before start(), as that is where the lock on it decides the role.
    first->setDataFolder(data);
    ASSERT_EQ(first->start(InstanceMessage()), SingleInstance::Role::Primary);

    SingleInstance second(socketB);
    second.setDataFolder(data);
    QString error;
    EXPECT_EQ(second.start(InstanceMessage(), 1000, &error), SingleInstance::Role::Failed);
    EXPECT_TRUE(error.contains(QStringLiteral("another Vorn"))) << error.toStdString();
    // The message names the data folder, so the user can tell which one is in use.
    EXPECT_TRUE(error.contains(data)) << error.toStdString();
    EXPECT_FALSE(second.isListening());

    first.reset();
    // `second` still exists here, so this also shows that its failed start kept no hold on the
    // data folder.
    SingleInstance third(socketB);
    third.setDataFolder(data);
    EXPECT_EQ(third.start(InstanceMessage(), 1000, &error), SingleInstance::Role::Primary) << error.toStdString();
}
