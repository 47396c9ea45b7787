#pragma once

class AppDelegate;
class EvernoteSessions;

// Wires the publishing services into the application delegate: the publish sheets of the services
// (KPLPublishingSheets kinds), the note service's signed in through `sessions`. Start-up calls it
// once.
class KPLPublishingServices
{
public:
    static void install(AppDelegate *app, EvernoteSessions *sessions = nullptr);
};
