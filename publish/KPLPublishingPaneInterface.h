#pragma once

class QWidget;

// The Publishing preference pane as the account sign-ins see it: the window their sheets open on
// and the two account lists they refresh after adding accounts.
class KPLPublishingPaneInterface
{
public:
    virtual ~KPLPublishingPaneInterface() = default;
    // The window the pane is shown in; null while it is in none.
    virtual QWidget *window() = 0;
    // Re-reads the publishing accounts from their manager and shows them.
    virtual void updateServicesListUI() = 0;
    // Re-reads the image-upload accounts from their manager and shows them.
    virtual void updateImagesUploadServicesListUI() = 0;
};
