#pragma once

#include "KPLExternalSourceItemInterface.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <memory>

class QObject;

// Posted by the folder list after every change of the list; object = the list's
// `notificationObject()`. userInfo: "type" ("add", "remove" or "move"), "items" (the folder
// paths concerned), "atIndex" (add) or "moveTo" (move).
inline const QString kKPLExternalSourceItemManagerItemsDidChanged =
    QStringLiteral("kKPLExternalSourceItemManagerItemsDidChanged");

// The ordered list of the folders the user added (the external folders).
class KPLExternalSourceItemManagerInterface
{
public:
    virtual ~KPLExternalSourceItemManagerInterface() = default;
    // The object the change notification is posted with.
    virtual QObject *notificationObject() = 0;
    // The listed folders in sidebar order (the list loads on first use).
    virtual QList<std::shared_ptr<KPLExternalSourceItemInterface>> sourceItems() = 0;
    // Writes the list when it changed since the last save; false when that write failed.
    virtual bool saveItems() = 0;
    // Appends a new entry for the folder at `url` (the caller checks that it is not listed yet).
    virtual void addItemWithRealURL(const QUrl &url) = 0;
};
