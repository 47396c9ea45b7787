#include "external/core/KPLExternalCategoryItem.h"

#include "librarydb/KPLLibraryTypes.h"
#include "platform/DirectoryWalk.h"

#include <QDir>
#include <QHash>

#include <algorithm>

namespace {

const QString kName = QStringLiteral("name");
const QString kIsLeaf = QStringLiteral("isLeaf");
const QString kChildren = QStringLiteral("children");
const QString kRootSource = QStringLiteral("rootSource");
const QString kFullPath = QStringLiteral("fullPath");
const QString kCatType = QStringLiteral("catType");
const QString kCreationDate = QStringLiteral("creationDate");
const QString kModificationDate = QStringLiteral("modificationDate");
const QString kSortNumber = QStringLiteral("sortNumber");

QString lastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) {
        p.chop(1);
    }
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

KPLExternalCategoryItemPtr KPLExternalCategoryItem::initWithRootSource(const KPLExternalSourceItemPtr &rootSource)
{
    auto node = std::make_shared<KPLExternalCategoryItem>();
    node->m_rootSource = rootSource;
    node->m_fullPath = rootSource ? rootSource->realPath() : QString();
    node->setName(lastComponent(node->m_fullPath));
    node->setCatType(KPLCatTypeGeneral);
    return node;
}

KPLExternalCategoryItemPtr KPLExternalCategoryItem::initWithFullPath(const QString &fullPath)
{
    auto node = std::make_shared<KPLExternalCategoryItem>();
    node->m_fullPath = fullPath;
    node->setName(lastComponent(fullPath));
    node->setCatType(KPLCatTypeSubCategory);
    return node;
}

QString KPLExternalCategoryItem::name() const
{
    if (const KPLExternalSourceItemPtr source = rootSourceItem()) {
        // The settings' name may change at any time; the stored name follows it.
        const_cast<KPLExternalCategoryItem *>(this)->setName(source->name());
    }
    return KPLBaseTreeItem::name();
}

KPLExternalSourceItem *KPLExternalCategoryItem::rootSource() const
{
    return rootSourceItem().get();
}

KPLExternalSourceItemPtr KPLExternalCategoryItem::rootSourceItem() const
{
    return m_rootSource.lock();
}

std::shared_ptr<KPLTreeItemList> KPLExternalCategoryItem::childrenList()
{
    if (!hasChildrenList()) {
        std::shared_ptr<KPLTreeItemList> list = KPLBaseTreeItem::childrenList();
        reloadInto(*list);
        return list;
    }
    return KPLBaseTreeItem::childrenList();
}

void KPLExternalCategoryItem::reloadChildren()
{
    if (!hasChildrenList() || catType() == KPLCatTypeGroup) {
        return;
    }
    reloadInto(*KPLBaseTreeItem::childrenList());
}

QDateTime KPLExternalCategoryItem::dateOf(qint64 ms)
{
    return ms == kNoDate ? QDateTime() : QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QList<DirectoryWalk::Entry> KPLExternalCategoryItem::scanEntries() const
{
    // Files have no entries; only absolute paths name something on the disk (not the group row).
    if (m_fullPath.isEmpty() || !QDir::isAbsolutePath(m_fullPath) || catType() == KPLCatTypeFile) {
        return {};
    }
    bool ok = false;
    QList<DirectoryWalk::Entry> entries = DirectoryWalk::entries(m_fullPath, true, &ok);
    if (!ok) {
        return {};
    }
    entries.removeIf([](const DirectoryWalk::Entry &e) { return !e.exists || e.name.startsWith(QLatin1Char('.')); });
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryWalk::Entry &a, const DirectoryWalk::Entry &b) { return a.name < b.name; });
    return entries;
}

KPLExternalCategoryItemPtr KPLExternalCategoryItem::makeChild(const DirectoryWalk::Entry &entry, qint64 folderNumber) const
{
    auto node = std::make_shared<KPLExternalCategoryItem>();
    node->m_fullPath = DirectoryWalk::childPath(m_fullPath, entry.name);
    node->setName(entry.name);
    if (entry.isDirectory) {
        node->setCatType(KPLCatTypeSubCategory);
        node->m_sortNumber = folderNumber;
        node->m_folderDevice = entry.device;
        node->m_folderInode = entry.inode;
    } else {
        node->setCatType(KPLCatTypeFile);
        node->m_sortNumber = kFileSortNumber;
        node->m_modificationMs = entry.modificationTimeMs;
        node->m_creationMs = entry.birthTimeMs >= 0 ? entry.birthTimeMs : entry.modificationTimeMs;
    }
    return node;
}

KPLTreeItemList KPLExternalCategoryItem::getChildrensArr() const
{
    const QList<DirectoryWalk::Entry> entries = scanEntries();
    KPLTreeItemList result;
    result.reserve(entries.size());
    qint64 folderNumber = 1;
    for (const DirectoryWalk::Entry &entry : entries) {
        result.append(makeChild(entry, entry.isDirectory ? folderNumber++ : 0));
    }
    return result;
}

