#include "KPLCatSettingViewControllerInterface.h"

namespace {
KPLCatSettingViewControllerInterface::Maker &maker()
{
    static KPLCatSettingViewControllerInterface::Maker m;
    return m;
}
} // namespace

KPLCatSettingViewControllerInterface::~KPLCatSettingViewControllerInterface() = default;

void KPLCatSettingViewControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

KPLCatSettingViewControllerInterface *KPLCatSettingViewControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
