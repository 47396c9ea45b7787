/*
 * Hands out one lazily made sign-in session per service, and signs it out when its account has
 * left the list. The sign-out goes through session() too, so it acts on the same object that
 * signed in.
 */
#include "publish/EvernoteSessions.h"

#include "publish/EvernoteSession.h"
#include "publish/core/KPLPublishingServiceItem.h"

EvernoteSessions::EvernoteSessions(QObject *parent) : EvernoteSessions(&EvernoteSession::makeConfigured, parent)
{
}

EvernoteSessions::EvernoteSessions(Maker maker, QObject *parent) : QObject(parent), m_maker(std::move(maker))
{
}

EvernoteSessions::~EvernoteSessions() = default;

std::shared_ptr<EvernoteSession> EvernoteSessions::session(bool china)
{
    std::shared_ptr<EvernoteSession> &session = china ? m_chinaSession : m_usSession;
    if (!session && m_maker) {
        session = m_maker(china);
    }
    return session;
}

void EvernoteSessions::signOutOfHost(quint64 serviceType, const QString &host)
{
    if (serviceType != KPLPublishingServiceTypeEvernote && serviceType != KPLPublishingServiceTypeEvernoteChina) {
        return;
    }
    // Made here if need be: a sign-in stored by an earlier run can be forgotten only through a
    // session.
    const std::shared_ptr<EvernoteSession> signedIn = session(serviceType == KPLPublishingServiceTypeEvernoteChina);
    if (signedIn && signedIn->host() == host && signedIn->hasStoredSignIn()) {
        signedIn->logout();
    }
}
