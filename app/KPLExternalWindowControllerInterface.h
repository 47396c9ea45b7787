#pragma once

#include <QList>
#include <QUrl>

#include <memory>

class KPLExternalListDataItem;

// What the rest of the application needs of an external-folders window's controller.
class KPLExternalWindowControllerInterface
{
public:
    virtual ~KPLExternalWindowControllerInterface() = default;
    // Rows of the window's open tabs that have a file: the current document's row first, then the
    // others in tab order.
    virtual QList<std::shared_ptr<KPLExternalListDataItem>> tabsOpenedDocumentData() = 0;
    // The added folder holding the sidebar's selected row; empty when nothing is selected.
    virtual QUrl selectedExternalFolderURL() = 0;
};
