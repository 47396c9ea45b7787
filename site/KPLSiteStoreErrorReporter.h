#pragma once

#include <QString>

#include <functional>

class AppDelegate;

// Tells the user once that a site setting could not be stored: the first failure shows an
// "Error:" alert with the reason; later failures stay quiet until a store succeeds again.
// Main thread only.
class KPLSiteStoreErrorReporter
{
public:
    // `delegate` answers the application delegate that shows the alert (the owner's own).
    explicit KPLSiteStoreErrorReporter(std::function<AppDelegate *()> delegate) : m_delegate(std::move(delegate)) {}

    // Reports `reason` unless a failure was already reported since the last success.
    void storeDidFail(const QString &reason);
    void storeDidSucceed() { m_reported = false; }
    // Either of the two above, by `ok`.
    void storeDone(bool ok, const QString &reason)
    {
        ok ? storeDidSucceed() : storeDidFail(reason);
    }
    bool isReported() const { return m_reported; }

private:
    std::function<AppDelegate *()> m_delegate;
    bool m_reported = false;
};
