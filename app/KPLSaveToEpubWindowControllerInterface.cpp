#include "KPLSaveToEpubWindowControllerInterface.h"

namespace {
KPLSaveToEpubWindowControllerInterface::Maker &maker()
{
    static KPLSaveToEpubWindowControllerInterface::Maker m;
    return m;
}
} // namespace

KPLSaveToEpubWindowControllerInterface::~KPLSaveToEpubWindowControllerInterface() = default;

void KPLSaveToEpubWindowControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

bool KPLSaveToEpubWindowControllerInterface::hasMaker()
{
    return bool(maker());
}

KPLSaveToEpubWindowControllerInterface *KPLSaveToEpubWindowControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
