#pragma once

#include "platform/KeyCombination.h"

#include <QString>

#include <functional>

// Global shortcuts: key combinations that reach the program while another application has the
// keyboard. Shortcuts are registered by identifier ("values.libraryQuickNote"); registering an
// identifier again replaces its combination. The backend is chosen once at start: the desktop
// portal's global shortcuts, X11 key grabs, or none (then every registration fails and
// `unavailableReason()` says why). Main thread only; callbacks run on the main thread.
class HotKeyCenter
{
public:
    enum class Backend { Portal, X11, None };
    using Callback = std::function<void()>;

    virtual ~HotKeyCenter();

    // False, with the reason in *error, when the combination cannot be had (the desktop refuses,
    // another application holds it, no backend). A null combination unregisters.
    virtual bool registerHotKey(const QString &identifier, const KeyCombination &combination,
                                Callback callback, QString *error = nullptr) = 0;
    virtual void unregisterHotKey(const QString &identifier) = 0;
    virtual bool isRegistered(const QString &identifier) const = 0;
    // The registered combination of `identifier`, null when none.
    virtual KeyCombination combination(const QString &identifier) const = 0;
    // True when `combination` is held by another application, or registered by us under another
    // identifier than `exceptIdentifier`.
    virtual bool isTaken(const KeyCombination &combination, const QString &exceptIdentifier = {}) const = 0;

    // While paused (a shortcut recorder has the keyboard) no callback runs. Pauses nest.
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual bool isPaused() const = 0;

    virtual Backend backend() const = 0;
    // Why no global shortcut can work here; empty when a backend is present.
    virtual QString unavailableReason() const = 0;

    // Told when a registration that was accepted fails later: the desktop turned it down after
    // asking the user, or a grab given up while paused could not be had again. The identifier
    // stays registered; its presses may not arrive.
    using FailureHandler = std::function<void(const QString &identifier, const QString &reason)>;
    void setFailureHandler(FailureHandler handler) { m_failureHandler = std::move(handler); }

    // "portal", "x11", "none".
    static QString backendName(Backend backend);

    // The run's centre. Until the program installs one, a centre without a backend.
    static HotKeyCenter *shared();
    // Installs `center` (not owned; nullptr goes back to the default and drops a maker).
    static void setShared(HotKeyCenter *center);
    // Installs the run's centre on first use: shared() calls `maker` once and installs what it
    // returns (not owned). Finding the desktop's backend may wait on the session bus, which a
    // start that registers no shortcut need not do before its first window.
    static void setSharedMaker(std::function<HotKeyCenter *()> maker);

protected:
    void reportFailure(const QString &identifier, const QString &reason) const;

private:
    FailureHandler m_failureHandler;
};
