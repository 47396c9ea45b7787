#include "platform/dbus/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read answers a variant that may hold another variant (older portals wrap it twice).
QVariant unwrap(QVariant value)
{
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

DesktopColorScheme::DesktopColorScheme(QObject *parent) : QObject(parent) {}

DesktopColorScheme::Scheme DesktopColorScheme::schemeFromValue(const QVariant &value)
{
    const QVariant v = unwrap(value);
    bool ok = false;
    const uint number = v.toUInt(&ok);
    if (!ok || (v.userType() != QMetaType::UInt && v.userType() != QMetaType::Int)) {
        return NoPreference;
    }
    return number == 1 ? Dark : number == 2 ? Light : NoPreference;
}

void DesktopColorScheme::start(int timeoutMs)
{
    start(QDBusConnection::sessionBus(), timeoutMs);
}

void DesktopColorScheme::start(const QDBusConnection &bus, int timeoutMs)
{
    if (!bus.isConnected()) {
        finishRead();
        return;
    }
    QDBusConnection(bus).connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                                 SLOT(settingChanged(QDBusMessage)));
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    read << kNamespace << kKey;
    // The call itself may stay open longer, so that a late answer still counts; the first read
    // is over at the timeout.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection(bus).asyncCall(read, 25000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusMessage reply = watcher->reply();
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            take(reply.arguments().constFirst());
        }
        finishRead();
    });
    QTimer::singleShot(timeoutMs, this, &DesktopColorScheme::finishRead);
}

void DesktopColorScheme::settingChanged(const QDBusMessage &message)
{
    const QVariantList args = message.arguments();
    if (args.size() == 3 && args[0].toString() == kNamespace && args[1].toString() == kKey) {
        take(args[2]);
    }
}

void DesktopColorScheme::take(const QVariant &value)
{
    const Scheme scheme = schemeFromValue(value);
    if (scheme == NoPreference) {
        return;
    }
    m_scheme = scheme;
    emit schemeChanged(scheme);
}

void DesktopColorScheme::finishRead()
{
    if (!m_readFinished) {
        m_readFinished = true;
        emit readFinished();
    }
}
