#include "KPLFirstRunWindowControllerInterface.h"

#include "KPLFirstRunWindowController.h"

namespace {

KPLFirstRunWindowControllerInterface::Maker &maker()
{
    static KPLFirstRunWindowControllerInterface::Maker m;
    return m;
}

} // namespace

void KPLFirstRunWindowControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

std::unique_ptr<KPLFirstRunWindowControllerInterface> KPLFirstRunWindowControllerInterface::make()
{
    if (maker()) {
        return maker()();
    }
    return std::make_unique<KPLFirstRunWindowController>();
}
