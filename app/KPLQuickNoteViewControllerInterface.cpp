#include "KPLQuickNoteViewControllerInterface.h"

namespace {

KPLQuickNoteViewControllerInterface::Maker &makerSlot()
{
    static KPLQuickNoteViewControllerInterface::Maker maker;
    return maker;
}

} // namespace

KPLQuickNoteViewControllerInterface::~KPLQuickNoteViewControllerInterface() = default;

void KPLQuickNoteViewControllerInterface::setMaker(Maker maker)
{
    makerSlot() = std::move(maker);
}

KPLQuickNoteViewControllerInterface *KPLQuickNoteViewControllerInterface::make()
{
    return makerSlot() ? makerSlot()() : nullptr;
}
