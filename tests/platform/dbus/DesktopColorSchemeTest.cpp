/*
 * Checks how the desktop's colour scheme is read over D-Bus, against a small settings portal that
 * the tests run themselves. The portal has its own bus connection but lives on the test's thread,
 * so its delayed replies go out while spinUntil processes events. The reader reports through
 * schemeChanged, and the tests compare the reported schemes with its current scheme and with
 * whether the first read has ended. A portal is on the bus only as long as its object lives, so
 * each test decides whether there is one.
 */
#include "platform/dbus/DesktopColorScheme.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// Returns silently when the time is up, so the callers check the outcome afterwards.
void spinUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A settings portal on its own connection to the test's private bus. It answers Read of the
// colour scheme with `value` (wrapped in a variant, as portals answer) after `delayMs`.
class PortalStandIn : public QDBusVirtualObject
{
public:
    // m_bus is connected by its in-class initialiser before this body runs, so the name and path
    // can be registered at once.
    PortalStandIn(uint value, int delayMs) : m_value(value), m_delayMs(delayMs)
    {
        m_bus.registerService(kService);
        m_bus.registerVirtualObject(kPath, this);
    }
    ~PortalStandIn() override
    {
        // Undoes the registrations and then drops the named connection, so the next portal object
        // opens a new one under the same name.
        m_bus.unregisterObject(kPath);
        m_bus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(m_bus.name());
    }
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != kInterface || message.member() != QStringLiteral("Read")) {
            // False tells QtDBus that this object did not handle the message.
            return false;
        }
        ++reads;
        // Announces that the answer comes later, since the timer sends it after this method has
        // returned.
        message.setDelayedReply(true);
        QDBusMessage reply = message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(m_value))));
        // A copy that refers to the same connection; the lambda keeps it because `connection` is
        // only a reference valid for this call.
        QDBusConnection bus(connection);
        QTimer::singleShot(m_delayMs, [bus, reply]() mutable { bus.send(reply); });
        return true;
    }
    // Only announces the new value: m_value stays as it was, so a later Read would still answer
    // with the constructor's value.
    void change(uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        m_bus.send(signal);
    }
    int reads = 0;

private:
    // The separate name gives a connection apart from sessionBus(), so the reader's calls really
    // cross the bus.
    QDBusConnection m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal-stand-in"));
    uint m_value;
    int m_delayMs;
};

} // namespace

TEST(DesktopColorScheme, OnlyDarkAndLightCount)
{
    // Of the plain numbers only 1 and 2 count. A value inside two variants is unwrapped all the
    // way, while the text "1" is not converted to a number.
    const struct {
        QVariant value;
        DesktopColorScheme::Scheme scheme;
    } cases[] = {
        {QVariant::fromValue(1u), DesktopColorScheme::Dark},
        {QVariant::fromValue(2u), DesktopColorScheme::Light},
        {QVariant::fromValue(0u), DesktopColorScheme::NoPreference},
        {QVariant::fromValue(3u), DesktopColorScheme::NoPreference},
        {QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u))))),
         DesktopColorScheme::Dark},
        {QVariant(QStringLiteral("1")), DesktopColorScheme::NoPreference},
        {QVariant(), DesktopColorScheme::NoPreference},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(DesktopColorScheme::schemeFromValue(c.value), c.scheme) << c.value.typeName();
    }
}

TEST(DesktopColorScheme, ReadsThePortalAndFollowsItsChanges)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    PortalStandIn portal(1, 0);
    DesktopColorScheme reader;
    QList<DesktopColorScheme::Scheme> seen;
    QObject::connect(&reader, &DesktopColorScheme::schemeChanged, [&](DesktopColorScheme::Scheme s) { seen << s; });
    reader.start(300);
    spinUntil([&] { return !seen.isEmpty(); });
    EXPECT_EQ(seen, QList<DesktopColorScheme::Scheme>{DesktopColorScheme::Dark});
    EXPECT_TRUE(reader.isReadFinished());
    portal.change(0); // "no preference" changes nothing
    portal.change(2);
    spinUntil([&] { return seen.size() >= 2; });
    // Signals from one connection arrive in order, so a report for the 0 would stand between Dark
    // and Light here.
    EXPECT_EQ(seen, (QList<DesktopColorScheme::Scheme>{DesktopColorScheme::Dark, DesktopColorScheme::Light}));
    EXPECT_EQ(reader.scheme(), DesktopColorScheme::Light);
}

TEST(DesktopColorScheme, ASlowPortalEndsTheFirstReadAtTheTimeoutAndStillCountsLater)
{
    // The answer is due after 800 ms, long after the 100 ms that start() is given below.
    PortalStandIn portal(1, 800);
    DesktopColorScheme reader;
    QList<DesktopColorScheme::Scheme> seen;
    QObject::connect(&reader, &DesktopColorScheme::schemeChanged, [&](DesktopColorScheme::Scheme s) { seen << s; });
    QElapsedTimer clock;
    clock.start();
    reader.start(100);
    spinUntil([&] { return reader.isReadFinished(); });
    // 700 lies between the 100 ms limit and the 800 ms answer, so passing shows that the limit
    // ended the read and not the reply.
    EXPECT_LT(clock.elapsed(), 700);
    EXPECT_TRUE(seen.isEmpty());
    // The late answer is still used: it arrives after the read has ended and is reported as a
    // change.
    spinUntil([&] { return !seen.isEmpty(); });
    EXPECT_EQ(seen, QList<DesktopColorScheme::Scheme>{DesktopColorScheme::Dark});
}

TEST(DesktopColorScheme, NoPortalReportsNothingAndFinishesTheRead)
{
    DesktopColorScheme reader;
    bool changed = false;
    QObject::connect(&reader, &DesktopColorScheme::schemeChanged, [&] { changed = true; });
    reader.start(300);
    spinUntil([&] { return reader.isReadFinished(); });
    // Checked again because spinUntil also returns when its own time runs out.
    EXPECT_TRUE(reader.isReadFinished());
    EXPECT_FALSE(changed);
    EXPECT_EQ(reader.scheme(), DesktopColorScheme::NoPreference);
}
