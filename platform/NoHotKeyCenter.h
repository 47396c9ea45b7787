#pragma once

#include "platform/HotKeyCenter.h"

// The centre of a desktop that lets no application use global shortcuts: every registration fails.
class NoHotKeyCenter : public HotKeyCenter
{
public:
    // The reason given when nothing else is known.
    static QString defaultReason();

    explicit NoHotKeyCenter(QString reason = defaultReason());

    bool registerHotKey(const QString &identifier, const KeyCombination &combination, Callback callback,
                        QString *error = nullptr) override;
    void unregisterHotKey(const QString &) override {}
    bool isRegistered(const QString &) const override { return false; }
    KeyCombination combination(const QString &) const override { return {}; }
    bool isTaken(const KeyCombination &, const QString & = {}) const override { return false; }
    void pause() override { ++m_pauses; }
    void resume() override { if (m_pauses > 0) --m_pauses; }
    bool isPaused() const override { return m_pauses > 0; }
    Backend backend() const override { return Backend::None; }
    QString unavailableReason() const override { return m_reason; }

private:
    QString m_reason;
    int m_pauses = 0;
};
