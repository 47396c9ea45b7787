#include "app/KPLPreferenceBinding.h"
#include "app/KPLPreferencePopUpButton.h"
#include "platform/NotificationCenter.h"
#include "platform/Settings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSpinBox>
#include <QUuid>

#include <memory>

namespace {

// A store of its own per test, so nothing leaks between cases.
std::unique_ptr<Settings> freshSettings()
{
    return std::make_unique<Settings>(QStringLiteral("fenwold-test"),
                                      QStringLiteral("binding-") + QUuid::createUuid().toString(QUuid::Id128));
}

// Records the keys written to `settings`, in order.
struct PostedKeys : QObject {
    QStringList keys;
    explicit PostedKeys(Settings *settings)
    {
        NotificationCenter::defaultCenter().addObserver(this, MyPreferencesDidChangeNotification, settings,
                                                        [this](const Notification &note) {
                                                            keys << note.userInfo.value(MyPreferencesChangedPropertyKey).toString();
                                                        });
    }
};

} // namespace

TEST(PreferenceBinding, CheckBoxShowsWritesAndFollowsItsKeyOnly)
{
    auto settings = freshSettings();
    auto other = freshSettings();
    settings->setBool(QStringLiteral("isEnableMath"), true);
    QCheckBox box;
    KPLPreferenceBinding::bindCheckBox(&box, QStringLiteral("isEnableMath"), settings.get());
    EXPECT_TRUE(box.isChecked());

    PostedKeys posted(settings.get());
    box.click();
    EXPECT_FALSE(settings->boolForKey(QStringLiteral("isEnableMath")));
    EXPECT_EQ(posted.keys, QStringList{QStringLiteral("isEnableMath")});

    // A write elsewhere (a menu toggle, a reset) shows at once; other keys and stores do not.
    settings->setBool(QStringLiteral("isEnableMath"), true);
    EXPECT_TRUE(box.isChecked());
    settings->setBool(QStringLiteral("isRenderTOC"), false);
    other->setBool(QStringLiteral("isEnableMath"), false);
    EXPECT_TRUE(box.isChecked());
    // Showing never writes back.
    EXPECT_EQ(posted.keys, (QStringList{QStringLiteral("isEnableMath"), QStringLiteral("isEnableMath"),
                                        QStringLiteral("isRenderTOC")}));
}

TEST(PreferenceBinding, SpinBoxShowsStoredValuesClampedWithoutRewritingThem)
{
    auto settings = freshSettings();
    const QString key = QStringLiteral("editorLineSpacing");
    struct Case {
        qint64 stored;
        int shown;
    };
    const Case cases[] = {{12, 12}, {1000, 40}, {-5, 0}, {0, 0}, {40, 40}};
    QSpinBox box;
    KPLPreferenceBinding::bindSpinBox(&box, key, 0, 40, settings.get());
    PostedKeys posted(settings.get());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        settings->setInteger(key, c.stored);
        EXPECT_EQ(box.value(), c.shown);
        EXPECT_EQ(settings->integerForKey(key), c.stored);
    }
    EXPECT_EQ(posted.keys.size(), 5); // the test's own writes only

    // A box bound to an out-of-range value starts clamped too; the user's change is stored.
    settings->setInteger(key, 999);
    QSpinBox late;
    KPLPreferenceBinding::bindSpinBox(&late, key, 0, 40, settings.get());
    EXPECT_EQ(late.value(), 40);
    EXPECT_EQ(settings->integerForKey(key), 999);
    late.setValue(7);
    EXPECT_EQ(settings->integerForKey(key), 7);
    EXPECT_EQ(box.value(), 7);
}

TEST(PreferenceBinding, PopUpSelectsByTitleTagOrIndexAndOnlyTheUsersChoiceWrites)
{
    auto settings = freshSettings();
    struct Case {
        KPLPreferenceBinding::PopUpMatch match;
        QVariant stored;    // before binding
        int selected;       // index shown
        int picked;         // index the user picks
        QVariant written;   // stored afterwards
    };
    // Items: Alpha (tag 15), separator, Beta (tag 1001), Gamma (tag 7, disabled).
    const Case cases[] = {
        {KPLPreferenceBinding::PopUpMatch::Title, QStringLiteral("Beta"), 2, 0, QStringLiteral("Alpha")},
        {KPLPreferenceBinding::PopUpMatch::Title, QStringLiteral("Gone"), -1, 2, QStringLiteral("Beta")},
        {KPLPreferenceBinding::PopUpMatch::Tag, 15, 0, 2, 1001},
        {KPLPreferenceBinding::PopUpMatch::Tag, 0, -1, 0, 15},
        {KPLPreferenceBinding::PopUpMatch::Index, 2, 2, 0, 0},
        {KPLPreferenceBinding::PopUpMatch::Index, 1, -1, 2, 2}, // the separator is never selected
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(n);
        const QString key = QStringLiteral("key%1").arg(n++);
        settings->setObject(key, c.stored);
        KPLPreferencePopUpButton popUp;
        popUp.addItemWithTitle(QStringLiteral("Alpha"), 15);
        popUp.addSeparator();
        popUp.addItemWithTitle(QStringLiteral("Beta"), 1001);
        popUp.addItemWithTitle(QStringLiteral("Gamma"), 7, false);
        KPLPreferenceBinding::bindPopUp(&popUp, key, c.match, settings.get());
        EXPECT_EQ(popUp.currentIndex(), c.selected);
        EXPECT_EQ(settings->objectForKey(key).toString(), c.stored.toString()); // shown, not written

        EXPECT_FALSE(popUp.pickItemAtIndex(3)); // disabled
        EXPECT_FALSE(popUp.pickItemAtIndex(1)); // separator
        EXPECT_EQ(settings->objectForKey(key).toString(), c.stored.toString());
        ASSERT_TRUE(popUp.pickItemAtIndex(c.picked));
        EXPECT_EQ(settings->objectForKey(key).toString(), c.written.toString());
        EXPECT_EQ(popUp.currentIndex(), c.picked);
    }
}

