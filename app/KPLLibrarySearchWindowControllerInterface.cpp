/*
 * Holds the installed maker in a function-local static, which is built on first use, so setMaker()
 * works even when called during static initialisation elsewhere.
 */
#include "KPLLibrarySearchWindowControllerInterface.h"

namespace {
KPLLibrarySearchWindowControllerInterface::Maker &maker()
{
    static KPLLibrarySearchWindowControllerInterface::Maker m;
    return m;
}
} // namespace

KPLLibrarySearchWindowControllerInterface::~KPLLibrarySearchWindowControllerInterface() = default;

void KPLLibrarySearchWindowControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

KPLLibrarySearchWindowControllerInterface *KPLLibrarySearchWindowControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
