// X11 key grabs against a private Xvfb server of each test: presses are made with XTest from a
// second client, which also plays the other application holding a grab.
//
// Ctrl+Alt+K stands for the shortcuts here: under Xvfb the server itself takes Ctrl+Alt+F-keys
// (they switch virtual terminals in its keymap), so a faked Ctrl+Alt+F5 never reaches a grab.
#include "platform/hotkeys/X11HotKeyCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace {

constexpr quint32 kControlL = 0xffe3;
constexpr quint32 kAltL = 0xffe9;
constexpr quint32 kNumLock = 0xff7f;
constexpr quint32 kCapsLock = 0xffe5;
constexpr quint32 kK = 'k';

void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool spinUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// Another X client: presses keys through XTest and grabs keys for itself.
class OtherClient
{
public:
    explicit OtherClient(const QByteArray &display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        m_symbols = xcb_key_symbols_alloc(m_connection);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    bool ok() const { return !xcb_connection_has_error(m_connection); }

    xcb_keycode_t keycode(quint32 keysym) const
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }
    void fake(quint8 type, quint32 keysym)
    {
        xcb_test_fake_input(m_connection, type, keycode(keysym), XCB_CURRENT_TIME, m_root, 0, 0, 0);
    }
    // Holds the keys down in order and lets them go in reverse.
    void press(const QList<quint32> &keysyms)
    {
        for (quint32 keysym : keysyms)
            fake(XCB_KEY_PRESS, keysym);
        for (auto it = keysyms.crbegin(); it != keysyms.crend(); ++it)
            fake(XCB_KEY_RELEASE, *it);
        xcb_aux_sync();
    }
    void toggleLock(quint32 keysym) { press({keysym}); }
    bool grab(quint32 keysym, quint16 modifiers)
    {
        xcb_generic_error_t *error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, m_root, modifiers, keycode(keysym), XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return !error;
    }
    void ungrab(quint32 keysym, quint16 modifiers)
    {
        xcb_ungrab_key(m_connection, keycode(keysym), m_root, modifiers);
        xcb_aux_sync();
    }

private:
    // A round trip, so that everything sent has reached the server.
    void xcb_aux_sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t *m_connection;
    xcb_key_symbols_t *m_symbols;
    xcb_window_t m_root;
};

class X11HotKeys : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Xvfb picks a free display itself and writes its number to standard output.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(m_server.waitForStarted(5000)) << "Xvfb is not installed";
        ASSERT_TRUE(spinUntil([this] { return m_server.canReadLine(); }, 10000)) << "Xvfb did not start";
        const QByteArray number = m_server.readLine().trimmed();
        m_display = ":" + number;
        m_connection = xcb_connect(m_display.constData(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_connection));
        m_center = std::make_unique<X11HotKeyCenter>(m_connection, true);
        m_other = std::make_unique<OtherClient>(m_display);
        ASSERT_TRUE(m_other->ok());
    }
    void TearDown() override
    {
        m_center.reset();
        m_other.reset();
        if (m_connection)
            xcb_disconnect(m_connection);
        m_server.terminate();
        m_server.waitForFinished(5000);
    }

    // Presses Ctrl+Alt+K and answers whether `fired` went up.
    bool pressFires(int &fired, const QList<quint32> &keys = {kControlL, kAltL, kK})
    {
        const int before = fired;
        m_other->press(keys);
        spin(50);
        return spinUntil([&] { return fired > before; }, 2000);
    }

    QProcess m_server;
    QByteArray m_display;
    xcb_connection_t *m_connection = nullptr;
    std::unique_ptr<X11HotKeyCenter> m_center;
    std::unique_ptr<OtherClient> m_other;
    const KeyCombination m_ctrlAltK{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier};
};

} // namespace

TEST_F(X11HotKeys, GrabFiresUnderEveryLockStateAndOnlyForItsModifiers)
{
    int fired = 0;
    QString error;
    ASSERT_TRUE(m_center->registerHotKey(QStringLiteral("values.libraryQuickNote"), m_ctrlAltK, [&] { ++fired; }, &error))
        << error.toStdString();
    EXPECT_TRUE(m_center->isRegistered(QStringLiteral("values.libraryQuickNote")));

    EXPECT_TRUE(pressFires(fired)) << "no locks";
    EXPECT_FALSE(pressFires(fired, {kControlL, kK})) << "Ctrl+K is not the shortcut";
    m_other->toggleLock(kNumLock);
    EXPECT_TRUE(pressFires(fired)) << "NumLock on";
    m_other->toggleLock(kCapsLock);
    EXPECT_TRUE(pressFires(fired)) << "NumLock and CapsLock on";
    m_other->toggleLock(kNumLock);
    EXPECT_TRUE(pressFires(fired)) << "CapsLock on";
    m_other->toggleLock(kCapsLock);

    m_center->unregisterHotKey(QStringLiteral("values.libraryQuickNote"));
    EXPECT_FALSE(pressFires(fired)) << "after unregistering";
    EXPECT_TRUE(m_other->grab(kK, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) << "the grab was not given up";
}

TEST_F(X11HotKeys, GrabHeldByAnotherClientFailsAsInUse)
{
    const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    // The other application holds the shortcut under NumLock only: any lock variant held counts.
    ASSERT_TRUE(m_other->grab(kK, ctrlAlt | XCB_MOD_MASK_2));
    EXPECT_TRUE(m_center->isTaken(m_ctrlAltK));
    QString error;
    EXPECT_FALSE(m_center->registerHotKey(QStringLiteral("values.libraryQuickSearch"), m_ctrlAltK, [] {}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("Ctrl+Alt+K is already in use"))) << error.toStdString();
    EXPECT_FALSE(m_center->isRegistered(QStringLiteral("values.libraryQuickSearch")));
    // The variants that were had for a moment went again.
    EXPECT_TRUE(m_other->grab(kK, ctrlAlt));

    m_other->ungrab(kK, ctrlAlt);
    m_other->ungrab(kK, ctrlAlt | XCB_MOD_MASK_2);
    EXPECT_FALSE(m_center->isTaken(m_ctrlAltK));
    EXPECT_TRUE(m_center->registerHotKey(QStringLiteral("values.libraryQuickSearch"), m_ctrlAltK, [] {}));
    EXPECT_TRUE(m_center->isTaken(m_ctrlAltK)) << "ours under another identifier";
    EXPECT_FALSE(m_center->isTaken(m_ctrlAltK, QStringLiteral("values.libraryQuickSearch")));
}

TEST_F(X11HotKeys, PauseGivesTheKeysUpAndResumeTakesThemBack)
{
    int fired = 0;
    ASSERT_TRUE(m_center->registerHotKey(QStringLiteral("values.libraryQuickNote"), m_ctrlAltK, [&] { ++fired; }));
    QStringList failures;
    m_center->setFailureHandler([&](const QString &identifier, const QString &) { failures << identifier; });

    m_center->pause();
    EXPECT_FALSE(pressFires(fired));
    // A shortcut recorder (or anyone) can have the keys now.
    const quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    ASSERT_TRUE(m_other->grab(kK, ctrlAlt));
    m_other->ungrab(kK, ctrlAlt);
    m_center->resume();
    EXPECT_TRUE(pressFires(fired));
    EXPECT_TRUE(failures.isEmpty());

    // Taken by another client while paused: resuming tells the failure.
    m_center->pause();
    ASSERT_TRUE(m_other->grab(kK, ctrlAlt));
    m_center->resume();
    EXPECT_EQ(failures, QStringList{QStringLiteral("values.libraryQuickNote")});
}
