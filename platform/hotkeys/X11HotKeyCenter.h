#pragma once

#include "platform/HotKeyCenter.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>

struct xcb_connection_t;
struct _XCBKeySymbols;
class QSocketNotifier;

// Global shortcuts on X11: a passive key grab on every root window, taken under each combination
// of NumLock and CapsLock as well so that the shortcut works whatever the lock state. A grab that
// another client holds makes the server answer BadAccess: the registration fails. While paused
// (a shortcut recorder wants the keys) every grab is given up, and taken again on resume.
class X11HotKeyCenter : public QObject, public HotKeyCenter, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // The centre on the application's own X connection, whose presses arrive through Qt's native
    // event stream; nullptr unless the application runs on the "xcb" platform.
    static std::unique_ptr<X11HotKeyCenter> forApplication();

    // A centre on `connection` (not owned, must outlive the centre). With `readsEvents` the centre
    // reads the connection's events itself; else someone hands them to `handleEvent`.
    X11HotKeyCenter(xcb_connection_t *connection, bool readsEvents);
    ~X11HotKeyCenter() override;

    bool registerHotKey(const QString &identifier, const KeyCombination &combination, Callback callback,
                        QString *error = nullptr) override;
    void unregisterHotKey(const QString &identifier) override;
    bool isRegistered(const QString &identifier) const override;
    KeyCombination combination(const QString &identifier) const override;
    bool isTaken(const KeyCombination &combination, const QString &exceptIdentifier = {}) const override;
    void pause() override;
    void resume() override;
    bool isPaused() const override { return m_pauses > 0; }
    Backend backend() const override { return Backend::X11; }
    QString unavailableReason() const override { return {}; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    // Takes one event of the connection (an xcb_generic_event_t). True when it was the press of a
    // registered shortcut, whose callback then runs from the event loop.
    bool handleEvent(const void *event);

    // The X keysym that `key` (a Qt::Key) stands for; 0 when there is none.
    static quint32 keysymForKey(int key);
    // The X modifier mask of Ctrl, Alt (Mod1), Shift and Meta (Mod4).
    static quint16 modifierMask(Qt::KeyboardModifiers modifiers);

private:
    struct Entry {
        KeyCombination combination;
        Callback callback;
        QList<quint8> keycodes;
        quint16 modifiers = 0;
    };
    enum class GrabResult { Grabbed, InUse, NoKey };

    // Keycodes and modifier mask of `combination` on the current keyboard map.
    bool resolve(const KeyCombination &combination, QList<quint8> *keycodes, quint16 *modifiers) const;
    GrabResult grab(const QList<quint8> &keycodes, quint16 modifiers) const;
    void ungrab(const QList<quint8> &keycodes, quint16 modifiers) const;
    // Every lock-modifier combination a grab is also taken under.
    QList<quint16> lockVariants() const;
    void findNumLockMask();
    void regrabAll(bool reportFailures);
    void readEvents();
    static QString inUseText(const KeyCombination &combination);

    xcb_connection_t *m_connection;
    _XCBKeySymbols *m_symbols = nullptr;
    QList<quint32> m_roots;
    quint16 m_numLockMask = 0;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
    int m_pauses = 0;
    QSocketNotifier *m_notifier = nullptr;
    bool m_filterInstalled = false;
};
