#pragma once

#include "platform/HotKeyCenter.h"

#include <QHash>
#include <QList>
#include <QStringList>

// A centre that keeps its shortcuts in memory and lets the caller press them: for tools and tests,
// and as the stand-in where no desktop backend may be touched. Combinations in `heldElsewhere`
// count as taken by another application and refuse registration.
class RecordingHotKeyCenter : public HotKeyCenter
{
public:
    explicit RecordingHotKeyCenter(Backend backend = Backend::X11);

    bool registerHotKey(const QString &identifier, const KeyCombination &combination, Callback callback,
                        QString *error = nullptr) override;
    void unregisterHotKey(const QString &identifier) override;
    bool isRegistered(const QString &identifier) const override;
    KeyCombination combination(const QString &identifier) const override;
    bool isTaken(const KeyCombination &combination, const QString &exceptIdentifier = {}) const override;
    void pause() override;
    void resume() override;
    bool isPaused() const override { return m_pauses > 0; }
    Backend backend() const override { return m_backend; }
    QString unavailableReason() const override;

    // Runs the callback registered for `combination`, unless paused. True when one ran.
    bool press(const KeyCombination &combination);
    // Identifiers in registration order.
    QStringList identifiers() const { return m_order; }

    QList<KeyCombination> heldElsewhere;
    // Every call in order: "register ID KEYS", "unregister ID", "pause", "resume", "fired ID".
    QStringList log;

private:
    struct Entry {
        KeyCombination combination;
        Callback callback;
    };
    Backend m_backend;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
    int m_pauses = 0;
};
