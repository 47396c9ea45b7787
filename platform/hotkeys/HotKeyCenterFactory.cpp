#include "platform/hotkeys/HotKeyCenterFactory.h"

#include "platform/hotkeys/PortalHotKeyCenter.h"
#include "platform/hotkeys/X11HotKeyCenter.h"

#include "platform/NoHotKeyCenter.h"

#include <QDBusConnection>
#include <QGuiApplication>

std::unique_ptr<HotKeyCenter> HotKeyCenterFactory::create()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return std::make_unique<NoHotKeyCenter>();
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (PortalHotKeyCenter::offeredVersion(bus) > 0)
        return std::make_unique<PortalHotKeyCenter>(bus);
    if (std::unique_ptr<X11HotKeyCenter> x11 = X11HotKeyCenter::forApplication())
        return x11;
    return std::make_unique<NoHotKeyCenter>();
}
