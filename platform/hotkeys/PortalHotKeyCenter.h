#pragma once

#include "platform/HotKeyCenter.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QDBusMessage;

// Global shortcuts through the desktop portal (org.freedesktop.portal.GlobalShortcuts), the way
// Wayland desktops hand them out. One portal session holds all our shortcuts; a change closes it
// and binds the whole set in a new one, since the portal binds a session's shortcuts once. The
// desktop may ask the user and choose another trigger: the combination is only a preference, so a
// registration is accepted at once and a refusal arrives later through the failure handler.
// A press (the Activated signal) carries an activation token, put where the windowing system
// takes it on the next window activation.
class PortalHotKeyCenter : public QObject, public HotKeyCenter
{
    Q_OBJECT
public:
    // One entry of a shortcut list: the shortcut's identifier and its properties
    // ("description", "preferred_trigger" when asking; "trigger_description" in answers).
    struct Shortcut {
        QString id;
        QVariantMap properties;
    };

    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();
    // The interface version the portal on `bus` offers; 0 when it offers no global shortcuts.
    static uint offeredVersion(const QDBusConnection &bus, int timeoutMs = 1000);
    // The portal's trigger text for `combination` ("CTRL+ALT+k", "LOGO+F5"); empty when the key
    // has no name there.
    static QString triggerText(const KeyCombination &combination);
    // The shortcut list BindShortcuts is given for `entries` (identifier → combination) in
    // `order`, each with its description (identifier when none is set).
    static QList<Shortcut> shortcutList(const QStringList &order, const QHash<QString, KeyCombination> &entries,
                                        const QHash<QString, QString> &descriptions);

    explicit PortalHotKeyCenter(const QDBusConnection &bus);
    ~PortalHotKeyCenter() override;

    // The text the desktop shows for the shortcut `identifier`.
    void setDescription(const QString &identifier, const QString &description);

    bool registerHotKey(const QString &identifier, const KeyCombination &combination, Callback callback,
                        QString *error = nullptr) override;
    void unregisterHotKey(const QString &identifier) override;
    bool isRegistered(const QString &identifier) const override;
    KeyCombination combination(const QString &identifier) const override;
    // Only our own registrations count: the portal tells nothing of other applications' triggers.
    bool isTaken(const KeyCombination &combination, const QString &exceptIdentifier = {}) const override;
    void pause() override { ++m_pauses; }
    void resume() override { if (m_pauses > 0) --m_pauses; }
    bool isPaused() const override { return m_pauses > 0; }
    Backend backend() const override { return Backend::Portal; }
    QString unavailableReason() const override { return {}; }

    // True while a request to the portal is under way or queued.
    bool isBusy() const;
    // The identifiers the desktop granted in the last binding.
    QStringList granted() const { return m_granted; }

private slots:
    void onResponse(uint response, const QVariantMap &results, const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);

private:
    struct Entry {
        KeyCombination combination;
        Callback callback;
    };
    void scheduleBind();
    void bindNow();
    void createSession();
    void bindShortcuts();
    void closeSession();
    // Listens for the Response of a request whose handle ends in `token`; returns its path.
    QString expectResponse(const QString &token);
    void failAll(const QString &reason);

    QDBusConnection m_bus;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
    QHash<QString, QString> m_descriptions;
    QString m_session;
    QString m_pendingRequest;
    enum class Pending { None, Session, Bind } m_pending = Pending::None;
    bool m_bindScheduled = false;
    bool m_sessionBound = false;
    QStringList m_granted;
    int m_pauses = 0;
    int m_tokenCounter = 0;
};

Q_DECLARE_METATYPE(PortalHotKeyCenter::Shortcut)

QDBusArgument &operator<<(QDBusArgument &argument, const PortalHotKeyCenter::Shortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalHotKeyCenter::Shortcut &shortcut);
