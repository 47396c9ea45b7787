/*
 * Checks the popup that edits an article's categories, HTML name, date, page flag and tags. The
 * fixture creates a library on disk with three nested categories and two articles, and the popup
 * is loaded for the first article. Edits are made through the popup's own controls or methods and
 * then read back from the database, since each edit is stored at once with no save step. Two signs
 * are watched along the way: commits() counts stored category and tag edits, and isDataChnaged()
 * tells whether an edit counts as a change.
 */
#include "library/KPLCatSettingViewController.h"
#include "library/KPLCustomOutlineView.h"

#include "tests/support/TestSupport.h"
#include "app/LibraryRegistry.h"
#include "tests/kit/AppDelegateHolder.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/KPLLibraryTypes.h"
#include "librarydb/LibrarySchema.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeView>

namespace {

constexpr qint64 kOurs = 20000000000001;
constexpr qint64 kOther = 20000000000002;
constexpr qint64 kSite = 2001, kSection = 2002, kTopic = 2003;

class SettingsPopup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib = VornTest::homePath() + QStringLiteral("/settings-lib");
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        // The database file has to exist before the registry is asked for a manager of this
        // library.
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        db = app.owners().libraries->libraryModeDBManagerByURL(QUrl::fromLocalFile(lib));
        ASSERT_TRUE(db);
        const struct {
            qint64 uuid, pid;
            KPLCatType type;
            const char *name;
        } cats[] = {{kSite, 0, KPLCatTypeSite, "Site"},
                    {kSection, kSite, KPLCatTypeSubCategory, "Section"},
                    {kTopic, kSection, KPLCatTypeSubCategory, "Topic"}};
        // Parents are inserted before their children: Site has parent 0 and is the root, Section
        // lies in Site and Topic in Section.
        for (const auto &c : cats) {
            KPLDBCat cat;
            cat.setUuid(c.uuid);
            cat.setPid(c.pid);
            cat.setCatType(c.type);
            cat.setName(QString::fromLatin1(c.name));
            ASSERT_TRUE(db->insertItemDBCat(cat));
        }
        // The second article holds the name "Taken", which the name test needs for its clash, and
        // it later supplies tags that the first one lacks.
        for (const auto &[uuid, name] : {std::pair{kOurs, "alpha"}, std::pair{kOther, "Taken"}}) {
            KPLDBArticle article;
            article.setUuid(uuid);
            article.setDateArt(1700000000);
            article.setState(1);
            article.setDocName(QString::fromLatin1(name));
            ASSERT_TRUE(db->insertItemDBArticle(article));
        }
        ASSERT_TRUE(db->updateDBArticleWithCatIIDS(kOurs, {kSection}));
        ASSERT_TRUE(db->updateDBArticleWithCatIIDS(kOther, {kTopic}));
    }
    void TearDown() override
    {
        // The fixture gives up its share of the manager before the folder with the database is
        // removed.
        db.reset();
        QDir(lib).removeRecursively();
    }
    // Calling it again on the same popup stands for closing and reopening it.
    void load(KPLCatSettingViewController &popup) { popup.setupDataWithLibURL(QUrl::fromLocalFile(lib), kOurs); }
    // Returns a copy of the row as it is now, so it has to be fetched again after each edit. An id
    // that isn't found gives a default row.
    static KPLCatSettingViewController::CatRow row(const KPLCatSettingViewController &popup, qint64 uuid)
    {
        for (const auto &r : popup.catRows()) {
            if (r.uuid == uuid) {
                return r;
            }
        }
        return {};
    }

    // Made while the fixture is constructed, because SetUp already needs its library registry.
    AppDelegateHolder app = AppDelegateHolder::made();
    QString lib;
    std::shared_ptr<KPLDBManager> db;
};

TEST_F(SettingsPopup, ACheckedCategoryIsStoredAtOnceAndReopensWithItsPathOpen)
{
    KPLCatSettingViewController popup;
    load(popup);
    EXPECT_TRUE(row(popup, kSection).checked);
    // Site itself is not stored for the article; it is open because the checked Section lies below
    // it.
    EXPECT_TRUE(row(popup, kSite).expanded);
    EXPECT_FALSE(row(popup, kTopic).checked);

    ASSERT_TRUE(popup.setCategoryChecked(kTopic, true));
    EXPECT_EQ(popup.commits(), 1);
    EXPECT_TRUE(popup.isDataChnaged());
    QList<qint64> stored = db->articleCatsIIDSByArticleUUID(kOurs);
    // The order in which the database returns the ids is not part of the check, so they are sorted
    // first.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (QList<qint64>{kSection, kTopic})) << "a sub-category leaves its parent alone";

    load(popup);
    // Loading again starts from an unchanged state, although the edit before it was stored.
    EXPECT_FALSE(popup.isDataChnaged());
    for (const qint64 id : {kSite, kSection, kTopic}) {
        EXPECT_TRUE(row(popup, id).expanded) << id;
    }
    EXPECT_TRUE(row(popup, kTopic).checked);

    // Unchecked, collapsed and opened again: still off.
    ASSERT_TRUE(popup.setCategoryChecked(kTopic, false));
    // Closing and opening the tree makes it show its rows again, which would bring the tick back
    // if it came from the values read at load time.
    popup.outlineView()->collapseAll();
    popup.outlineView()->expandAll();
    EXPECT_FALSE(row(popup, kTopic).checked);
    EXPECT_EQ(db->articleCatsIIDSByArticleUUID(kOurs), QList<qint64>{kSection});
}

