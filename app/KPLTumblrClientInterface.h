#pragma once

#include <QUrl>

// The Tumblr sign-in client as the URL handler sees it: every URL handed to the running program is
// offered to it first.
class KPLTumblrClientInterface
{
public:
    virtual ~KPLTumblrClientInterface() = default;
    // True when the client consumed the URL as the callback of a sign-in it started; the URL is
    // then not looked at further.
    virtual bool handleIncomingURL(const QUrl &url) = 0;
};
