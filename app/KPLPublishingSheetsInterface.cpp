#include "KPLPublishingSheetsInterface.h"

namespace {
KPLPublishingSheetsInterface::Maker &maker()
{
    static KPLPublishingSheetsInterface::Maker m;
    return m;
}
} // namespace

void KPLPublishingSheetsInterface::setMaker(Maker m)
{
    maker() = std::move(m);
}

bool KPLPublishingSheetsInterface::hasMaker()
{
    return bool(maker());
}

KPLPublishingSheetsInterface *KPLPublishingSheetsInterface::make(QWidget *window,
                                                                 std::function<KPLDocument *()> currentDocument)
{
    return maker() ? maker()(window, std::move(currentDocument)) : nullptr;
}