// The category tree is the settings popover's outline: its disclosure of a row toggles that row.
TEST_F(SettingsPopup, TheCategoryTreesDisclosureTogglesItsRow)
{
    KPLCatSettingViewController popup;
    load(popup);
    auto *outline = dynamic_cast<KPLCustomOutlineView *>(popup.outlineView());
    ASSERT_NE(outline, nullptr);
    QModelIndex site;
    // Takes the first top-level row that has children, as a row without them has nothing to
    // disclose. With the fixture's data that is Site.
    for (int r = 0; r < outline->model()->rowCount() && !site.isValid(); ++r) {
        const QModelIndex each = outline->model()->index(r, 0);
        site = outline->model()->hasChildren(each) ? each : QModelIndex();
    }
    ASSERT_TRUE(site.isValid());
    // The starting state is remembered and not assumed, since the popup opens some rows by itself.
    const bool open = outline->isExpanded(site);
    outline->toggleExpenderItem(site);
    EXPECT_NE(outline->isExpanded(site), open);
    outline->toggleExpenderItem(site);
    EXPECT_EQ(outline->isExpanded(site), open);

    // The row's disclosure button, pressed where it is drawn, toggles the row; a press on the
    // row's title does not.
    popup.resize(420, 520);
    popup.show();
    // The disclosure rectangles below depend on the layout, so the popup is shown and its events
    // are handled before they are read.
    QCoreApplication::processEvents();
    ASSERT_NE(outline->disclosureButton(), nullptr);
    const QRect control = outline->disclosureRect(site);
    ASSERT_FALSE(control.isEmpty());
    // A child row may have a control only if it has children itself, as Section does with Topic.
    EXPECT_TRUE(outline->disclosureRect(outline->model()->index(0, 0, site)).isEmpty()
                || outline->model()->hasChildren(outline->model()->index(0, 0, site)));
    // Sends press and release straight to the viewport, in its own coordinates, so the row has
    // changed by the time the call returns.
    auto press = [&](QPoint at) {
        QMouseEvent down(QEvent::MouseButtonPress, at, outline->viewport()->mapToGlobal(at), Qt::LeftButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(outline->viewport(), &down);
        QMouseEvent up(QEvent::MouseButtonRelease, at, outline->viewport()->mapToGlobal(at), Qt::LeftButton,
                       Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(outline->viewport(), &up);
    };
    press(control.center());
    EXPECT_NE(outline->isExpanded(site), open);
    press(control.center());
    EXPECT_EQ(outline->isExpanded(site), open);
    // The centre of the row's rectangle lies on the title and away from the control.
    press(outline->visualRect(site).center());
    EXPECT_EQ(outline->isExpanded(site), open);
    // The control is drawn: the rows' picture holds more than the background where it sits.
    const QImage picture = outline->viewport()->grab(control).toImage();
    QSet<QRgb> colours;
    // A plain background would give a single colour, so a second one shows that something was
    // painted there.
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            colours.insert(picture.pixel(x, y));
        }
    }
    EXPECT_GT(colours.size(), 1);
}

TEST_F(SettingsPopup, HtmlNameIsStoredEvenWhenTakenAndOnlyItAndThePageFlagLeaveNoChange)
{
    KPLCatSettingViewController popup;
    load(popup);
    EXPECT_EQ(popup.tbFileName()->text(), QStringLiteral("alpha"));
    EXPECT_TRUE(popup.lbErrorMsg()->text().isEmpty());

    popup.tbFileName()->setText(QStringLiteral("TAKEN"));
    // "TAKEN" clashes with "Taken", so the comparison ignores case. The message only warns: the
    // name is stored all the same.
    EXPECT_EQ(popup.lbErrorMsg()->text(), QStringLiteral("This HTML file name is existed!"));
    EXPECT_EQ(db->itemDBArticleWithUUID(kOurs)->docName(), QStringLiteral("TAKEN"));
    // An empty name clashes with nothing, so the message has to go away.
    popup.tbFileName()->clear();
    EXPECT_TRUE(popup.lbErrorMsg()->text().isEmpty());
    popup.checkboxIsPage()->setChecked(true);
    EXPECT_EQ(db->itemDBArticleWithUUID(kOurs)->type(), 1);
    // The name and the page flag are in the database by now, yet neither marks the popup as
    // changed.
    EXPECT_FALSE(popup.isDataChnaged());

    // A date change is stored and marks the change; a later name edit keeps the picker's date.
    const QDateTime date = QDateTime::fromSecsSinceEpoch(1750000000);
    popup.dateArtDatePicker()->setDateTime(date);
    EXPECT_TRUE(popup.isDataChnaged());
    EXPECT_EQ(db->itemDBArticleWithUUID(kOurs)->dateArt(), 1750000000);
    popup.tbFileName()->setText(QStringLiteral("beta"));
    // Read as a whole record, to show that storing the name has not put back an older date or
    // cleared the page flag.
    const KPLDBArticle stored = *db->itemDBArticleWithUUID(kOurs);
    EXPECT_EQ(stored.dateArt(), 1750000000);
    EXPECT_EQ(stored.docName(), QStringLiteral("beta"));
    EXPECT_EQ(stored.type(), 1);
}

