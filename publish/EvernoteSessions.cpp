#include "publish/EvernoteSessions.h"

#include "publish/EvernoteSession.h"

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
