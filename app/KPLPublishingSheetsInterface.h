#pragma once

#include "publish/core/KPLPublishingServiceItem.h"

#include <QMetaType>

#include <functional>
#include <memory>

class KPLDocument;
class QWidget;

// The main window's way to its publish sheets: one object per main window, which creates each
// kind of sheet once, gives it the account and then the window's current document, begins it as a
// sheet of the window and ends it when the sheet posts its button notification.
class KPLPublishingSheetsInterface
{
public:
    virtual ~KPLPublishingSheetsInterface() = default;
    // Picks the sheet by the account's code; codes without a publish path (13, 14, unknown) and a
    // null account do nothing. Code 19 goes to publishDocumentToWizNote.
    virtual void publishDocumentToService(const KPLPublishingServiceItemPtr &item) = 0;
    // Sends the current document to a WizNote account's mail-in address.
    virtual void publishDocumentToWizNote(const KPLPublishingServiceItemPtr &item) = 0;

    // The publish library installs the maker; a main window makes its object on first use, with
    // itself as `window` and a way to its current document.
    using Maker = std::function<KPLPublishingSheetsInterface *(QWidget *window,
                                                               std::function<KPLDocument *()> currentDocument)>;
    static void setMaker(Maker maker);
    // Whether a maker is installed (answered without making anything).
    static bool hasMaker();
    // A new object (owned by the caller); null when no maker is installed.
    static KPLPublishingSheetsInterface *make(QWidget *window, std::function<KPLDocument *()> currentDocument);
};
