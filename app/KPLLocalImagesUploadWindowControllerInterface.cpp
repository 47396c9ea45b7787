/*
 * Keeps one maker for the sheet in a function-local static, so it exists whichever of setMaker(),
 * hasMaker() and make() runs first; a later setMaker() replaces it, and an empty one uninstalls
 * it.
 */
#include "KPLLocalImagesUploadWindowControllerInterface.h"

namespace {
KPLLocalImagesUploadWindowControllerInterface::Maker &maker()
{
    static KPLLocalImagesUploadWindowControllerInterface::Maker m;
    return m;
}
} // namespace

KPLLocalImagesUploadWindowControllerInterface::~KPLLocalImagesUploadWindowControllerInterface() = default;

void KPLLocalImagesUploadWindowControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

bool KPLLocalImagesUploadWindowControllerInterface::hasMaker()
{
    return bool(maker());
}

KPLLocalImagesUploadWindowControllerInterface *KPLLocalImagesUploadWindowControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
