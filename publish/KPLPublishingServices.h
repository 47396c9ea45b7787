#pragma once

class AppDelegate;

// Wires the publishing and image-upload services into the application delegate: the makers of the
// run's two account lists (made on first use from the Application Support folder) and of the
// Tumblr client (consumer credentials of the build), of the image uploader, and the publish sheets
// of the services (KPLPublishingSheets kinds). Start-up calls it once.
class KPLPublishingServices
{
public:
    static void install(AppDelegate *app);
};
