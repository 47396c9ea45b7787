#include "publish/KPLOAuthSchemeGuard.h"

#include <QWebEngineUrlRequestJob>

KPLOAuthSchemeGuard::KPLOAuthSchemeGuard(QObject *parent) : QWebEngineUrlSchemeHandler(parent)
{
}

void KPLOAuthSchemeGuard::requestStarted(QWebEngineUrlRequestJob *job)
{
    ++m_caught;
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
}
