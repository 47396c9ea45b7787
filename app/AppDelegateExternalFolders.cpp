// The application delegate's external folders: the folder list, its watcher, the recent external
// documents and the top of the sidebar tree.
#include "AppDelegate.h"

#include "KPLExternalCategoryItemInterface.h"
#include "platform/NotificationCenter.h"

namespace {

AppDelegate::ExternalFolderMakers &makers()
{
    static AppDelegate::ExternalFolderMakers installed;
    return installed;
}

} // namespace

void AppDelegate::setExternalFolderMakers(ExternalFolderMakers externalMakers)
{
    makers() = std::move(externalMakers);
}

const AppDelegate::ExternalFolderMakers &AppDelegate::externalFolderMakers()
{
    return makers();
}

KPLExternalRecentDocumentManagerInterface *AppDelegate::externalRecentDocumentManager()
{
    if (!m_externalRecentDocumentManager && makers().recentDocumentManager) {
        const QUrl support = applicationSupportURL();
        if (!support.isEmpty()) {
            m_externalRecentDocumentManager = makers().recentDocumentManager(support.toLocalFile());
        }
    }
    return m_externalRecentDocumentManager.get();
}

KPLExternalSourceItemManagerInterface *AppDelegate::externalSourceItemManager()
{
    if (!m_externalSourceItemManager && makers().sourceItemManager) {
        const QUrl support = applicationSupportURL();
        if (support.isEmpty()) {
            return nullptr;
        }
        m_externalSourceItemManager = makers().sourceItemManager(support.toLocalFile());
        if (!m_externalSourceItemManager) {
            return nullptr;
        }
        NotificationCenter::defaultCenter().addObserver(this, kKPLExternalSourceItemManagerItemsDidChanged,
                                                        m_externalSourceItemManager->notificationObject(),
                                                        [this](const Notification &n) { theExternalSourceItemChanged(n); });
        setupExternalSourceWatching();
    }
    return m_externalSourceItemManager.get();
}

void AppDelegate::setupExternalSourceWatching()
{
    if (m_watchingController || !m_externalSourceItemManager || !makers().watchingController) {
        return;
    }
    m_watchingController = makers().watchingController(m_externalSourceItemManager.get());
}

void AppDelegate::theExternalSourceItemChanged(const Notification &)
{
    if (m_watchingController) {
        m_watchingController->setupEventListernerPaths();
    }
}

void AppDelegate::fetchExternalTreeDataWithCompletion(const std::function<void()> &completion)
{
    if (m_externalTreeData.isEmpty() && makers().groupNode && makers().topFolderNode) {
        if (std::shared_ptr<KPLBaseTreeItem> group = makers().groupNode()) {
            auto children = std::make_shared<KPLTreeItemList>();
            if (KPLExternalSourceItemManagerInterface *list = externalSourceItemManager()) {
                qint64 position = 0;
                for (const auto &folder : list->sourceItems()) {
                    if (std::shared_ptr<KPLBaseTreeItem> node = makers().topFolderNode(folder, position++)) {
                        children->append(node);
                    }
                }
            }
            group->setChildren(children);
            m_externalTreeData.append(group);
        }
        // There is no cloud folder to add a second top item for.
        setupICloudSupportWithCompletion([](bool, const QUrl &) {});
    }
    if (completion) {
        completion();
    }
}

bool AppDelegate::isTheExternalCatArr(const KPLTreeItemList &items, const KPLExternalSourceItemInterface *folder)
{
    if (!folder) {
        return false;
    }
    for (const auto &item : items) {
        const auto *node = dynamic_cast<const KPLExternalCategoryItemInterface *>(item.get());
        const KPLExternalSourceItemInterface *source = node ? node->rootSource() : nullptr;
        if (source && source->realURL() == folder->realURL()) {
            return true;
        }
    }
    return false;
}

void AppDelegate::updateExternalTreeDataTopItems()
{
    KPLExternalSourceItemManagerInterface *list = externalSourceItemManager();
    if (!list || !makers().topFolderNode) {
        return;
    }
    const auto folders = list->sourceItems();
    for (const auto &top : std::as_const(m_externalTreeData)) {
        if (!top || top->catType() != 1) {
            continue;
        }
        const auto *group = dynamic_cast<const KPLExternalCategoryItemInterface *>(top.get());
        if (group && group->fullPath().startsWith(QLatin1String("iCloud"))) {
            continue;
        }
        KPLTreeItemList &children = top->children();
        for (const auto &folder : folders) {
            if (isTheExternalCatArr(children, folder.get())) {
                continue;
            }
            if (std::shared_ptr<KPLBaseTreeItem> node = makers().topFolderNode(folder, children.size() + 4)) {
                children.append(node);
            }
        }
    }
}
