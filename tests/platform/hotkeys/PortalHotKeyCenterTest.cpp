// The desktop portal's global shortcuts, played by a stand-in on the test's private session bus.
#include "platform/hotkeys/PortalHotKeyCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

namespace {

using Shortcut = PortalHotKeyCenter::Shortcut;

bool spinUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// The portal on its own bus connection. It answers requests at once: `response` (0 granted,
// 1 cancelled by the user), granting every asked shortcut but those in `refused`.
class PortalStandIn : public QDBusVirtualObject
{
public:
    PortalStandIn()
    {
        m_bus.registerService(PortalHotKeyCenter::serviceName());
        m_bus.registerVirtualObject(PortalHotKeyCenter::objectPath(), this, QDBusConnection::SubPath);
    }
    ~PortalStandIn() override
    {
        m_bus.unregisterObject(PortalHotKeyCenter::objectPath(), QDBusConnection::UnregisterTree);
        m_bus.unregisterService(PortalHotKeyCenter::serviceName());
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        if (member == QLatin1String("Get") && args.value(0).toString() == PortalHotKeyCenter::interfaceName()) {
            m_bus.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u)))));
            return true;
        }
        if (member == QLatin1String("Close")) {
            closed << message.path();
            m_bus.send(message.createReply());
            return true;
        }
        if (message.interface() != PortalHotKeyCenter::interfaceName())
            return false;
        QString sender = message.service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString base = PortalHotKeyCenter::objectPath();
        if (member == QLatin1String("CreateSession")) {
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(0));
            const QString request = base + QStringLiteral("/request/%1/%2").arg(sender, options.value("handle_token").toString());
            const QString session =
                base + QStringLiteral("/session/%1/%2").arg(sender, options.value("session_handle_token").toString());
            sessions << session;
            m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            respond(request, 0, {{QStringLiteral("session_handle"), session}});
            return true;
        }
        if (member == QLatin1String("BindShortcuts")) {
            boundSession = args.value(0).value<QDBusObjectPath>().path();
            bound = qdbus_cast<QList<Shortcut>>(args.value(1).value<QDBusArgument>());
            ++binds;
            const QVariantMap options = qdbus_cast<QVariantMap>(args.value(3));
            const QString request = base + QStringLiteral("/request/%1/%2").arg(sender, options.value("handle_token").toString());
            m_bus.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
            QList<Shortcut> granted;
            for (const Shortcut &shortcut : std::as_const(bound)) {
                if (!refused.contains(shortcut.id))
                    granted << Shortcut{shortcut.id, {{QStringLiteral("trigger_description"), QStringLiteral("as asked")}}};
            }
            respond(request, response, {{QStringLiteral("shortcuts"), QVariant::fromValue(granted)}});
            return true;
        }
        return false;
    }

    void activate(const QString &session, const QString &id, const QString &token)
    {
        QDBusMessage signal = QDBusMessage::createSignal(PortalHotKeyCenter::objectPath(),
                                                         PortalHotKeyCenter::interfaceName(), QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234)
               << QVariantMap{{QStringLiteral("activation_token"), token}};
        m_bus.send(signal);
    }

    uint response = 0;
    QStringList refused;
    QStringList sessions;
    QStringList closed;
    QString boundSession;
    QList<Shortcut> bound;
    int binds = 0;

private:
    void respond(const QString &request, uint code, const QVariantMap &results)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << code << results;
        QDBusConnection bus = m_bus;
        QTimer::singleShot(10, [bus, signal]() mutable { bus.send(signal); });
    }

    QDBusConnection m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-stand-in"));
};

const QString kNote = QStringLiteral("values.libraryQuickNote");
const QString kSearch = QStringLiteral("values.libraryQuickSearch");
const KeyCombination kCtrlAltF5(Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier);
const KeyCombination kCtrlAltK(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);

} // namespace

