// AppDelegate: the dynamic parts of the main menu, answered by its DynamicMenus.
#include "app/AppDelegate.h"

#include "app/DynamicMenus.h"
#include "app/KPLBaseWindowControllerInterface.h"

// Forwards the main menu's set-up, state updates and chosen actions to m_dynamicMenus, keeping no
// state here. Most calls go to a method of the same name. The share, copy, export, upload and
// publish actions instead go through requestMainWindowAction, which receives a pointer to a
// KPLBaseWindowControllerInterface method together with the sender. m_dynamicMenus is used without
// a null check, so it must exist before the first call; at start-up that is setupUIData, which
// applicationDidFinishLaunching runs before it shows a window.
void AppDelegate::setupUIData()
{
    m_dynamicMenus->setupUIData();
}

void AppDelegate::setupListStyleMenu()
{
    m_dynamicMenus->setupListStyleMenu();
}

// The menu pointer is handed back unchanged; nothing here keeps or deletes it.
QMenu *AppDelegate::theMainPublishMenus(QWidget *responder)
{
    return m_dynamicMenus->theMainPublishMenus(responder);
}

void AppDelegate::thePublishingManagerServicesDidChanged()
{
    m_dynamicMenus->thePublishingManagerServicesDidChanged();
}

void AppDelegate::setupEditorDarkThemesMenuState()
{
    m_dynamicMenus->setupEditorDarkThemesMenuState();
}

void AppDelegate::setupEditorLightThemesMenuState()
{
    m_dynamicMenus->setupEditorLightThemesMenuState();
}

void AppDelegate::setupPreviewCSSMenuState()
{
    m_dynamicMenus->setupPreviewCSSMenuState();
}

void AppDelegate::preferencesChangeNotification()
{
    m_dynamicMenus->preferencesChangeNotification();
}

void AppDelegate::changeListStyleAction(QObject *sender)
{
    m_dynamicMenus->changeListStyleAction(sender);
}

void AppDelegate::changeEditorDarkThemesAction(QObject *sender)
{
    m_dynamicMenus->changeEditorDarkThemesAction(sender);
}

void AppDelegate::changeEditorLightThemesAction(QObject *sender)
{
    m_dynamicMenus->changeEditorLightThemesAction(sender);
}

void AppDelegate::changePreviewCSSAction(QObject *sender)
{
    m_dynamicMenus->changePreviewCSSAction(sender);
}

// Only the method to run is named here, not a window: the member pointer carries no object, so
// m_dynamicMenus has to supply one.
void AppDelegate::shareCopyToOrSaveAsImage(QObject *sender)
{
    m_dynamicMenus->requestMainWindowAction(&KPLBaseWindowControllerInterface::shareCopyToOrSaveAsImage, sender);
}

void AppDelegate::publishMenuCopyRichText(QObject *sender)
{
    m_dynamicMenus->requestMainWindowAction(&KPLBaseWindowControllerInterface::copyRichText, sender);
}

void AppDelegate::publishMenuExportAsRTF(QObject *sender)
{
    m_dynamicMenus->requestMainWindowAction(&KPLBaseWindowControllerInterface::exportAsRTF, sender);
}

void AppDelegate::publishMenuExportAsDocx(QObject *sender)
{
    m_dynamicMenus->requestMainWindowAction(&KPLBaseWindowControllerInterface::exportAsDocx, sender);
}

void AppDelegate::publishMenuUploadLocalImagesToRemote(QObject *sender)
{
    m_dynamicMenus->requestMainWindowAction(&KPLBaseWindowControllerInterface::uploadLocalImagesToRemote, sender);
}

// The sender must be passed on, as it is the only argument that can tell one chosen service from
// another.
void AppDelegate::publishMenuPublishDocumentToService(QObject *sender)
{
    m_dynamicMenus->requestMainWindowAction(&KPLBaseWindowControllerInterface::publishDocumentToService, sender);
}

void AppDelegate::publishMenuPublishToServicesSettings(QObject *sender)
{
    m_dynamicMenus->requestMainWindowAction(&KPLBaseWindowControllerInterface::publishToServicesSettings, sender);
}
