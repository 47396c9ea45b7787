#include "KPLSaveToPDFWindowControllerInterface.h"

namespace {
KPLSaveToPDFWindowControllerInterface::Maker &maker()
{
    static KPLSaveToPDFWindowControllerInterface::Maker m;
    return m;
}
} // namespace

KPLSaveToPDFWindowControllerInterface::~KPLSaveToPDFWindowControllerInterface() = default;

void KPLSaveToPDFWindowControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

bool KPLSaveToPDFWindowControllerInterface::hasMaker()
{
    return bool(maker());
}

KPLSaveToPDFWindowControllerInterface *KPLSaveToPDFWindowControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
