#pragma once

#include "external/core/KPLExternalSourceItem.h"
#include "librarydb/KPLBaseTreeItem.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>

class KPLDirWatchingController;
class KPLExternalSourceItemManager;
struct Notification;

// The external folders of a run: the list of folders the user added, the watcher that follows
// changes in them, and the top level of the external-folders sidebar's tree. The list and the
// watcher are made on first use and kept for the run; the list lives in the folder
// `supportFolder` answers then. Main thread only.
class ExternalFolders : public QObject
{
    Q_OBJECT
public:
    explicit ExternalFolders(std::function<QUrl()> supportFolder, QObject *parent = nullptr);
    ~ExternalFolders() override;

    // How the watcher gathers changes (seconds): each folder's stream for `latency`, the watcher
    // for `window` from the first change. 1.0 and 1.3 unless set before the watcher is made.
    void setWatchTiming(double latency, double window)
    {
        m_watchLatency = latency;
        m_watchWindow = window;
    }

    // The folder list, made on first use; the same call observes its changes and makes the
    // watcher. Null while the support folder can't be made.
    KPLExternalSourceItemManager *externalSourceItemManager();
    // Saves the folder list when it was made; nothing otherwise.
    void saveExternalSourceItems();
    // Makes the watcher once (after the folder list).
    void setupExternalSourceWatching();
    KPLDirWatchingController *watchingController() const { return m_watchingController.get(); }
    // A change of the folder list: the watcher reads the list again.
    void theExternalSourceItemChanged(const Notification &notification);

    // The sidebar's top items. Empty until fetchExternalTreeDataWithCompletion fills it.
    KPLTreeItemList &externalTreeData() { return m_externalTreeData; }
    // Builds the top level when it is empty (the group row with one top folder per listed folder,
    // numbered by position), then calls the completion, before returning.
    void fetchExternalTreeDataWithCompletion(const std::function<void()> &completion);
    // Appends a top folder, numbered after the others, for every listed folder the group row does
    // not show yet; never removes one.
    void updateExternalTreeDataTopItems();

    // True when a node of `items` has `folder`'s URL as its folder's URL.
    static bool isTheExternalCatArr(const KPLTreeItemList &items, const KPLExternalSourceItem *folder);
    // The sidebar's group row ("FOLDERS", kind 1, sort number 1) and a top-folder node of a listed
    // folder.
    static std::shared_ptr<KPLBaseTreeItem> makeExternalGroupNode();
    static std::shared_ptr<KPLBaseTreeItem> makeExternalTopFolderNode(const KPLExternalSourceItemPtr &folder,
                                                                      qint64 sortNumber);

private:
    std::function<QUrl()> m_supportFolder;
    KPLTreeItemList m_externalTreeData;
    double m_watchLatency = 1.0;
    double m_watchWindow = 1.3;
    // The watcher reads the list: declared after it, so it is destroyed first.
    std::shared_ptr<KPLExternalSourceItemManager> m_externalSourceItemManager;
    std::shared_ptr<KPLDirWatchingController> m_watchingController;
};
