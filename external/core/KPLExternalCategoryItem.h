#pragma once

#include "external/core/KPLExternalSourceItem.h"

#include "librarydb/KPLBaseTreeItem.h"
#include "platform/DirectoryWalk.h"

#include <QDateTime>
#include <QSet>
#include <QString>

#include <limits>
#include <memory>

// Posted after a rename (object none, user info {"path": the new path}) and by the folder watcher
// (user info {"changePaths": the folders to read again}); the external-folder tree re-arranges
// itself.
inline const QString kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification =
    QStringLiteral("kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification");

class KPLExternalCategoryItem;
using KPLExternalCategoryItemPtr = std::shared_ptr<KPLExternalCategoryItem>;

// A node of the external-folders tree: the group row (kind 1), a top folder (12, one per added
// folder), a sub-folder (13) or a file (50). A folder's children are read from the disk the first
// time they are asked for, one level at a time; reloading keeps the nodes that still exist (so the
// sidebar keeps their expansion and selection) and adds new ones at the end.
//
// Nodes are equal when their full paths are equal. Main thread only.
class KPLExternalCategoryItem : public KPLBaseTreeItem
{
public:
    static constexpr qint64 kFileSortNumber = 99999999;

    // Plain initialisation (decoding and copying set the keys afterwards).
    KPLExternalCategoryItem() = default;
    // A top-folder node of the folder item (kind 12).
    static KPLExternalCategoryItemPtr initWithRootSource(const KPLExternalSourceItemPtr &rootSource);
    // A node for the path (kind 13; a scan sets 50 for files), named after its last component.
    static KPLExternalCategoryItemPtr initWithFullPath(const QString &fullPath);

    KPLExternalCategoryItem *asExternalCategory() override { return this; }
    const KPLExternalCategoryItem *asExternalCategory() const override { return this; }

    // The node held by a child-list entry, sharing its ownership, or null for a node of another
    // class.
    static KPLExternalCategoryItemPtr fromItem(const std::shared_ptr<KPLBaseTreeItem> &item)
    {
        KPLExternalCategoryItem *node = item ? item->asExternalCategory() : nullptr;
        return node ? KPLExternalCategoryItemPtr(item, node) : nullptr;
    }

    // A top folder shows its folder item's display name (the stored name follows it); the others
    // their stored name.
    QString name() const override;
    QString fullPath() const { return m_fullPath; }
    void setFullPath(const QString &fullPath) { m_fullPath = fullPath; }
    // The folder item of a top folder; null for the other nodes and once the item is gone.
    KPLExternalSourceItem *rootSource() const;
    KPLExternalSourceItemPtr rootSourceItem() const;
    qint64 sortNumber() const { return m_sortNumber; }
    void setSortNumber(qint64 sortNumber) { m_sortNumber = sortNumber; }
    // Files only: the dates read when the node was made (invalid for other nodes).
    QDateTime creationDate() const { return dateOf(m_creationMs); }
    void setCreationDate(const QDateTime &date) { m_creationMs = msOf(date); }
    QDateTime modificationDate() const { return dateOf(m_modificationMs); }
    void setModificationDate(const QDateTime &date) { m_modificationMs = msOf(date); }
    // Sub-folders only: the folder's inode on its device when it was listed (0 for other nodes),
    // which a rename by another program keeps.
    quint64 folderDevice() const { return m_folderDevice; }
    quint64 folderInode() const { return m_folderInode; }

    // The children; the first request lists the folder (a list set before is kept as it is).
    std::shared_ptr<KPLTreeItemList> childrenList() override;
    KPLTreeItemList &childNodes() { return children(); }
    // Lists the folder again: children whose path is gone are removed, new entries appended in
    // listing order; the others stay the same objects, unchanged. Nothing for a node whose
    // children were never asked for, and for the group row.
    void reloadChildren();
    // A fresh node per entry of the folder, in order of their names (UTF-16 code units): hidden
    // entries and broken links left out, links followed; folders numbered 1, 2, ... in that
    // order, files numbered 99999999 with their dates. Empty for a path that is not a folder.
    KPLTreeItemList getChildrensArr() const;

    bool isEqual(const KPLExternalCategoryItem *other) const { return other && other->m_fullPath == m_fullPath; }

    // Coded keys, in order: "name", "isLeaf", "children", "rootSource", "fullPath", "catType",
    // "creationDate", "modificationDate", "sortNumber". Encoding loads the whole subtree; a folder
    // already on the way down from the encoded node (a link to an ancestor) is encoded without
    // children, so link loops end.
    QStringList mutableKeys() const override;
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QString &key, const QVariant &value) override;
    QVariantMap encodeWithCoder() override;

protected:
    std::shared_ptr<KPLBaseTreeItem> newInstance() const override;

private:
    struct FolderId {
        quint64 device;
        quint64 inode;
        bool operator==(const FolderId &o) const { return device == o.device && inode == o.inode; }
        friend size_t qHash(const FolderId &id, size_t seed = 0) { return qHashMulti(seed, id.device, id.inode); }
    };
    static constexpr qint64 kNoDate = std::numeric_limits<qint64>::min();
    static QDateTime dateOf(qint64 ms);
    static qint64 msOf(const QDateTime &date) { return date.isValid() ? date.toMSecsSinceEpoch() : kNoDate; }

    QVariantMap encodeBelow(QSet<FolderId> &ancestors);
    // The visible entries of the folder, sorted; nothing when it can't be listed.
    QList<DirectoryWalk::Entry> scanEntries() const;
    KPLExternalCategoryItemPtr makeChild(const DirectoryWalk::Entry &entry, qint64 folderNumber) const;
    void reloadInto(KPLTreeItemList &list) const;

    QString m_fullPath;
    std::weak_ptr<KPLExternalSourceItem> m_rootSource;
    // A folder item that came with a decoded node and has no other owner.
    KPLExternalSourceItemPtr m_decodedRootSource;
    qint64 m_sortNumber = 0;
    // Dates as milliseconds since 1970: cheap to keep for thousands of file nodes.
    qint64 m_creationMs = kNoDate;
    qint64 m_modificationMs = kNoDate;
    quint64 m_folderDevice = 0;
    quint64 m_folderInode = 0;
};

Q_DECLARE_METATYPE(KPLExternalSourceItemPtr)
