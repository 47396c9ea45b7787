#include "KPLSiteBuildRunInterface.h"

namespace {
KPLSiteBuildRunInterface::Runner &runner()
{
    static KPLSiteBuildRunInterface::Runner r;
    return r;
}
} // namespace

void KPLSiteBuildRunInterface::setRunner(Runner r)
{
    runner() = std::move(r);
}

bool KPLSiteBuildRunInterface::buildSiteByType(const KPLCatTreeItemPtr &site, const QUrl &libURL, quint64 type,
                                               QObject *sender, Completion completion)
{
    return runner() ? runner()(site, libURL, type, sender, std::move(completion)) : false;
}
