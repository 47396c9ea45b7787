#pragma once

#include <QUrl>

class QObject;
class QWidget;

// What the document info pane needs of its website-extension section, which lives in the site
// library: the pane asks the application delegate for one (the composition gives it the maker).
// Without a maker the pane has no such section. Main thread only.
class KPLDocumentExtensionInfoViewControllerInterface
{
public:
    virtual ~KPLDocumentExtensionInfoViewControllerInterface() = default;

    // The section's view, made on first use.
    virtual QWidget *view() = 0;
    // Shows the fields of document `docUUID` of the library at `libURL`; posts the info pane's
    // height notification once built.
    virtual void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) = 0;
    // The height the section wants.
    virtual int viewContentHeight() const = 0;
    // The object its height notification is posted with.
    virtual QObject *notificationObject() = 0;
};
