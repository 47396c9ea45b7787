#include "platform/RecordingHotKeyCenter.h"

#include "platform/NoHotKeyCenter.h"

RecordingHotKeyCenter::RecordingHotKeyCenter(Backend backend) : m_backend(backend) {}

bool RecordingHotKeyCenter::registerHotKey(const QString &identifier, const KeyCombination &combination,
                                           Callback callback, QString *error)
{
    if (combination.isNull()) {
        unregisterHotKey(identifier);
        return true;
    }
    log << QStringLiteral("register %1 %2").arg(identifier, combination.toPortableText());
    QString reason;
    if (m_backend == Backend::None)
        reason = unavailableReason();
    else if (heldElsewhere.contains(combination) || isTaken(combination, identifier))
        reason = QStringLiteral("%1 is already in use").arg(combination.toPortableText());
    if (!reason.isEmpty()) {
        if (error)
            *error = reason;
        return false;
    }
    if (!m_entries.contains(identifier))
        m_order << identifier;
    m_entries.insert(identifier, Entry{combination, std::move(callback)});
    return true;
}

void RecordingHotKeyCenter::unregisterHotKey(const QString &identifier)
{
    if (!m_entries.remove(identifier))
        return;
    m_order.removeAll(identifier);
    log << QStringLiteral("unregister %1").arg(identifier);
}

bool RecordingHotKeyCenter::isRegistered(const QString &identifier) const
{
    return m_entries.contains(identifier);
}

KeyCombination RecordingHotKeyCenter::combination(const QString &identifier) const
{
    return m_entries.value(identifier).combination;
}

bool RecordingHotKeyCenter::isTaken(const KeyCombination &combination, const QString &exceptIdentifier) const
{
    if (combination.isNull())
        return false;
    if (heldElsewhere.contains(combination))
        return true;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key() != exceptIdentifier && it->combination == combination)
            return true;
    }
    return false;
}

void RecordingHotKeyCenter::pause()
{
    ++m_pauses;
    log << QStringLiteral("pause");
}

void RecordingHotKeyCenter::resume()
{
    if (m_pauses > 0)
        --m_pauses;
    log << QStringLiteral("resume");
}

QString RecordingHotKeyCenter::unavailableReason() const
{
    return m_backend == Backend::None ? NoHotKeyCenter::defaultReason() : QString();
}

bool RecordingHotKeyCenter::press(const KeyCombination &combination)
{
    if (isPaused())
        return false;
    for (const QString &identifier : m_order) {
        const Entry entry = m_entries.value(identifier);
        if (entry.combination == combination) {
            log << QStringLiteral("fired %1").arg(identifier);
            if (entry.callback)
                entry.callback();
            return true;
        }
    }
    return false;
}
