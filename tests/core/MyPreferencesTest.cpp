#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSet>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Records the keys of every settings change notification, from any settings object.
class ChangeRecorder
{
public:
    ChangeRecorder()
    {
        NotificationCenter::defaultCenter().addObserver(&m_observer, MyPreferencesDidChangeNotification,
                                                        [this](const Notification &n) {
            std::lock_guard lock(m_mutex);
            m_keys << n.userInfo.value(MyPreferencesChangedPropertyKey).toString();
            m_objects << n.object;
        });
    }
    QStringList keys() const
    {
        std::lock_guard lock(m_mutex);
        return m_keys;
    }
    QList<QObject *> objects() const
    {
        std::lock_guard lock(m_mutex);
        return m_objects;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_keys.clear();
        m_objects.clear();
    }

private:
    QObject m_observer;
    mutable std::mutex m_mutex;
    QStringList m_keys;
    QList<QObject *> m_objects;
};

const QVariantMap menlo16{{QStringLiteral("name"), QStringLiteral("Menlo")}, {QStringLiteral("size"), 16.0}};

QSettings rawStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("fenwold"), QStringLiteral("Vorn"));
}

// Every test starts from an empty settings store, whatever the tests before it in the same process
// wrote (the process's home is private to the test program, so nothing of the user's is touched).
class MyPreferencesStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QSettings raw = rawStore();
        raw.clear();
        raw.sync();
        ASSERT_TRUE(raw.allKeys().isEmpty());
    }
};

} // namespace

TEST_F(MyPreferencesStore, FirstStartWritesTheFirstInstallValuesWithOneNotificationEach)
{
    ChangeRecorder changes;
    MyPreferences prefs(QStringLiteral("3.1.4"));

    EXPECT_EQ(prefs.firstVersionInstalled(), QStringLiteral("3.1.4"));
    EXPECT_EQ(prefs.lastVersionInstalled(), QStringLiteral("3.1.4"));
    const QList<std::pair<QString, QVariant>> expected{
        {"editorThemeName", QStringLiteral("solarized-light")},
        {"editorFontInfo", menlo16},
        {"editorTextInsetsH", qint64(4)},
        {"editorTextInsetsV", qint64(60)},
        {"editorLineSpacing", qint64(4)},
        {"previewCSSName", QStringLiteral("vorn-default")},
        {"isSpaceInsteadTabs", true},
        {"isLivePreviewSync", true},
        {"isMakeLinksClickableInEditor", false},
        {"isTranslateNewlineToBRtags", true},
        {"isRenderTOC", true},
        {"isSmartypants", false},
        {"isShowLocalPictrueInEditor", true},
        {"documentListDateformat", QStringLiteral("yyyy/M/d H:m aa")},
        {"isEnableMath", true},
        {"typewriterScrollingState", qint64(0)},
        {"changeCurrentLineBGColor", true},
        {"isDarkThemes", false},
        {"editorDarkThemeName", QStringLiteral("Tomorrow")},
        {"typewriterScrollingActivatePercent", qint64(50)},
        {"editorContentMaxWidth", qint64(700)},
        {"isDisableEditorMathJaxPreview", false},
        {"isContinuousSpellCheckingEnabled", true},
        {"latexFontName", QStringLiteral("Latin-Modern")},
    };
    QStringList expectedKeys{QStringLiteral("firstVersionInstalled")};
    QSettings raw = rawStore();
    for (const auto &[key, value] : expected) {
        expectedKeys << key;
        ASSERT_TRUE(raw.contains(key)) << key.toStdString() << " is on disk";
        const auto type = MyPreferences::typeOfKey(key);
        ASSERT_TRUE(type);
        switch (*type) {
        case MyPreferences::ValueType::Bool:
            EXPECT_EQ(prefs.boolForKey(key), value.toBool()) << key.toStdString();
            break;
        case MyPreferences::ValueType::Int:
            EXPECT_EQ(prefs.integerForKey(key), value.toLongLong()) << key.toStdString();
            break;
        case MyPreferences::ValueType::Dict:
            EXPECT_EQ(prefs.dictionaryForKey(key), value.toMap()) << key.toStdString();
            break;
        default:
            EXPECT_EQ(prefs.stringForKey(key), value.toString()) << key.toStdString();
        }
    }
    expectedKeys << QStringLiteral("lastVersionInstalled");
    EXPECT_EQ(changes.keys(), expectedKeys) << "the repair finds nothing to do";
    EXPECT_EQ(prefs.allKeys().size(), expected.size() + 2);
    for (QObject *o : changes.objects()) {
        EXPECT_EQ(o, &prefs);
    }
    // Keys without a first-install value stay absent.
    EXPECT_FALSE(prefs.contains(QStringLiteral("isHideEditorToolbar")));
    EXPECT_FALSE(prefs.isHideEditorToolbar());
    EXPECT_EQ(prefs.backupPerMinutes(), 0);
    EXPECT_TRUE(prefs.bookmarkForMainLibrarySaveURL().isEmpty());
    EXPECT_FALSE(prefs.backupLastBackupDate().isValid());
}

