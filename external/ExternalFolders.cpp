#include "ExternalFolders.h"

#include "KPLDirWatchingController.h"
#include "KPLExternalCategoryItem.h"
#include "KPLExternalRecentDocumentManager.h"
#include "KPLExternalSourceItemManager.h"

#include "app/AppDelegate.h"
#include "core/LocalizedStrings.h"
#include "librarydb/KPLLibraryTypes.h"

namespace ExternalFolders {

void install(double watchLatency, double watchWindow)
{
    AppDelegate::ExternalFolderMakers makers;
    makers.sourceItemManager = [](const QString &dataDir) {
        return std::make_shared<KPLExternalSourceItemManager>(dataDir);
    };
    makers.watchingController = [watchLatency, watchWindow](KPLExternalSourceItemManagerInterface *list)
        -> std::shared_ptr<KPLDirWatchingControllerInterface> {
        auto *manager = dynamic_cast<KPLExternalSourceItemManager *>(list);
        if (!manager) {
            return nullptr;
        }
        return std::make_shared<KPLDirWatchingController>(manager, watchLatency, watchWindow);
    };
    makers.recentDocumentManager = [](const QString &dataDir) {
        return std::make_shared<KPLExternalRecentDocumentManager>(dataDir);
    };
    makers.groupNode = []() -> std::shared_ptr<KPLBaseTreeItem> {
        KPLExternalCategoryItemPtr group = KPLExternalCategoryItem::initWithFullPath(QStringLiteral("Folders"));
        group->setName(KPLLocalizedString(QStringLiteral("Folders")).toUpper());
        group->setCatType(KPLCatTypeGroup);
        group->setSortNumber(1);
        return group;
    };
    makers.topFolderNode = [](const std::shared_ptr<KPLExternalSourceItemInterface> &folder,
                              qint64 sortNumber) -> std::shared_ptr<KPLBaseTreeItem> {
        const auto source = std::dynamic_pointer_cast<KPLExternalSourceItem>(folder);
        if (!source) {
            return nullptr;
        }
        KPLExternalCategoryItemPtr node = KPLExternalCategoryItem::initWithRootSource(source);
        node->setSortNumber(sortNumber);
        return node;
    };
    AppDelegate::setExternalFolderMakers(std::move(makers));
}

} // namespace ExternalFolders
