#include "app/HigherLibraryMakers.h"

#include <QString>
#include <QUrl>

namespace {

// The panes of the preferences window other than General.
constexpr int kFirstMadePane = 1;
constexpr int kPaneCount = 5;

} // namespace

void HigherLibraryMakers::setPreferencePaneMaker(int index, PreferencePaneMaker maker)
{
    if (index >= kFirstMadePane && index < kPaneCount) {
        m_preferencePaneMakers.insert(index, std::move(maker));
    }
}

KPLBasePreferencesViewController *HigherLibraryMakers::makePreferencePane(int index) const
{
    const PreferencePaneMaker maker = m_preferencePaneMakers.value(index);
    return maker ? maker() : nullptr;
}

QObject *HigherLibraryMakers::makeCatEditSiteOn(QObject *parent) const
{
    return m_catEditSiteOnMaker ? m_catEditSiteOnMaker(parent) : nullptr;
}

KPLCatSettingViewControllerInterface *HigherLibraryMakers::makeCatSetting() const
{
    return m_catSettingMaker ? m_catSettingMaker() : nullptr;
}

KPLDocumentExtensionInfoViewControllerInterface *HigherLibraryMakers::makeDocumentExtensionInfo() const
{
    return m_documentExtensionInfoMaker ? m_documentExtensionInfoMaker() : nullptr;
}

bool HigherLibraryMakers::buildSiteByType(const std::shared_ptr<KPLCatTreeItem> &site, const QUrl &libURL,
                                          quint64 type, QObject *sender, SiteBuildCompletion completion) const
{
    return m_siteBuildRunner ? m_siteBuildRunner(site, libURL, type, sender, std::move(completion)) : false;
}

QObject *HigherLibraryMakers::makeMainWindowController(bool library) const
{
    return m_mainWindowFactory ? m_mainWindowFactory(library) : nullptr;
}
