#pragma once

#include <QString>
#include <QUrl>

class KPLOAuthWindowController;

// Why a sign-in sheet could not do its work: the failure's domain and code as the page loader or
// the sheet reports them, and a sentence for the user.
struct KPLOAuthError {
    QString domain;
    int code = 0;
    QString description;
};

// What a sign-in sheet tells the object that opened it.
class KPLOAuthDelegate
{
public:
    virtual ~KPLOAuthDelegate() = default;
    // Part of the protocol; the sheet never sends it (Cancel closes the sheet silently).
    virtual void oauthViewControllerDidCancel(KPLOAuthWindowController *sheet) = 0;
    // The sign-in page failed to load, or the sign-in could not go on.
    virtual void oauthViewController(KPLOAuthWindowController *sheet, const KPLOAuthError &error) = 0;
    // The callback address with its query, as the page was about to open it; sent once per
    // presentation of the sheet.
    virtual void oauthViewController(KPLOAuthWindowController *sheet, const QUrl &callbackURL) = 0;
};
