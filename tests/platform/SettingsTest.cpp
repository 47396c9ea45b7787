/*
 * Checks that settings keep their types across store objects, convert text written by others,
 * announce each write and report a failed save. The tests work on one settings file under the home
 * folder, partly through Settings and partly through a plain QSettings opened on the same names.
 * What one test writes therefore stays for the next, and the last one replaces the file with a
 * folder. Change notifications travel through the process-wide default NotificationCenter.
 */
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include <atomic>
#include <thread>

TEST(Settings, StoresTypedValuesThatSurviveANewStoreObject)
{
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-05-06T07:08:09Z"), Qt::ISODate);
    {
        Settings s;
        EXPECT_EQ(QDir::cleanPath(s.fileName()), QDir::cleanPath(QDir::homePath() + "/.config/fenwold/Vorn.conf"));
        s.setBool(QStringLiteral("flag"), true);
        // The magnitude is 2^53 + 1, which a double cannot hold, so a detour through floating
        // point would change the number.
        s.setInteger(QStringLiteral("big"), Q_INT64_C(-9007199254740993));
        s.setString(QStringLiteral("empty"), QString());
        s.setString(QStringLiteral("text"), QStringLiteral("a, b = ü"));
        // The length is given because the data starts with a zero byte, where a plain C string
        // would already end.
        s.setData(QStringLiteral("data"), QByteArray("\x00\x01\x02", 3));
        s.setDictionary(QStringLiteral("dict"), {{QStringLiteral("name"), QStringLiteral("Menlo")}, {QStringLiteral("size"), 16.0}});
        // Lists are easily bent in an INI-style file: a single entry can come back as a plain
        // string, and a comma inside an entry can look like a separator. Both shapes must return
        // as the lists they were.
        s.setStringList(QStringLiteral("one"), {QStringLiteral("only")});
        s.setStringList(QStringLiteral("two"), {QStringLiteral("x"), QStringLiteral("y, z")});
        s.setDate(QStringLiteral("date"), when);
    }
    Settings s;
    EXPECT_TRUE(s.boolForKey(QStringLiteral("flag")));
    EXPECT_EQ(s.integerForKey(QStringLiteral("big")), Q_INT64_C(-9007199254740993));
    EXPECT_TRUE(s.contains(QStringLiteral("empty"))) << "an empty string is a value";
    EXPECT_EQ(s.stringForKey(QStringLiteral("empty")), QString());
    EXPECT_EQ(s.stringForKey(QStringLiteral("text")), QStringLiteral("a, b = ü"));
    EXPECT_EQ(s.dataForKey(QStringLiteral("data")), QByteArray("\x00\x01\x02", 3));
    const QVariantMap dict = s.dictionaryForKey(QStringLiteral("dict"));
    EXPECT_EQ(dict.value(QStringLiteral("name")).toString(), QStringLiteral("Menlo"));
    // The type is checked, not just the value, because 16.0 returned as text would still convert
    // to the right number.
    EXPECT_EQ(dict.value(QStringLiteral("size")).typeId(), QMetaType::Double);
    EXPECT_EQ(s.stringListForKey(QStringLiteral("one")), QStringList{QStringLiteral("only")});
    EXPECT_EQ(s.stringListForKey(QStringLiteral("two")), (QStringList{QStringLiteral("x"), QStringLiteral("y, z")}));
    EXPECT_EQ(s.dateForKey(QStringLiteral("date")), when);
}

TEST(Settings, AbsentKeysReadAsEmptyAndForeignTypesConvert)
{
    {
        // The block destroys this QSettings, which writes out its pending values, before Settings
        // reads them.
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fenwold"), QStringLiteral("Vorn"));
        raw.setValue(QStringLiteral("numberAsText"), QStringLiteral("42"));
        raw.setValue(QStringLiteral("boolAsText"), QStringLiteral("false"));
    }
    Settings s;
    EXPECT_FALSE(s.contains(QStringLiteral("missing")));
    EXPECT_FALSE(s.boolForKey(QStringLiteral("missing")));
    EXPECT_EQ(s.integerForKey(QStringLiteral("missing")), 0);
    EXPECT_TRUE(s.stringForKey(QStringLiteral("missing")).isEmpty());
    EXPECT_TRUE(s.dictionaryForKey(QStringLiteral("missing")).isEmpty());
    EXPECT_FALSE(s.dateForKey(QStringLiteral("missing")).isValid());
    EXPECT_EQ(s.integerForKey(QStringLiteral("numberAsText")), 42);
    // Shows that the false below comes from the stored text "false" and not from the default for a
    // missing key.
    EXPECT_TRUE(s.contains(QStringLiteral("boolAsText")));
    EXPECT_FALSE(s.boolForKey(QStringLiteral("boolAsText")));
}