TEST(PortalHotKeys, TriggerTextFollowsTheShortcutNaming)
{
    const struct {
        KeyCombination combination;
        QString text;
    } cases[] = {
        {kCtrlAltF5, QStringLiteral("CTRL+ALT+F5")},
        {kCtrlAltK, QStringLiteral("CTRL+ALT+k")},
        {KeyCombination(Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier), QStringLiteral("SHIFT+LOGO+k")},
        {KeyCombination(Qt::Key_Space, Qt::ControlModifier), QStringLiteral("CTRL+space")},
        {KeyCombination(Qt::Key_PageDown, Qt::AltModifier), QStringLiteral("ALT+Page_Down")},
        {KeyCombination(Qt::Key_Exclam, Qt::ControlModifier), QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(PortalHotKeyCenter::triggerText(c.combination), c.text) << c.combination.toPortableText().toStdString();
}

TEST(PortalHotKeys, BindsEveryShortcutInOneSessionAndFiresOnActivationWithItsToken)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    EXPECT_EQ(PortalHotKeyCenter::offeredVersion(bus), 0u) << "no portal";
    {
        // The version is asked for with a blocking call: this portal answers from a thread of its own.
        QThread thread;
        thread.start();
        auto *threaded = new PortalStandIn;
        threaded->moveToThread(&thread);
        EXPECT_EQ(PortalHotKeyCenter::offeredVersion(bus), 2u);
        QMetaObject::invokeMethod(threaded, [threaded] { delete threaded; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    PortalStandIn portal;

    PortalHotKeyCenter center(bus);
    center.setDescription(kNote, QStringLiteral("Open the quick note"));
    int notes = 0;
    int searches = 0;
    EXPECT_TRUE(center.registerHotKey(kNote, kCtrlAltF5, [&] { ++notes; }));
    EXPECT_TRUE(center.registerHotKey(kSearch, kCtrlAltK, [&] { ++searches; }));
    QString error;
    EXPECT_FALSE(center.registerHotKey(QStringLiteral("other"), kCtrlAltK, [] {}, &error));
    EXPECT_EQ(error, QStringLiteral("Ctrl+Alt+K is already in use"));
    ASSERT_TRUE(spinUntil([&] { return !center.isBusy() && portal.binds > 0; }));

    EXPECT_EQ(portal.sessions.size(), 1);
    EXPECT_EQ(portal.binds, 1);
    EXPECT_EQ(portal.boundSession, portal.sessions.value(0));
    ASSERT_EQ(portal.bound.size(), 2);
    EXPECT_EQ(portal.bound[0].id, kNote);
    EXPECT_EQ(portal.bound[0].properties.value("description").toString(), QStringLiteral("Open the quick note"));
    EXPECT_EQ(portal.bound[0].properties.value("preferred_trigger").toString(), QStringLiteral("CTRL+ALT+F5"));
    EXPECT_EQ(portal.bound[1].id, kSearch);
    EXPECT_EQ(portal.bound[1].properties.value("preferred_trigger").toString(), QStringLiteral("CTRL+ALT+k"));
    EXPECT_EQ(center.granted(), (QStringList{kNote, kSearch}));

    qunsetenv("XDG_ACTIVATION_TOKEN");
    portal.activate(portal.sessions[0], kNote, QStringLiteral("token-1"));
    ASSERT_TRUE(spinUntil([&] { return notes == 1; }));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-1"));
    EXPECT_EQ(searches, 0);

    // Another session's shortcut, and any press while paused, do nothing.
    portal.activate(portal.sessions[0] + QStringLiteral("x"), kSearch, QString());
    center.pause();
    portal.activate(portal.sessions[0], kSearch, QString());
    spinUntil([] { return false; }, 300);
    center.resume();
    portal.activate(portal.sessions[0], kNote, QString());
    ASSERT_TRUE(spinUntil([&] { return notes == 2; }));
    EXPECT_EQ(searches, 0);
}

TEST(PortalHotKeys, ChangesBindAgainInANewSessionAndRefusalsAreReported)
{
    PortalStandIn portal;
    portal.refused = QStringList{kSearch};
    PortalHotKeyCenter center(QDBusConnection::sessionBus());
    QStringList failures;
    center.setFailureHandler([&](const QString &identifier, const QString &reason) { failures << identifier + ": " + reason; });

    center.registerHotKey(kNote, kCtrlAltF5, [] {});
    center.registerHotKey(kSearch, kCtrlAltK, [] {});
    ASSERT_TRUE(spinUntil([&] { return !center.isBusy() && portal.binds == 1; }));
    EXPECT_EQ(failures, QStringList{kSearch + ": The desktop did not grant Ctrl+Alt+K"});
    EXPECT_TRUE(center.isRegistered(kSearch));

    // A new combination: the bound session closes and a new one binds the whole set.
    failures.clear();
    portal.refused.clear();
    center.registerHotKey(kNote, KeyCombination(Qt::Key_N, Qt::ControlModifier | Qt::AltModifier), [] {});
    ASSERT_TRUE(spinUntil([&] { return !center.isBusy() && portal.binds == 2; }));
    EXPECT_EQ(portal.closed, QStringList{portal.sessions.value(0)});
    ASSERT_EQ(portal.sessions.size(), 2);
    EXPECT_EQ(portal.boundSession, portal.sessions[1]);
    ASSERT_EQ(portal.bound.size(), 2);
    EXPECT_EQ(portal.bound[0].properties.value("preferred_trigger").toString(), QStringLiteral("CTRL+ALT+n"));
    EXPECT_TRUE(failures.isEmpty());

    // The user turns the desktop's dialog down: every shortcut is told.
    portal.response = 1;
    center.unregisterHotKey(kSearch);
    ASSERT_TRUE(spinUntil([&] { return !center.isBusy() && portal.binds == 3; }));
    EXPECT_EQ(portal.bound.size(), 1);
    EXPECT_EQ(failures, QStringList{kNote + ": The user turned the shortcuts down"});
}
