// AppDelegate: the saved states of main windows and editors, kept by their stores.
#include "app/AppDelegate.h"
#include "app/SharedServices.h"

#include "app/EditorViewStateStore.h"
#include "app/LibraryRegistry.h"
#include "app/WindowStateStore.h"

// ---- Last window states and the application state ----

bool AppDelegate::saveLibraryLastWindowState(const QVariantMap &state)
{
    return m_windowStates->saveLastWindowState(WindowStateStore::Kind::Library, state);
}

bool AppDelegate::saveExternalLastWindowState(const QVariantMap &state)
{
    return m_windowStates->saveLastWindowState(WindowStateStore::Kind::External, state);
}

QVariantMap AppDelegate::fetchLibraryLastWindowState()
{
    return m_windowStates->lastWindowState(WindowStateStore::Kind::Library);
}

QVariantMap AppDelegate::fetchExternalLastWindowState()
{
    return m_windowStates->lastWindowState(WindowStateStore::Kind::External);
}

bool AppDelegate::saveAppStateDataWithDataArray(const QVariantList &records)
{
    return m_windowStates->saveAppState(records);
}

std::optional<QVariantList> AppDelegate::fetchAppStateData()
{
    return m_windowStates->appState();
}

// ---- Restore ----

bool AppDelegate::checkTheLibraryURLIsVaid(const QUrl &libURL) const
{
    return m_libraryRegistry->checkTheLibraryURLIsVaid(libURL);
}

// ---- Editor view states ----

void AppDelegate::addTextViewStateData(const QUrl &url, const KPLTextViewStateData &stateData)
{
    m_editorViewStates->add(url, stateData);
}

std::optional<KPLTextViewStateData> AppDelegate::getTextViewStateByURL(const QUrl &url) const
{
    return m_editorViewStates->stateFor(url);
}

const QHash<QUrl, KPLTextViewStateData> &AppDelegate::textViewStateDataDic() const
{
    return m_editorViewStates->states();
}

void AppDelegate::readTextViewStateDataFromDisk()
{
    m_editorViewStates->readFromDisk();
}

bool AppDelegate::saveTextViewStateDataToDisk()
{
    return m_editorViewStates->saveToDisk();
}
