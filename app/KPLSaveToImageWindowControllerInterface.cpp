#include "KPLSaveToImageWindowControllerInterface.h"

namespace {
KPLSaveToImageWindowControllerInterface::Maker &maker()
{
    static KPLSaveToImageWindowControllerInterface::Maker m;
    return m;
}
} // namespace

KPLSaveToImageWindowControllerInterface::~KPLSaveToImageWindowControllerInterface() = default;

void KPLSaveToImageWindowControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

bool KPLSaveToImageWindowControllerInterface::hasMaker()
{
    return bool(maker());
}

KPLSaveToImageWindowControllerInterface *KPLSaveToImageWindowControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
