#include "external/core/ExternalFolders.h"

#include "core/LocalizedStrings.h"
#include "external/core/KPLDirWatchingController.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalSourceItemManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"

ExternalFolders::ExternalFolders(std::function<QUrl()> supportFolder, QObject *parent)
    : QObject(parent), m_supportFolder(std::move(supportFolder))
{
}

ExternalFolders::~ExternalFolders()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

KPLExternalSourceItemManager *ExternalFolders::externalSourceItemManager()
{
    if (!m_externalSourceItemManager) {
        const QUrl support = m_supportFolder();
        if (support.isEmpty()) {
            return nullptr;
        }
        m_externalSourceItemManager = std::make_shared<KPLExternalSourceItemManager>(support.toLocalFile());
        NotificationCenter::defaultCenter().addObserver(this, kKPLExternalSourceItemManagerItemsDidChanged,
                                                        m_externalSourceItemManager.get(),
                                                        [this](const Notification &n) { theExternalSourceItemChanged(n); });
        setupExternalSourceWatching();
    }
    return m_externalSourceItemManager.get();
}

void ExternalFolders::saveExternalSourceItems()
{
    if (m_externalSourceItemManager) {
        m_externalSourceItemManager->saveItems();
    }
}

void ExternalFolders::setupExternalSourceWatching()
{
    if (m_watchingController || !m_externalSourceItemManager) {
        return;
    }
    m_watchingController = std::make_shared<KPLDirWatchingController>(m_externalSourceItemManager.get(), m_watchLatency,
                                                                      m_watchWindow);
}

void ExternalFolders::theExternalSourceItemChanged(const Notification &)
{
    if (m_watchingController) {
        m_watchingController->setupEventListernerPaths();
    }
}

void ExternalFolders::fetchExternalTreeDataWithCompletion(const std::function<void()> &completion)
{
    if (m_externalTreeData.isEmpty()) {
        std::shared_ptr<KPLBaseTreeItem> group = makeExternalGroupNode();
        auto children = std::make_shared<KPLTreeItemList>();
        if (KPLExternalSourceItemManager *list = externalSourceItemManager()) {
            qint64 position = 0;
            for (const KPLExternalSourceItemPtr &folder : list->items()) {
                children->append(makeExternalTopFolderNode(folder, position++));
            }
        }
        group->setChildren(children);
        m_externalTreeData.append(group);
        // There is no cloud folder to add a second top item for.
    }
    if (completion) {
        completion();
    }
}

std::shared_ptr<KPLBaseTreeItem> ExternalFolders::makeExternalGroupNode()
{
    KPLExternalCategoryItemPtr group = KPLExternalCategoryItem::initWithFullPath(QStringLiteral("Folders"));
    group->setName(KPLLocalizedString(QStringLiteral("Folders")).toUpper());
    group->setCatType(KPLCatTypeGroup);
    group->setSortNumber(1);
    return group;
}

std::shared_ptr<KPLBaseTreeItem> ExternalFolders::makeExternalTopFolderNode(const KPLExternalSourceItemPtr &folder,
                                                                            qint64 sortNumber)
{
    KPLExternalCategoryItemPtr node = KPLExternalCategoryItem::initWithRootSource(folder);
    node->setSortNumber(sortNumber);
    return node;
}

bool ExternalFolders::isTheExternalCatArr(const KPLTreeItemList &items, const KPLExternalSourceItem *folder)
{
    if (!folder) {
        return false;
    }
    for (const auto &item : items) {
        const KPLExternalCategoryItemPtr node = KPLExternalCategoryItem::fromItem(item);
        const KPLExternalSourceItem *source = node ? node->rootSource() : nullptr;
        if (source && source->realURL() == folder->realURL()) {
            return true;
        }
    }
    return false;
}

void ExternalFolders::updateExternalTreeDataTopItems()
{
    KPLExternalSourceItemManager *list = externalSourceItemManager();
    if (!list) {
        return;
    }
    const QList<KPLExternalSourceItemPtr> folders = list->items();
    for (const auto &top : std::as_const(m_externalTreeData)) {
        if (!top || top->catType() != 1) {
            continue;
        }
        const KPLExternalCategoryItemPtr group = KPLExternalCategoryItem::fromItem(top);
        if (group && group->fullPath().startsWith(QLatin1String("iCloud"))) {
            continue;
        }
        KPLTreeItemList &children = top->children();
        for (const auto &folder : folders) {
            if (isTheExternalCatArr(children, folder.get())) {
                continue;
            }
            children.append(makeExternalTopFolderNode(folder, children.size() + 4));
        }
    }
}