void KPLExternalCategoryItem::reloadInto(KPLTreeItemList &list) const
{
    const QList<DirectoryWalk::Entry> entries = scanEntries();
    // Children are matched by full path; all of them lie in this folder, so by the name after it.
    // The names are looked up as views into the paths, without copies.
    const QString prefix = DirectoryWalk::childPath(m_fullPath, QString());
    const auto nameOf = [&prefix](const KPLBaseTreeItem *child) {
        const KPLExternalCategoryItem *node = child ? child->asExternalCategory() : nullptr;
        if (!node || !node->m_fullPath.startsWith(prefix)) {
            return QString();
        }
        return QString::fromRawData(node->m_fullPath.constData() + prefix.size(), node->m_fullPath.size() - prefix.size());
    };
    QSet<QString> scanned;
    scanned.reserve(entries.size());
    for (const DirectoryWalk::Entry &entry : entries) {
        scanned.insert(entry.name);
    }
    list.removeIf([&](const std::shared_ptr<KPLBaseTreeItem> &child) {
        const QString name = nameOf(child.get());
        return name.isEmpty() || !scanned.contains(name);
    });
    QSet<QString> kept;
    kept.reserve(list.size());
    for (const auto &child : std::as_const(list)) {
        kept.insert(nameOf(child.get()));
    }
    qint64 folderNumber = 1;
    for (const DirectoryWalk::Entry &entry : entries) {
        const qint64 number = entry.isDirectory ? folderNumber++ : 0;
        if (!kept.contains(entry.name)) {
            list.append(makeChild(entry, number));
        }
    }
}

QStringList KPLExternalCategoryItem::mutableKeys() const
{
    return {kName, kIsLeaf, kChildren, kRootSource, kFullPath, kCatType, kCreationDate, kModificationDate, kSortNumber};
}

QVariant KPLExternalCategoryItem::valueForKey(const QString &key) const
{
    if (key == kName) {
        return name();
    }
    if (key == kIsLeaf) {
        return const_cast<KPLExternalCategoryItem *>(this)->isLeaf();
    }
    if (key == kRootSource) {
        const KPLExternalSourceItemPtr source = rootSourceItem();
        return source ? QVariant::fromValue(source) : QVariant();
    }
    if (key == kFullPath) {
        return m_fullPath;
    }
    if (key == kCatType) {
        return catType();
    }
    if (key == kCreationDate) {
        return m_creationMs == kNoDate ? QVariant() : QVariant(creationDate());
    }
    if (key == kModificationDate) {
        return m_modificationMs == kNoDate ? QVariant() : QVariant(modificationDate());
    }
    if (key == kSortNumber) {
        return m_sortNumber;
    }
    return QVariant();
}

void KPLExternalCategoryItem::setValueForKey(const QString &key, const QVariant &value)
{
    if (key == kName) {
        setName(value.toString());
    } else if (key == kRootSource) {
        if (value.canConvert<KPLExternalSourceItemPtr>() && value.typeId() == qMetaTypeId<KPLExternalSourceItemPtr>()) {
            m_rootSource = value.value<KPLExternalSourceItemPtr>();
            m_decodedRootSource.reset();
        } else if (value.typeId() == QMetaType::QVariantMap) {
            m_decodedRootSource = KPLExternalSourceItem::itemWithCoder(value.toMap());
            m_rootSource = m_decodedRootSource;
        } else {
            m_rootSource.reset();
            m_decodedRootSource.reset();
        }
    } else if (key == kFullPath) {
        m_fullPath = value.toString();
    } else if (key == kCatType) {
        setCatType(value.toLongLong());
    } else if (key == kCreationDate) {
        setCreationDate(value.toDateTime());
    } else if (key == kModificationDate) {
        setModificationDate(value.toDateTime());
    } else if (key == kSortNumber) {
        m_sortNumber = value.toLongLong();
    }
    // "isLeaf" follows from the children.
}

QVariantMap KPLExternalCategoryItem::encodeWithCoder()
{
    QSet<FolderId> ancestors;
    return encodeBelow(ancestors);
}

QVariantMap KPLExternalCategoryItem::encodeBelow(QSet<FolderId> &ancestors)
{
    bool loops = false;
    bool entered = false;
    FolderId id{0, 0};
    if (catType() != KPLCatTypeFile && QDir::isAbsolutePath(m_fullPath)) {
        const DirectoryWalk::Entry attributes = DirectoryWalk::attributes(m_fullPath);
        if (attributes.exists && attributes.isDirectory) {
            id = {attributes.device, attributes.inode};
            loops = ancestors.contains(id);
            if (!loops) {
                ancestors.insert(id);
                entered = true;
            }
        }
    }
    QVariantMap coder;
    for (const QString &key : mutableKeys()) {
        if (key == kChildren) {
            QVariantList list;
            if (!loops) {
                for (const auto &child : children()) {
                    if (KPLExternalCategoryItem *node = child ? child->asExternalCategory() : nullptr) {
                        list.append(node->encodeBelow(ancestors));
                    } else if (child) {
                        list.append(child->encodeWithCoder());
                    }
                }
            }
            coder.insert(key, list);
        } else if (key == kIsLeaf) {
            coder.insert(key, loops || children().isEmpty());
        } else if (key == kRootSource) {
            const KPLExternalSourceItemPtr source = rootSourceItem();
            coder.insert(key, source ? QVariant(source->encodeWithCoder()) : QVariant());
        } else {
            coder.insert(key, valueForKey(key));
        }
    }
    if (entered) {
        ancestors.remove(id);
    }
    return coder;
}

std::shared_ptr<KPLBaseTreeItem> KPLExternalCategoryItem::newInstance() const
{
    return std::make_shared<KPLExternalCategoryItem>();
}
