#pragma once

#include <QObject>

#include <functional>
#include <memory>

class EvernoteSession;

// The run's two sign-in sessions of the note service, Evernote and Evernote China, each made when
// it is first asked for and kept from then on: the Publishing pane's sign-in flows, the publish
// sheets and the application delegate's sign-out all work with the same session of a service.
// Main thread only.
class EvernoteSessions : public QObject
{
    Q_OBJECT
public:
    using Maker = std::function<std::shared_ptr<EvernoteSession>(bool china)>;

    // Sessions of the run's configuration (EvernoteSession::makeConfigured).
    explicit EvernoteSessions(QObject *parent = nullptr);
    // Sessions as `maker` makes them.
    explicit EvernoteSessions(Maker maker, QObject *parent = nullptr);
    ~EvernoteSessions() override;

    // The session of Evernote China when `china`, of Evernote otherwise (null when the maker
    // made none).
    std::shared_ptr<EvernoteSession> session(bool china);

public slots:
    // The last account of the note service `serviceType` (15 Evernote, 16 Evernote China) for
    // `host` left the account list: that service's session signs out when it holds a sign-in for
    // that host. A session signed out already (by the Publishing pane's removal) is left alone,
    // so one removal signs out once.
    void signOutOfHost(quint64 serviceType, const QString &host);

private:
    Maker m_maker;
    std::shared_ptr<EvernoteSession> m_usSession;
    std::shared_ptr<EvernoteSession> m_chinaSession;
};
