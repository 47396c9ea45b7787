#pragma once

#include "site/KPLLibraryExtensionItem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class KPLDBCat;
class KPLDBManager;

// The site's own extension field definitions of one kind, kept in one JSON column of the site's
// top category row. The list is read from the row on first access; afterwards the in-memory list
// is the truth and every change writes the whole list back. Definitions are shared objects: the
// panes edit the manager's own objects and then save. Main thread only.
class KPLLibraryExtensionItemManager : public QObject
{
public:
    KPLLibraryExtensionItemManager(std::shared_ptr<KPLDBManager> dbManager, qint64 uuid);

    std::shared_ptr<KPLDBManager> dbManager() const { return m_dbManager; }
    qint64 uuid() const { return m_uuid; }

    // The list, loaded on first access (an empty one when the row has none or it can't be read).
    QList<KPLLibraryExtensionItemPtr> &items();
    // Loads the list from the category row; leaves it unset when there is nothing to load.
    void fetchItems();
    // Appends the definition (moved to the end when it is in the list already) and saves; false
    // when the list could not be stored.
    bool addItem(const KPLLibraryExtensionItemPtr &item);
    // The same for several definitions, saved once.
    bool addItems(const QList<KPLLibraryExtensionItemPtr> &newItems);
    // Removes the definition (nothing when absent) and saves; false when the list could not be
    // stored.
    bool removeItem(const KPLLibraryExtensionItemPtr &item);
    // Announces the change, then writes the whole list to the category row. False when nothing
    // was stored (no manager, no row, or the write failed).
    bool saveItems();

protected:
    // The column this kind of manager keeps its list in, and the notification it posts on save.
    virtual QString columnText(const KPLDBCat &cat) const = 0;
    virtual void setColumnText(KPLDBCat &cat, const QString &text) const = 0;
    virtual QString notificationName() const = 0;

private:
    std::shared_ptr<KPLDBManager> m_dbManager;
    qint64 m_uuid = 0;
    std::optional<QList<KPLLibraryExtensionItemPtr>> m_items;
};
