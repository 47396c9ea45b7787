#pragma once

#include <QString>

// A sign-in session of the note service (Evernote or Evernote China) as the application delegate
// keeps it for the whole run: removing an account and the sign-out of a host's last account use it.
class EvernoteSessionInterface
{
public:
    virtual ~EvernoteSessionInterface() = default;
    // The service's host[:port]; it names the session's accounts ("serviceKey").
    virtual QString host() const = 0;
    // A stored, unexpired sign-in.
    virtual bool isAuthenticated() = 0;
    // Forgets the stored sign-in.
    virtual void logout() = 0;
};