TEST_F(MyPreferencesStore, LaterStartRepairsOnlyMissingSettingsAndKeepsTheUsersChoices)
{
    {
        MyPreferences first(QStringLiteral("1.0"));
        first.setIsSmartypants(true);
        first.setPreviewCSSName(QString()); // empty counts as present
        first.removeObjectForKey(QStringLiteral("editorThemeName"));
        first.removeObjectForKey(QStringLiteral("latexFontName"));
        first.setEditorFontNamesHistory({QStringLiteral("Fira Code")});
    }
    ChangeRecorder changes;
    MyPreferences later(QStringLiteral("2.0"));
    EXPECT_EQ(changes.keys(), (QStringList{"lastVersionInstalled", "editorThemeName", "latexFontName"}));
    EXPECT_EQ(later.firstVersionInstalled(), QStringLiteral("1.0"));
    EXPECT_EQ(later.lastVersionInstalled(), QStringLiteral("2.0"));
    EXPECT_EQ(later.editorThemeName(), QStringLiteral("solarized-light"));
    EXPECT_EQ(later.latexFontName(), QStringLiteral("Latin-Modern"));
    EXPECT_TRUE(later.isSmartypants());
    EXPECT_TRUE(later.contains(QStringLiteral("previewCSSName")));
    EXPECT_EQ(later.previewCSSName(), QString());
    EXPECT_EQ(later.editorFontNamesHistory(), QStringList{QStringLiteral("Fira Code")});
}

TEST_F(MyPreferencesStore, ContentWidthZeroOrMissingIsRepairedButANegativeWidthStays)
{
    struct Case {
        std::optional<qint64> stored;
        qint64 expected;
    };
    for (const Case &c : {Case{0, 700}, Case{std::nullopt, 700}, Case{-5, -5}, Case{320, 320}}) {
        {
            MyPreferences before(QStringLiteral("1.0"));
            if (c.stored) {
                before.setEditorContentMaxWidth(*c.stored);
            } else {
                before.removeObjectForKey(QStringLiteral("editorContentMaxWidth"));
            }
        }
        MyPreferences next(QStringLiteral("1.0"));
        EXPECT_EQ(next.editorContentMaxWidth(), c.expected) << (c.stored ? *c.stored : -1);
        EXPECT_EQ(rawStore().value(QStringLiteral("editorContentMaxWidth")).toLongLong(), c.expected);
    }
}

TEST_F(MyPreferencesStore, SharedInstanceIsCreatedOnceWhenTwoThreadsAsk)
{
    ChangeRecorder changes;
    std::atomic<int> ready{0};
    MyPreferences *seen[2] = {nullptr, nullptr};
    std::thread threads[2];
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::thread([&, i] {
            ++ready;
            while (ready < 2) {
            }
            seen[i] = MyPreferences::sharedInstance();
        });
    }
    for (auto &t : threads) {
        t.join();
    }
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(MyPreferences::sharedInstance(), seen[0]);
    EXPECT_EQ(changes.keys().count(QStringLiteral("firstVersionInstalled")), 1);
    EXPECT_EQ(changes.keys().count(QStringLiteral("lastVersionInstalled")), 1);
    EXPECT_EQ(seen[0]->thread(), QCoreApplication::instance()->thread());
}

TEST_F(MyPreferencesStore, WritingTheEditorFontStoresFamilyAndSizeUnderEditorFontInfo)
{
    MyPreferences prefs(QStringLiteral("1.0"));
    ChangeRecorder changes;
    QFont font(QStringLiteral("Some Family"));
    font.setPixelSize(13);
    prefs.setEditorFont(font);
    EXPECT_EQ(changes.keys(), QStringList{QStringLiteral("editorFontInfo")});
    const QVariantMap info = prefs.editorFontInfo();
    EXPECT_EQ(info.value(QStringLiteral("name")).toString(), QStringLiteral("Some Family"));
    EXPECT_EQ(info.value(QStringLiteral("size")).toDouble(), 13.0);

    // Writing the same value again still writes and notifies.
    prefs.setEditorFont(font);
    EXPECT_EQ(changes.keys().size(), 2);
}

TEST_F(MyPreferencesStore, TableHoldsEveryKeyOnceWithItsType)
{
    const auto &table = MyPreferences::settingsTable();
    EXPECT_EQ(table.size(), 71);
    QSet<QString> keys;
    for (const auto &info : table) {
        EXPECT_FALSE(keys.contains(info.key)) << info.key.toStdString();
        keys.insert(info.key);
    }
    EXPECT_EQ(MyPreferences::typeOfKey(QStringLiteral("isLauchExternalModeFirst")), MyPreferences::ValueType::Bool);
    EXPECT_EQ(MyPreferences::typeOfKey(QStringLiteral("dailyQuickNoteStoreCatUUID")), MyPreferences::ValueType::Int);
    EXPECT_EQ(MyPreferences::typeOfKey(QStringLiteral("backupLastBackupDate")), MyPreferences::ValueType::Date);
    EXPECT_EQ(MyPreferences::typeOfKey(QStringLiteral("editorFontNamesHistory")), MyPreferences::ValueType::List);
    EXPECT_FALSE(MyPreferences::typeOfKey(QStringLiteral("editorFont"))) << "derived, not stored";
}
