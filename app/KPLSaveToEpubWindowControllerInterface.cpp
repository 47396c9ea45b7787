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

KPLSaveToEpubWindowControllerInterface *KPLSaveToEpubWindowControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
