#include "KPLDocumentExtensionInfoViewControllerInterface.h"

namespace {
KPLDocumentExtensionInfoViewControllerInterface::Maker &maker()
{
    static KPLDocumentExtensionInfoViewControllerInterface::Maker m;
    return m;
}
} // namespace

KPLDocumentExtensionInfoViewControllerInterface::~KPLDocumentExtensionInfoViewControllerInterface() = default;

void KPLDocumentExtensionInfoViewControllerInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

KPLDocumentExtensionInfoViewControllerInterface *KPLDocumentExtensionInfoViewControllerInterface::make()
{
    return maker() ? maker()() : nullptr;
}
