#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

// Posted after every change of the recent library documents; object: the manager, no userInfo.
inline const QString kKPLLibraryRecentDocumentManagerItemsDidChanged =
    QStringLiteral("kKPLLibraryRecentDocumentManagerItemsDidChanged");

// The list of recently opened library documents, newest first; each entry is
// {"libName": string, "uuid": document id}. Main thread only.
class KPLLibraryRecentDocumentManagerInterface
{
public:
    virtual ~KPLLibraryRecentDocumentManagerInterface() = default;
    virtual QList<QVariantMap> items() = 0;
    // Moves an equal entry to the front or inserts the new one there.
    virtual void addItem(const QVariantMap &item) = 0;
    // Removes every equal entry.
    virtual void removeItem(const QVariantMap &item) = 0;
    // Writes the list when it changed since the last write.
    virtual void saveItems() = 0;
};
