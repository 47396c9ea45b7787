#include "platform/hotkeys/X11HotKeyCenter.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace {

Q_LOGGING_CATEGORY(lcHotKeys, "vorn.hotkeys")

constexpr quint32 kNumLockKeysym = 0xff7f;
constexpr quint16 kCommandMask = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

struct SpecialKey {
    int key;
    quint32 keysym;
};

// Keys beyond Latin-1 that a shortcut may use.
constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Escape, 0xff1b},   {Qt::Key_Tab, 0xff09},      {Qt::Key_Backspace, 0xff08},
    {Qt::Key_Return, 0xff0d},   {Qt::Key_Enter, 0xff8d},    {Qt::Key_Insert, 0xff63},
    {Qt::Key_Delete, 0xffff},   {Qt::Key_Pause, 0xff13},    {Qt::Key_Print, 0xff61},
    {Qt::Key_Home, 0xff50},     {Qt::Key_Left, 0xff51},     {Qt::Key_Up, 0xff52},
    {Qt::Key_Right, 0xff53},    {Qt::Key_Down, 0xff54},     {Qt::Key_PageUp, 0xff55},
    {Qt::Key_PageDown, 0xff56}, {Qt::Key_End, 0xff57},      {Qt::Key_Menu, 0xff67},
    {Qt::Key_Space, 0x0020},
};

} // namespace

std::unique_ptr<X11HotKeyCenter> X11HotKeyCenter::forApplication()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return nullptr;
    return std::make_unique<X11HotKeyCenter>(x11->connection(), false);
}

X11HotKeyCenter::X11HotKeyCenter(xcb_connection_t *connection, bool readsEvents) : m_connection(connection)
{
    m_symbols = xcb_key_symbols_alloc(m_connection);
    for (xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection)); it.rem; xcb_screen_next(&it))
        m_roots << it.data->root;
    findNumLockMask();
    if (readsEvents) {
        m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &X11HotKeyCenter::readEvents);
        // Replies awaited by our own requests can pull events into xcb's queue without the socket
        // signalling again: look at the queue now and then as well.
        auto *poll = new QTimer(this);
        connect(poll, &QTimer::timeout, this, &X11HotKeyCenter::readEvents);
        poll->start(25);
    } else if (QCoreApplication::instance()) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
}

X11HotKeyCenter::~X11HotKeyCenter()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
    if (!isPaused()) {
        for (const Entry &entry : std::as_const(m_entries))
            ungrab(entry.keycodes, entry.modifiers);
    }
    xcb_flush(m_connection);
    xcb_key_symbols_free(m_symbols);
}

quint32 X11HotKeyCenter::keysymForKey(int key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A + 'a');
    if ((key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) || (key >= Qt::Key_nobreakspace && key <= Qt::Key_ydiaeresis))
        return quint32(key);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    for (const SpecialKey &special : kSpecialKeys) {
        if (special.key == key)
            return special.keysym;
    }
    return 0;
}

quint16 X11HotKeyCenter::modifierMask(Qt::KeyboardModifiers modifiers)
{
    quint16 mask = 0;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

void X11HotKeyCenter::findNumLockMask()
{
    m_numLockMask = 0;
    xcb_keycode_t *numLockCodes = xcb_key_symbols_get_keycode(m_symbols, kNumLockKeysym);
    if (!numLockCodes)
        return;
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (mapping) {
        const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mapping);
        const int perModifier = mapping->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !m_numLockMask; ++modifier) {
            for (int i = 0; i < perModifier; ++i) {
                const xcb_keycode_t code = codes[modifier * perModifier + i];
                for (const xcb_keycode_t *n = numLockCodes; code && *n != XCB_NO_SYMBOL; ++n) {
                    if (*n == code)
                        m_numLockMask = quint16(1u << modifier);
                }
            }
        }
        std::free(mapping);
    }
    std::free(numLockCodes);
}

QList<quint16> X11HotKeyCenter::lockVariants() const
{
    QList<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (m_numLockMask)
        variants << m_numLockMask << quint16(m_numLockMask | XCB_MOD_MASK_LOCK);
    return variants;
}

bool X11HotKeyCenter::resolve(const KeyCombination &combination, QList<quint8> *keycodes, quint16 *modifiers) const
{
    keycodes->clear();
    const quint32 keysym = keysymForKey(combination.key);
    if (!keysym)
        return false;
    if (xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym)) {
        for (const xcb_keycode_t *code = codes; *code != XCB_NO_SYMBOL; ++code) {
            if (!keycodes->contains(*code))
                *keycodes << *code;
        }
        std::free(codes);
    }
    *modifiers = modifierMask(combination.modifiers);
    return !keycodes->isEmpty();
}

X11HotKeyCenter::GrabResult X11HotKeyCenter::grab(const QList<quint8> &keycodes, quint16 modifiers) const
{
    if (keycodes.isEmpty())
        return GrabResult::NoKey;
    QList<xcb_void_cookie_t> cookies;
    for (quint32 root : m_roots) {
        for (quint8 keycode : keycodes) {
            for (quint16 lock : lockVariants()) {
                cookies << xcb_grab_key_checked(m_connection, 1, root, modifiers | lock, keycode, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC);
            }
        }
    }
    bool inUse = false;
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            inUse = true;
            std::free(error);
        }
    }
    if (inUse) {
        // Ungrabbing releases only our own grabs: the ones that were had go again.
        ungrab(keycodes, modifiers);
        return GrabResult::InUse;
    }
    return GrabResult::Grabbed;
}

