#include "platform/HotKeyCenter.h"

#include "platform/NoHotKeyCenter.h"

#include <utility>

namespace {
HotKeyCenter *g_installed = nullptr;
std::function<HotKeyCenter *()> g_maker;
}

HotKeyCenter::~HotKeyCenter()
{
    if (g_installed == this)
        g_installed = nullptr;
}

QString HotKeyCenter::backendName(Backend backend)
{
    switch (backend) {
    case Backend::Portal:
        return QStringLiteral("portal");
    case Backend::X11:
        return QStringLiteral("x11");
    case Backend::None:
        break;
    }
    return QStringLiteral("none");
}

HotKeyCenter *HotKeyCenter::shared()
{
    static NoHotKeyCenter fallback;
    if (!g_installed && g_maker) {
        const std::function<HotKeyCenter *()> maker = std::exchange(g_maker, nullptr);
        g_installed = maker();
    }
    return g_installed ? g_installed : &fallback;
}

void HotKeyCenter::setShared(HotKeyCenter *center)
{
    g_installed = center;
    g_maker = nullptr;
}

void HotKeyCenter::setSharedMaker(std::function<HotKeyCenter *()> maker)
{
    g_installed = nullptr;
    g_maker = std::move(maker);
}

void HotKeyCenter::reportFailure(const QString &identifier, const QString &reason) const
{
    if (m_failureHandler)
        m_failureHandler(identifier, reason);
}
