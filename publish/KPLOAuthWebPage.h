#pragma once

#include <QPointer>
#include <QWebEnginePage>

class KPLOAuthWindowController;

// The page of a sign-in sheet: every navigation it is about to make, in any frame, link clicks and
// redirects alike, is put to the sheet's policy first. It opens no new windows and hands no
// address of an unknown scheme to the desktop.
class KPLOAuthWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    KPLOAuthWebPage(QWebEngineProfile *profile, KPLOAuthWindowController *sheet, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QPointer<KPLOAuthWindowController> m_sheet;
};