void X11HotKeyCenter::ungrab(const QList<quint8> &keycodes, quint16 modifiers) const
{
    for (quint32 root : m_roots) {
        for (quint8 keycode : keycodes) {
            for (quint16 lock : lockVariants())
                xcb_ungrab_key(m_connection, keycode, root, modifiers | lock);
        }
    }
    // A round trip: once this returns, the keys are free for any client that asks next.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

QString X11HotKeyCenter::inUseText(const KeyCombination &combination)
{
    return QStringLiteral("%1 is already in use by another application").arg(combination.toPortableText());
}

bool X11HotKeyCenter::registerHotKey(const QString &identifier, const KeyCombination &combination, Callback callback,
                                     QString *error)
{
    if (combination.isNull()) {
        unregisterHotKey(identifier);
        return true;
    }
    auto fail = [&](const QString &reason) {
        qCWarning(lcHotKeys, "global shortcut %s (%s) not registered: %s", qPrintable(identifier),
                  qPrintable(combination.toPortableText()), qPrintable(reason));
        if (error)
            *error = reason;
        return false;
    };
    auto existing = m_entries.find(identifier);
    if (existing != m_entries.end() && existing->combination == combination) {
        existing->callback = std::move(callback);
        return true;
    }
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it.key() != identifier && it->combination == combination)
            return fail(QStringLiteral("%1 is already in use").arg(combination.toPortableText()));
    }
    Entry entry{combination, std::move(callback), {}, 0};
    if (!resolve(combination, &entry.keycodes, &entry.modifiers))
        return fail(QStringLiteral("No key of this keyboard types %1").arg(combination.toPortableText()));
    if (!isPaused()) {
        if (grab(entry.keycodes, entry.modifiers) != GrabResult::Grabbed)
            return fail(inUseText(combination));
        if (existing != m_entries.end())
            ungrab(existing->keycodes, existing->modifiers);
    } else if (isTaken(combination)) {
        return fail(inUseText(combination));
    }
    if (!m_entries.contains(identifier))
        m_order << identifier;
    m_entries.insert(identifier, entry);
    return true;
}

void X11HotKeyCenter::unregisterHotKey(const QString &identifier)
{
    const auto it = m_entries.constFind(identifier);
    if (it == m_entries.cend())
        return;
    if (!isPaused())
        ungrab(it->keycodes, it->modifiers);
    m_entries.erase(it);
    m_order.removeAll(identifier);
}

bool X11HotKeyCenter::isRegistered(const QString &identifier) const
{
    return m_entries.contains(identifier);
}

KeyCombination X11HotKeyCenter::combination(const QString &identifier) const
{
    return m_entries.value(identifier).combination;
}

bool X11HotKeyCenter::isTaken(const KeyCombination &combination, const QString &exceptIdentifier) const
{
    if (combination.isNull())
        return false;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (it->combination == combination)
            return it.key() != exceptIdentifier;
    }
    // Not ours: try whether the server lets us have it.
    QList<quint8> keycodes;
    quint16 modifiers = 0;
    if (!resolve(combination, &keycodes, &modifiers))
        return false;
    if (grab(keycodes, modifiers) == GrabResult::InUse)
        return true;
    ungrab(keycodes, modifiers);
    return false;
}

void X11HotKeyCenter::pause()
{
    if (m_pauses++ > 0)
        return;
    for (const Entry &entry : std::as_const(m_entries))
        ungrab(entry.keycodes, entry.modifiers);
}

void X11HotKeyCenter::resume()
{
    if (m_pauses == 0 || --m_pauses > 0)
        return;
    regrabAll(true);
}

void X11HotKeyCenter::regrabAll(bool reportFailures)
{
    for (const QString &identifier : std::as_const(m_order)) {
        Entry &entry = m_entries[identifier];
        if (grab(entry.keycodes, entry.modifiers) != GrabResult::Grabbed && reportFailures) {
            const QString reason = inUseText(entry.combination);
            qCWarning(lcHotKeys, "global shortcut %s lost: %s", qPrintable(identifier), qPrintable(reason));
            reportFailure(identifier, reason);
        }
    }
}

bool X11HotKeyCenter::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    return handleEvent(message);
}

bool X11HotKeyCenter::handleEvent(const void *event)
{
    const auto *generic = static_cast<const xcb_generic_event_t *>(event);
    const quint8 type = generic->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        // The keyboard map changed: the same keys may sit on other keycodes now.
        auto *mapping = const_cast<xcb_mapping_notify_event_t *>(static_cast<const xcb_mapping_notify_event_t *>(event));
        if (mapping->request == XCB_MAPPING_POINTER)
            return false;
        if (!isPaused()) {
            for (const Entry &entry : std::as_const(m_entries))
                ungrab(entry.keycodes, entry.modifiers);
        }
        xcb_refresh_keyboard_mapping(m_symbols, mapping);
        findNumLockMask();
        for (Entry &entry : m_entries)
            resolve(entry.combination, &entry.keycodes, &entry.modifiers);
        if (!isPaused())
            regrabAll(true);
        return false;
    }
    if (type != XCB_KEY_PRESS || isPaused())
        return false;
    const auto *press = static_cast<const xcb_key_press_event_t *>(event);
    if (!m_roots.contains(press->event))
        return false;
    const quint16 modifiers = press->state & kCommandMask;
    for (const QString &identifier : std::as_const(m_order)) {
        const Entry &entry = m_entries[identifier];
        if (entry.modifiers != modifiers || !entry.keycodes.contains(press->detail))
            continue;
        // From the event loop: the callback may open windows or change the registrations.
        QMetaObject::invokeMethod(
            this,
            [this, identifier] {
                const auto it = m_entries.constFind(identifier);
                if (it != m_entries.cend() && it->callback && !isPaused())
                    it->callback();
            },
            Qt::QueuedConnection);
        return true;
    }
    return false;
}

void X11HotKeyCenter::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        handleEvent(event);
        std::free(event);
    }
}
