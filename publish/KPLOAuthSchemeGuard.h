#pragma once

#include <QWebEngineUrlSchemeHandler>

// Stands behind the program's callback scheme ("vorn") in a sign-in page's profile: such an
// address must never load, so every request for one fails, and is counted.
class KPLOAuthSchemeGuard : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    explicit KPLOAuthSchemeGuard(QObject *parent = nullptr);

    void requestStarted(QWebEngineUrlRequestJob *job) override;
    // The requests refused so far.
    int caughtCount() const { return m_caught; }

private:
    int m_caught = 0;
};
