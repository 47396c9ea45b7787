#pragma once

#include <QList>
#include <QVariantMap>

// The list of recently opened library documents, newest first; each entry is
// {"libName": string, "uuid": document id}.
class KPLLibraryRecentDocumentManagerInterface
{
public:
    virtual ~KPLLibraryRecentDocumentManagerInterface() = default;
    virtual QList<QVariantMap> items() = 0;
    // Moves an equal entry to the front or inserts the new one there.
    virtual void addItem(const QVariantMap &item) = 0;
};