TEST(PreferenceBinding, OwnAccessorsReadAndWriteAndFollowedKeysRefresh)
{
    auto settings = freshSettings();
    KPLPreferencePopUpButton popUp;
    for (int size = 12; size <= 20; ++size) {
        popUp.addItemWithTitle(QString::number(size));
    }
    int size = 18; // a value computed from settings
    QStringList writes;
    KPLPreferenceBinding *binding = KPLPreferenceBinding::bindPopUp(
        &popUp, QStringLiteral("font"), KPLPreferenceBinding::PopUpMatch::Title, settings.get(),
        {[&] { return QString::number(size); }, [&](const QVariant &value) { writes << value.toString(); }});
    binding->followKey(QStringLiteral("reset"));
    EXPECT_EQ(popUp.titleOfSelectedItem(), QStringLiteral("18"));

    ASSERT_TRUE(popUp.pickItemWithTitle(QStringLiteral("14")));
    EXPECT_EQ(writes, QStringList{QStringLiteral("14")});
    // The writer changed nothing: the pop-up shows the value again.
    EXPECT_EQ(popUp.titleOfSelectedItem(), QStringLiteral("18"));

    size = 13;
    settings->setBool(QStringLiteral("unrelated"), true);
    EXPECT_EQ(popUp.titleOfSelectedItem(), QStringLiteral("18"));
    settings->setBool(QStringLiteral("font"), true);
    EXPECT_EQ(popUp.titleOfSelectedItem(), QStringLiteral("13"));
    size = 16;
    settings->setBool(QStringLiteral("reset"), true);
    EXPECT_EQ(popUp.titleOfSelectedItem(), QStringLiteral("16"));
    EXPECT_EQ(KPLPreferenceBinding::bindingOf(&popUp), binding);
    EXPECT_EQ(writes.size(), 1);
}

TEST(PreferencePopUpButton, TitlesAreUniqueAndMoveToTheEndSeparatorsStay)
{
    KPLPreferencePopUpButton popUp;
    popUp.addItemWithTitle(QStringLiteral("a"), 1);
    popUp.addItemWithTitle(QStringLiteral("vorn-default"), 2);
    popUp.addSeparator();
    popUp.addSeparator();
    popUp.addItemWithTitle(QStringLiteral("b"), 3);
    popUp.addItemWithTitle(QStringLiteral("vorn-default"), 4, false);
    EXPECT_EQ(popUp.itemTitles(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("vorn-default")}));
    EXPECT_EQ(popUp.count(), 5);
    EXPECT_TRUE(popUp.isSeparatorItem(1));
    EXPECT_TRUE(popUp.isSeparatorItem(2));
    EXPECT_EQ(popUp.tagOfItem(4), 4);
    EXPECT_FALSE(popUp.isItemEnabled(4));

    // Selecting from code may show a disabled item (a stored font not installed); picking may not.
    EXPECT_TRUE(popUp.selectItemWithTag(4));
    EXPECT_EQ(popUp.titleOfSelectedItem(), QStringLiteral("vorn-default"));
    EXPECT_FALSE(popUp.pickItemWithTitle(QStringLiteral("vorn-default")));
    EXPECT_FALSE(popUp.selectItemWithTitle(QStringLiteral("missing")));
    EXPECT_EQ(popUp.currentIndex(), -1);
    EXPECT_EQ(popUp.selectedTag(), 0);
    int activations = 0;
    QObject::connect(&popUp, &QComboBox::activated, [&](int) { ++activations; });
    EXPECT_TRUE(popUp.pickItemWithTag(3));
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(popUp.titleOfSelectedItem(), QStringLiteral("b"));
}
