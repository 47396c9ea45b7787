#include "HotKeyCenter.h"

#include "NoHotKeyCenter.h"

namespace {
HotKeyCenter *g_installed = nullptr;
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
    return g_installed ? g_installed : &fallback;
}

void HotKeyCenter::setShared(HotKeyCenter *center)
{
    g_installed = center;
}

void HotKeyCenter::reportFailure(const QString &identifier, const QString &reason) const
{
    if (m_failureHandler)
        m_failureHandler(identifier, reason);
}
