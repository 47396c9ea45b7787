/*
 * Checks that key combinations survive reading from text, writing back and storing as a
 * dictionary, and that hot key centres apply their registration rules to them. Text and
 * dictionaries both turn into the same KeyCombination value, which a centre then ties to an
 * identifier and a callback. The last test also swaps the process-wide shared centre and has to
 * put it back.
 */
#include "platform/HotKeyCenter.h"
#include "platform/KeyCombination.h"
#include "platform/NoHotKeyCenter.h"
#include "platform/RecordingHotKeyCenter.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

TEST(KeyCombination, ReadsPortableTextInAnyLetterCase)
{
    struct Case {
        const char *text;
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *portable;
    };
    const Case cases[] = {
        {"ctrl+alt+F5", Qt::Key_F5, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+F5"},
        {"Ctrl+Alt+K", Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+K"},
        {"SHIFT+meta+space", Qt::Key_Space, Qt::ShiftModifier | Qt::MetaModifier, "Meta+Shift+Space"},
        {"f12", Qt::Key_F12, {}, "F12"},
        {"a", Qt::Key_A, {}, "A"},
    };
    // The written form has its own order and letter case, whatever the input had:
    // "SHIFT+meta+space" gives Space with Shift and Meta, and comes back as "Meta+Shift+Space".
    for (const Case &c : cases) {
        bool ok = false;
        const KeyCombination k = KeyCombination::fromPortableText(QString::fromLatin1(c.text), &ok);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_EQ(k.key, c.key) << c.text;
        EXPECT_EQ(k.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(k.toPortableText(), QString::fromLatin1(c.portable)) << c.text;
    }
    // Having no combination is a valid reading, so ok starts as false and must be set to true.
    for (const char *none : {"", "none", "NONE"}) {
        bool ok = false;
        EXPECT_TRUE(KeyCombination::fromPortableText(QString::fromLatin1(none), &ok).isNull());
        EXPECT_TRUE(ok) << none;
    }
    // The result is null here as well, so only ok tells unreadable text from "none". Text holding
    // two combinations counts as unreadable.
    bool ok = true;
    EXPECT_TRUE(KeyCombination::fromPortableText(QStringLiteral("ctrl+nosuchkey"), &ok).isNull());
    EXPECT_FALSE(ok);
    EXPECT_TRUE(KeyCombination::fromPortableText(QStringLiteral("Ctrl+A, Ctrl+B"), &ok).isNull());
    EXPECT_FALSE(ok);
}

TEST(KeyCombination, StoredDictionarySurvivesTheSettingsFile)
{
    const KeyCombination k(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier);
    EXPECT_EQ(k.modifiers, Qt::ControlModifier | Qt::AltModifier); // only the four real modifiers
    const QVariantMap map = k.toDictionary();
    EXPECT_EQ(map.value("characters").toString(), QStringLiteral("k"));
    EXPECT_EQ(map.value("charactersIgnoringModifiers").toString(), QStringLiteral("k"));
    {
        Settings s;
        s.setDictionary(QStringLiteral("shortcut"), map);
    }
    Settings s;
    EXPECT_EQ(KeyCombination::fromDictionary(s.dictionaryForKey(QStringLiteral("shortcut"))), k);
    EXPECT_TRUE(KeyCombination::fromDictionary({}).isNull());
    EXPECT_TRUE(KeyCombination::fromDictionary({{"keyCode", QVariant()}}).isNull());
    EXPECT_TRUE(KeyCombination(Qt::Key_F20, {}).isFunctionKey());
    EXPECT_FALSE(KeyCombination(Qt::Key_F21, {}).isFunctionKey());
    EXPECT_FALSE(KeyCombination(Qt::Key_A, Qt::ShiftModifier).hasCommandModifier());
}

TEST(HotKeyCenter, RecordingCentreRefusesTakenCombinationsAndHoldsPressesWhilePaused)
{
    RecordingHotKeyCenter center;
    const KeyCombination f5(Qt::Key_F5, {});
    const KeyCombination held(Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // This combination has no owner inside the centre, yet registering it below must still fail.
    center.heldElsewhere << held;
    int fired = 0;
    QString error;
    EXPECT_TRUE(center.registerHotKey("values.a", f5, [&] { ++fired; }));
    EXPECT_FALSE(center.registerHotKey("values.b", f5, [] {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(center.registerHotKey("values.b", held, [] {}));
    // The question is asked on behalf of an identifier: F5 belongs to "values.a", so it is taken
    // for "values.b" but not for its owner.
    EXPECT_TRUE(center.isTaken(f5, "values.b"));
    EXPECT_FALSE(center.isTaken(f5, "values.a"));
    // A press during the pause is dropped, not queued: after two presses fired is 1.
    center.pause();
    EXPECT_FALSE(center.press(f5));
    center.resume();
    EXPECT_TRUE(center.press(f5));
    EXPECT_EQ(fired, 1);
    // Registering a null combination succeeds and clears what the identifier held.
    EXPECT_TRUE(center.registerHotKey("values.a", KeyCombination(), [] {}));
    EXPECT_FALSE(center.isRegistered("values.a"));

    NoHotKeyCenter none;
    EXPECT_FALSE(none.registerHotKey("values.a", f5, [] {}, &error));
    EXPECT_EQ(error, QStringLiteral("This desktop lets no application use global shortcuts"));
    EXPECT_EQ(HotKeyCenter::backendName(HotKeyCenter::shared()->backend()), QStringLiteral("none"));
    HotKeyCenter::setShared(&center);
    EXPECT_EQ(HotKeyCenter::shared(), &center);
    // The shared pointer refers to a local object, so it must be reset before the test returns.
    HotKeyCenter::setShared(nullptr);
}
