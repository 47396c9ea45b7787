#include "publish/KPLOAuthWebPage.h"

#include "publish/KPLOAuthWindowController.h"

#include <QWebEngineSettings>

KPLOAuthWebPage::KPLOAuthWebPage(QWebEngineProfile *profile, KPLOAuthWindowController *sheet, QObject *parent)
    : QWebEnginePage(profile, parent), m_sheet(sheet)
{
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
}

bool KPLOAuthWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (!m_sheet) {
        return false;
    }
    return m_sheet->shouldAllowNavigationToURL(url);
}

QWebEnginePage *KPLOAuthWebPage::createWindow(WebWindowType type)
{
    return nullptr;
}