TEST(Settings, EveryWriteIsOnDiskBeforeItsNotificationEvenWhenUnchanged)
{
    Settings s;
    QObject observer;
    QStringList keys;
    QStringList onDisk;
    // Only changes sent by this store are wanted, hence the sender. The registration ends when the
    // local observer is destroyed.
    NotificationCenter::defaultCenter().addObserver(&observer, MyPreferencesDidChangeNotification, &s,
                                                    [&](const Notification &n) {
        EXPECT_EQ(n.object, &s);
        const QString key = n.userInfo.value(MyPreferencesChangedPropertyKey).toString();
        keys << key;
        // The value is looked up through a separate QSettings while the notification is being
        // delivered, so a store that announced first and saved later would leave an old value in
        // onDisk.
        QSettings raw(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fenwold"), QStringLiteral("Vorn"));
        onDisk << raw.value(key).toString();
    });
    EXPECT_TRUE(s.setInteger(QStringLiteral("editorLineSpacing"), 4));
    // Setting 4 again is still a write and still notifies. The removal gives the third
    // notification, where the missing key reads as empty text.
    EXPECT_TRUE(s.setInteger(QStringLiteral("editorLineSpacing"), 4));
    EXPECT_TRUE(s.removeObjectForKey(QStringLiteral("editorLineSpacing")));
    EXPECT_EQ(keys, (QStringList{"editorLineSpacing", "editorLineSpacing", "editorLineSpacing"}));
    EXPECT_EQ(onDisk, (QStringList{"4", "4", ""}));
    EXPECT_FALSE(s.contains(QStringLiteral("editorLineSpacing")));
}

TEST(Settings, ReadersOnOtherThreadsSeeWholeValuesWhileTheMainThreadWrites)
{
    Settings s;
    const QVariantMap a{{QStringLiteral("name"), QStringLiteral("A")}, {QStringLiteral("size"), 1.0}};
    const QVariantMap b{{QStringLiteral("name"), QStringLiteral("B")}, {QStringLiteral("size"), 2.0}};
    // Stored before the reader starts; otherwise its first read could return the empty map of a
    // missing key and count as torn.
    s.setDictionary(QStringLiteral("font"), a);
    std::atomic<bool> stop{false};
    std::atomic<bool> torn{false};
    std::thread reader([&] {
        while (!stop) {
            const QVariantMap v = s.dictionaryForKey(QStringLiteral("font"));
            // A mixture, such as name "A" with size 2.0, equals neither map and is what this
            // catches.
            if (v != a && v != b) {
                torn = true;
            }
        }
    });
    for (int i = 0; i < 200; ++i) {
        // The maps alternate, b for even i and a for odd, so each write changes both entries.
        s.setDictionary(QStringLiteral("font"), (i % 2) ? a : b);
    }
    stop = true;
    reader.join();
    EXPECT_FALSE(torn.load());
}

TEST(Settings, AWriteThatCannotReachTheDiskIsReported)
{
    // A folder where the settings file belongs: nothing can be saved there, not even by root. The
    // file that tests before this one in the process wrote makes way for it, and the folder goes
    // again after the test, so the tests after it store their settings as usual.
    const QString file = QDir::homePath() + QStringLiteral("/.config/fenwold/Vorn.conf");
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    // Cleans up in its destructor, so the folder also goes if the test returns early. It is
    // declared before the store and thus destroyed after it, which keeps the path blocked for as
    // long as the store exists.
    struct FolderRemover {
        QString path;
        ~FolderRemover() { QDir(path).removeRecursively(); }
    } removeFolder{file};
    Settings s;
    int notified = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, MyPreferencesDidChangeNotification,
                                                    [&](const Notification &) { ++notified; });
    // Repeating the same value must fail again: the copy kept in memory does not make the second
    // call count as saved. Both failed writes still notify, which gives the count of 2.
    EXPECT_FALSE(s.setBool(QStringLiteral("isDarkThemes"), true));
    EXPECT_FALSE(s.setBool(QStringLiteral("isDarkThemes"), true));
    EXPECT_TRUE(s.boolForKey(QStringLiteral("isDarkThemes"))) << "the running program keeps the value";
    EXPECT_EQ(notified, 2);
}
