#pragma once

#include <QUrl>

#include <functional>

class QObject;
class QWidget;

// What the document info pane needs of its website-extension section, which lives in the site
// library: the site library installs the maker (start-up and the developer tool do). Without a
// maker the pane has no such section. Main thread only.
class KPLDocumentExtensionInfoViewControllerInterface
{
public:
    virtual ~KPLDocumentExtensionInfoViewControllerInterface();

    // The section's view, made on first use.
    virtual QWidget *view() = 0;
    // Shows the fields of document `docUUID` of the library at `libURL`; posts the info pane's
    // height notification once built.
    virtual void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) = 0;
    // The height the section wants.
    virtual int viewContentHeight() const = 0;
    // The object its height notification is posted with.
    virtual QObject *notificationObject() = 0;

    using Maker = std::function<KPLDocumentExtensionInfoViewControllerInterface *()>;
    static void setMaker(Maker maker);
    // A new section (owned by the caller); null when no maker is installed.
    static KPLDocumentExtensionInfoViewControllerInterface *make();
};
