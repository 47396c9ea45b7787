#pragma once

class AppDelegate;

// Wires the publishing services into the application delegate: the maker of the note-service
// sessions and the publish sheets of the services (KPLPublishingSheets kinds). Start-up calls it
// once.
class KPLPublishingServices
{
public:
    static void install(AppDelegate *app);
};
