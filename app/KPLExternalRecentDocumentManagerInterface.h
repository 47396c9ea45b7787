#pragma once

#include <QStringList>

#include <QString>

// The list of recently opened external files, oldest first.
class KPLExternalRecentDocumentManagerInterface
{
public:
    virtual ~KPLExternalRecentDocumentManagerInterface() = default;
    // Moves an equal path to the end or appends it.
    virtual void addItem(const QString &path) = 0;
    // Writes the list when it changed since the last save.
    virtual void saveItems() = 0;
    // The paths, oldest first.
    virtual QStringList recentItemPaths() { return {}; }
};