TEST_F(SettingsPopup, TagButtonsMoveTheirTagLastAndTheAreaGrowsWithTheRows)
{
    KPLCatSettingViewController popup;
    load(popup);
    EXPECT_TRUE(popup.tagButtons().isEmpty());
    // With no tags in the library the area keeps its minimum height of 80.
    EXPECT_EQ(popup.tagsView()->height(), 80);

    QStringList many;
    for (int i = 0; i < 30; ++i) {
        many << QStringLiteral("tag-number-%1").arg(i);
    }
    // The buttons offer the tags of the whole library: thirty come from the other article, and the
    // two given to this one are among them, so none is added twice.
    ASSERT_TRUE(db->updateDBArticleWithTagNames(kOther, many));
    ASSERT_TRUE(db->updateDBArticleWithTagNames(kOurs, {QStringLiteral("tag-number-1"), QStringLiteral("tag-number-2")}));
    load(popup);
    ASSERT_EQ(popup.tagButtons().size(), 30);
    int bottom = 0;
    for (const QPushButton *button : popup.tagButtons()) {
        EXPECT_LE(button->geometry().right(), KPLCatSettingViewController::kTagsViewWidth) << button->text().toStdString();
        // QRect::bottom() is the last row inside the rectangle, so one is added to get the height:
        // a button at 0 that is 24 high has its bottom at 23.
        bottom = qMax(bottom, button->geometry().bottom() + 1);
    }
    // Makes sure that the buttons need more than the minimum, otherwise the next check would say
    // nothing about growth.
    EXPECT_GT(bottom, 80);
    EXPECT_EQ(popup.tagsView()->height(), bottom);

    EXPECT_TRUE(popup.clickTagButton(QStringLiteral("tag-number-1")));
    // The clicked tag was first and is now last. The stored set stays the same, yet the click
    // counts as a commit and as a change.
    EXPECT_EQ(popup.tbTags()->text(), QStringLiteral("tag-number-2, tag-number-1"));
    QStringList stored = db->articleTagsNamesByArticleUUID(kOurs);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"tag-number-1", "tag-number-2"}));
    EXPECT_EQ(popup.commits(), 1);
    EXPECT_TRUE(popup.isDataChnaged());
}

// The popup opens with the keys in its tags field; each tag typed and ended with Return is added,
// and typing goes on with a new one.
TEST_F(SettingsPopup, OpensReadyForTypingAndReturnAddsEachTag)
{
    KPLCatSettingViewController popup;
    load(popup);
    popup.showRelativeToRect(QRect(0, 0, 10, 10), nullptr, {});
    ASSERT_TRUE(popup.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), popup.tbTags());
    // The focus widget is asked for again before each input, so if Return moved the focus away,
    // the next tag would go astray and the checks below would fail.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("reference"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("node"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QStringList stored = db->articleTagsNamesByArticleUUID(kOurs);
    stored.sort();
    EXPECT_EQ(stored, (QStringList{"node", "reference"}));
    // Return leaves a comma and a space behind the tag, ready for the next one. The empty piece
    // after the last comma is not stored as a tag.
    EXPECT_EQ(popup.tbTags()->text(), QStringLiteral("reference, node, "));
    EXPECT_TRUE(popup.isDataChnaged());
    popup.hide();
}

TEST(SettingsPopupTags, TypedTagsAreTrimmedWithoutEmptyOrRepeatedNames)
{
    const struct {
        const char *text;
        QStringList names;
    } cases[] = {
        {"", {}},
        {" a , b,,a ,  ", {"a", "b"}},
        {"Mixed, mixed", {"Mixed", "mixed"}},
        {"one", {"one"}},
    };
    // " a , b,,a ,  " splits into a, b, an empty name, a and a blank one, which leaves a and b in
    // order of first appearance. Names that differ only in case are kept as two tags.
    for (const auto &c : cases) {
        EXPECT_EQ(KPLCatSettingViewController::tagNamesFromText(QString::fromLatin1(c.text)), c.names) << c.text;
    }
}

} // namespace
