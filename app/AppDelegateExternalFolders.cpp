// The application delegate's external folders, kept by its ExternalFolders.
#include "app/AppDelegate.h"

#include "external/core/ExternalFolders.h"

// Gives the rest of the program access to the external folders through the delegate, while
// m_externalFolders does the work. Results, notifications and completion callbacks pass through
// unaltered, so m_externalFolders must exist before these calls.
KPLExternalSourceItemManager *AppDelegate::externalSourceItemManager()
{
    return m_externalFolders->externalSourceItemManager();
}

void AppDelegate::setupExternalSourceWatching()
{
    m_externalFolders->setupExternalSourceWatching();
}

KPLDirWatchingController *AppDelegate::watchingController() const
{
    return m_externalFolders->watchingController();
}

void AppDelegate::theExternalSourceItemChanged(const Notification &notification)
{
    m_externalFolders->theExternalSourceItemChanged(notification);
}

// Returns a reference, not a copy: a caller that edits the list changes the one ExternalFolders
// handed out.
KPLTreeItemList &AppDelegate::externalTreeData()
{
    return m_externalFolders->externalTreeData();
}

void AppDelegate::fetchExternalTreeDataWithCompletion(const std::function<void()> &completion)
{
    m_externalFolders->fetchExternalTreeDataWithCompletion(completion);
}

void AppDelegate::updateExternalTreeDataTopItems()
{
    m_externalFolders->updateExternalTreeDataTopItems();
}

// Decided from the two arguments through a class-level call, without using m_externalFolders.
bool AppDelegate::isTheExternalCatArr(const KPLTreeItemList &items, const KPLExternalSourceItem *folder)
{
    return ExternalFolders::isTheExternalCatArr(items, folder);
}
