#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QString>

class QDBusConnection;
class QDBusPendingCallWatcher;

// The desktop's dark or light preference, read from the settings portal
// (org.freedesktop.portal.Settings, key "color-scheme" of "org.freedesktop.appearance"):
// 1 = dark, 2 = light, 0 = no preference. Read asynchronously: start-up never waits for it. An
// answer later than the timeout is still taken (the look changes then); later changes come
// through the portal's SettingChanged signal. Only dark and light are reported: no portal or no
// preference reports nothing.
class DesktopColorScheme : public QObject
{
    Q_OBJECT
public:
    enum Scheme { NoPreference = 0, Dark = 1, Light = 2 };

    explicit DesktopColorScheme(QObject *parent = nullptr);
    // Asks the portal on `bus` (the session bus by default). `timeoutMs` bounds how long a silent
    // portal keeps the question open; readFinished() says the first read is over either way.
    void start(int timeoutMs = 300);
    void start(const QDBusConnection &bus, int timeoutMs = 300);

    // The last scheme reported by the portal (NoPreference until one came).
    Scheme scheme() const { return m_scheme; }
    bool isReadFinished() const { return m_readFinished; }

    // The scheme a portal value stands for; NoPreference for anything but 1 and 2.
    static Scheme schemeFromValue(const QVariant &value);

signals:
    // Dark or light: at the first answer and at every change.
    void schemeChanged(DesktopColorScheme::Scheme scheme);
    void readFinished();

public slots:
    // The portal's SettingChanged signal (D-Bus calls only public slots).
    void settingChanged(const QDBusMessage &message);

private:
    void take(const QVariant &value);
    void finishRead();

    Scheme m_scheme = NoPreference;
    bool m_readFinished = false;
};
