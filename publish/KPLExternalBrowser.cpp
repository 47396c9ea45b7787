#include "publish/KPLExternalBrowser.h"

#include <QDesktopServices>

namespace {

KPLExternalBrowser::Opener &installedOpener()
{
    static KPLExternalBrowser::Opener opener;
    return opener;
}

} // namespace

bool KPLExternalBrowser::open(const QUrl &url)
{
    if (const Opener &opener = installedOpener()) {
        return opener(url);
    }
    return QDesktopServices::openUrl(url);
}

void KPLExternalBrowser::setOpener(Opener opener)
{
    installedOpener() = std::move(opener);
}
