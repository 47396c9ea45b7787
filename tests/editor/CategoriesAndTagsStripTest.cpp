// The categories-and-tags strip of library documents: what it draws and where, its colours, and
// the pane that places it and opens the document's settings popover from it.
#include "editor/KPLCatSettingViewControllerInterface.h"
#include "editor/KPLCategoriesAndTagsInfoView.h"
#include "editor/KPLEditorTextGeometry.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLDocument.h"
#include "launch/VornComposition.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

using Strip = KPLCategoriesAndTagsInfoView;

// Keeps the drawing order, so one list comparison checks both which items are drawn and where each
// stands in the row.
QStringList kinds(const Strip::Drawing &drawing)
{
    QStringList out;
    for (const Strip::Item &item : drawing.items) {
        out << item.kind;
    }
    return out;
}

// Returns the first match, or null when the strip left that item out. The pointer goes into the
// drawing passed in, so that drawing must be a named variable that outlives it.
const Strip::Item *itemOf(const Strip::Drawing &drawing, const QString &kind)
{
    for (const Strip::Item &item : drawing.items) {
        if (item.kind == kind) {
            return &item;
        }
    }
    return nullptr;
}

TEST(CategoriesAndTagsStrip, DrawsPlaceholdersAndLeavesOutWhatDoesNotFit)
{
    // The same moment is the base for the last edit and for each drawing, so the strip's age is
    // exactly 60 seconds in this test however slowly it runs.
    const QDateTime now = QDateTime::currentDateTime();
    Strip strip(QRect(0, 0, 600, 40));
    strip.setLastModif(now.addSecs(-60));
    strip.setContentWidth(600);

    Strip::Drawing empty = strip.drawing(now);
    ASSERT_TRUE(empty.hasBox);
    EXPECT_EQ(empty.box, QRectF(5, 10, 590, 30)); // 30 high on the strip's lower edge
    EXPECT_EQ(kinds(empty), (QStringList{QStringLiteral("icon-cats"), QStringLiteral("cats"), QStringLiteral("icon-tags"),
                                         QStringLiteral("tags"), QStringLiteral("date")}));
    EXPECT_EQ(itemOf(empty, QStringLiteral("cats"))->text, QStringLiteral("Set Cats..."));
    EXPECT_EQ(itemOf(empty, QStringLiteral("tags"))->text, QStringLiteral("New tag..."));
    EXPECT_EQ(itemOf(empty, QStringLiteral("icon-cats"))->rect, QRectF(15, 16, 16, 16)); // 8 above the bottom
    // Left to right, the date flush right at the column's end.
    const QRectF date = itemOf(empty, QStringLiteral("date"))->rect;
    // The box runs from 5 to 595 and the date ends 10 inside it, at 585.
    EXPECT_DOUBLE_EQ(date.right(), 585);
    EXPECT_GT(date.left(), itemOf(empty, QStringLiteral("tags"))->rect.right());

    // A category list too long for the box is left out; the tags still come after its icon.
    strip.setCategories({QString(300, QLatin1Char('c'))});
    strip.setTags({QStringLiteral("x"), QStringLiteral("y")});
    const Strip::Drawing longCats = strip.drawing(now);
    EXPECT_EQ(kinds(longCats), (QStringList{QStringLiteral("icon-cats"), QStringLiteral("icon-tags"), QStringLiteral("tags"),
                                            QStringLiteral("date")}));
    EXPECT_EQ(itemOf(longCats, QStringLiteral("tags"))->text, QStringLiteral("x, y"));
    // 41 in all: the first icon starts at 15, is 16 wide and is followed by a gap of 10. No room
    // is kept for the category text that was left out.
    EXPECT_DOUBLE_EQ(itemOf(longCats, QStringLiteral("icon-tags"))->rect.x(), 15 + 16 + 10);

    // The date is left out when it would touch the last item.
    strip.setCategories({QString(40, QLatin1Char('c'))});
    // With 40 and 35 letters both texts still fit in the 600 wide column, but too little is left
    // for the date. Text widths depend on the font, so these lengths may need tuning if it
    // changes.
    strip.setTags({QString(35, QLatin1Char('t'))});
    const Strip::Drawing crowded = strip.drawing(now);
    // The tags have to be there, or the missing date would not show that a full row is what drops
    // it.
    EXPECT_TRUE(itemOf(crowded, QStringLiteral("tags")));
    EXPECT_FALSE(itemOf(crowded, QStringLiteral("date")));

    // Too narrow a column: nothing at all.
    strip.setContentWidth(4);
    // The box is 10 narrower than the column, so a column of 4 would give it a width of -6.
    const Strip::Drawing none = strip.drawing(now);
    EXPECT_FALSE(none.hasBox);
    EXPECT_TRUE(none.items.isEmpty());
}

TEST(CategoriesAndTagsStrip, BoxColoursShiftAwayFromTheLineColour)
{
    // Builds a new strip for each call, so no hover state carries over from one colour to the
    // next. It returns the fill and on the way checks that the border is that fill shifted by
    // 0.06.
    const auto fill = [](const char *line, bool hover) {
        Strip strip(QRect(0, 0, 300, 40));
        strip.setContentWidth(300);
        strip.setLineColorLight(QColor::fromString(QLatin1String(line)));
        strip.setIsMouseEnter(hover);
        const Strip::Drawing d = strip.drawing(QDateTime::currentDateTime());
        EXPECT_EQ(d.border, Strip::currentLineBackgroundColorByColor(d.fill, 0.06)) << line;
        return d.fill;
    };
    // A dark line colour gets a lighter box, a light one a darker box; hovering shifts further.
    const QColor dark(0x20, 0x20, 0x20);
    const QColor light(0xf0, 0xf0, 0xf0);
    // The comparisons are strict: a shift that rounds away to nothing fails as much as one in the
    // wrong direction.
    EXPECT_GT(fill("#202020", false).lightness(), dark.lightness());
    EXPECT_GT(fill("#202020", true).lightness(), fill("#202020", false).lightness());
    EXPECT_LT(fill("#f0f0f0", false).lightness(), light.lightness());
    EXPECT_LT(fill("#f0f0f0", true).lightness(), fill("#f0f0f0", false).lightness());
    // A zero component counts as 0.09: black gets 0.12.
    EXPECT_EQ(fill("#000000", false).name(), QStringLiteral("#1f1f1f"));
}

TEST(CategoriesAndTagsStrip, RecentEditsShowTheTimeOnlyOlderOnesTheDateToo)
{
    // Late in the evening on purpose: 11 hours earlier is 12:30 and 13 hours earlier is 10:30,
    // both on the same day. So it is the age of the edit that decides, not a change of date, and
    // the limit lies between the two ages.
    const QDateTime now(QDate(2026, 6, 15), QTime(23, 30));
    Strip strip(QRect(0, 0, 300, 40));
    strip.setLastModif(now.addSecs(-11 * 3600));
    const QString recent = strip.dateText(now);
    strip.setLastModif(now.addSecs(-13 * 3600));
    const QString older = strip.dateText(now);
    EXPECT_TRUE(recent.startsWith(QStringLiteral("Last edit: ")));
    EXPECT_FALSE(recent.contains(QStringLiteral("2026")));
    EXPECT_TRUE(older.contains(QStringLiteral("2026")));
    EXPECT_GT(older.size(), recent.size());
}

TEST(CategoriesAndTagsStrip, AClickIsReportedWithTheStrip)
{
    Strip strip(QRect(0, 0, 300, 40));
    QObject observer;
    QList<QObject *> senders;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLCategoriesAndTagsInfoViewDidClickNotification,
                                                    [&](const Notification &n) { senders << n.object; });
    // The press alone has to be enough, since no release is sent. sendEvent returns after the
    // strip has handled it, so the list can be checked at once, and comparing whole lists also
    // catches a second report.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), QPointF(10, 20), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&strip, &press);
    EXPECT_EQ(senders, QList<QObject *>{&strip});
}

// ---- In the editor pane ----

struct StandInCatSetting : KPLCatSettingViewControllerInterface {
    struct Record {
        QStringList opened;
        // Copied into `changed` when a document is set up, so it has to be set before the popover
        // opens.
        bool changes = false;
    };
    // Must be set before setupDataWithLibURL, which uses it unchecked.
    Record *record = nullptr;
    bool changed = false;
    std::unique_ptr<QWidget> widget;
    QWidget *view() override
    {
        if (!widget) {
            widget = std::make_unique<QWidget>();
            widget->resize(100, 60);
            field = new QLineEdit(widget.get());
            // Focus given to the widget goes on to the field, so the pane can focus the content
            // without knowing what is inside it.
            widget->setFocusProxy(field);
        }
        return widget.get();
    }
    // Null until view() has been called; the widget owns it.
    QLineEdit *field = nullptr;
    void setupDataWithLibURL(const QUrl &libURL, qint64 docUUID) override
    {
        record->opened << QStringLiteral("%1 %2").arg(libURL.toLocalFile()).arg(docUUID);
        changed = record->changes;
    }
    bool isDataChnaged() const override { return changed; }
    // The pane shows the content in its own popover.
    void showRelativeToRect(const QRect &, QWidget *, std::function<void()>) override {}
};

// Answers for the pane's window with nothing but the document; the other calls do nothing or
// return a fixed value.
struct StandInController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    // Turns null by itself when the fixture deletes the document, so no dead pointer is handed out
    // between two panes.
    QPointer<KPLDocument> doc;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
};

// Runs the event loop until `done` holds and gives up with false after 30 seconds. The condition
// is tested before the first wait, so one that already holds returns at once.
bool waitUntil(const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class PaneStrip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MyPreferences *prefs = MyPreferences::sharedInstance();
        // The preferences object is shared by the whole process, so the old values are kept here
        // and put back in TearDown; otherwise later tests would run with this fixture's settings.
        saved = {prefs->editorTextInsetsV(), prefs->isHideTabbarToolbarOnEditorOnly()};
        prefs->setEditorTextInsetsV(20);
        app.make();
        VornComposition::Overrides overrides;
        overrides.catSetting = [this] {
            auto *content = new StandInCatSetting;
            content->record = &record;
            // Only remembers the latest content made, so that a test can look at its field.
            catSetting = content;
            return content;
        };
        VornComposition::composePanes(app.get(), overrides);
        NotificationCenter::defaultCenter().addObserver(&observer, kKPLCatSettingViewControllerCatDidChangedNotification,
                                                        [this](const Notification &n) {
                                                            posts << n.userInfo.value(QStringLiteral("docUUID")).toLongLong();
                                                        });
    }
    void TearDown() override
    {
        // The window takes its pane with it, and the pane uses the document, so the window has to
        // go first.
        window.reset();
        doc.reset();
        MyPreferences *prefs = MyPreferences::sharedInstance();
        prefs->setEditorTextInsetsV(saved.first);
        prefs->setIsHideTabbarToolbarOnEditorOnly(saved.second);
    }

    // Can be called repeatedly in one test; each call replaces the window, the pane and the
    // document. Without `library` the same file is opened as a plain document, with no library URL
    // or UUID.
    void openPane(bool library, qint64 paneState = 3)
    {
        // Goes before `doc` is replaced below, because the old pane still refers to the old
        // document.
        window.reset();
        const QString lib = VornTest::homePath() + QStringLiteral("/strip-lib");
        const QString path = lib + QStringLiteral("/docs/%1.md").arg(kId);
        // 200 lines are taller than the 400 pixel window, which gives the scrolling test something
        // to scroll.
        ASSERT_TRUE(VornTest::writeFile(path, QByteArray("Line\n").repeated(200)));
        doc = std::make_unique<KPLDocument>();
        ASSERT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), nullptr));
        if (library) {
            doc->setLibraryURL(QUrl::fromLocalFile(lib));
            doc->setLibraryDocumentUUID(kId);
        }
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        pane = new KPLEditorViewController(window.get());
        pane->setWinCtlPaneState(paneState);
        box->addWidget(pane);
        controller.doc = doc.get();
        // The controller has its document and the window its controller before the pane gets the
        // document, so a lookup during setDoc finds both.
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        pane->setDoc(doc.get());
        window->resize(600, 400);
        window->show();
        // Being ready is not enough: the text also has to be fully opaque before a test looks at
        // the pane.
        ASSERT_TRUE(waitUntil([this] { return pane->isDocumentReadyToEditing() && pane->editorViewAlpha() == 1; }));
    }

    // Too large for 32 bits, so an identifier cut short on its way to the notification would show
    // up as a different number.
    static constexpr qint64 kId = 17100000000000;
    QPair<qint64, bool> saved;
    AppDelegateHolder app;
    std::unique_ptr<KPLDocument> doc;
    std::unique_ptr<QWidget> window;
    // Owned by `window` and valid only as long as that is.
    KPLEditorViewController *pane = nullptr;
    StandInController controller;
    StandInCatSetting::Record record;
    StandInCatSetting *catSetting = nullptr;
    QObject observer;
    QList<qint64> posts;
};

TEST_F(PaneStrip, LibraryDocumentsGetAStripOnTopOfTheirTextThatScrollsWithIt)
{
    openPane(false);
    EXPECT_EQ(pane->libraryCategoriesAndTagsInfoView(), nullptr);

    openPane(true);
    Strip *strip = pane->libraryCategoriesAndTagsInfoView();
    ASSERT_TRUE(strip);
    KPLMDTextView *view = pane->textView();
    EXPECT_EQ(strip->geometry(), QRect(0, 0, view->viewport()->width(), 40));
    EXPECT_TRUE(strip->isVisible());
    EXPECT_EQ(strip->contentWidth(), pane->textGeometry()->contentWidth());
    // A square of 20 centred across the strip, in its lower half: in a viewport 600 wide it would
    // start at 290.
    EXPECT_EQ(pane->libraryCategoriesAndTagsPopoverAnchor(), QRectF(view->viewport()->width() * 0.5 - 10, 20, 20, 20));
    EXPECT_EQ(strip->tags(), QStringList());

    view->verticalScrollBar()->setValue(100);
    QApplication::processEvents();
    // Compared with the bar's own value, not with 100, because the bar limits what it is set to.
    EXPECT_EQ(strip->y(), -view->verticalScrollBar()->value());

    window->resize(500, 400);
    QApplication::processEvents();
    EXPECT_EQ(strip->width(), view->viewport()->width());
}

TEST_F(PaneStrip, StartsHiddenOnlyInAnEditorOnlyWindowThatHidesItsBars)
{
    MyPreferences::sharedInstance()->setIsHideTabbarToolbarOnEditorOnly(true);
    for (const qint64 state : {1, 2, 3}) {
        SCOPED_TRACE(state);
        openPane(true, state);
        Strip *strip = pane->libraryCategoriesAndTagsInfoView();
        ASSERT_TRUE(strip);
        // Only state 1 starts hidden. The call after it then asks for the opposite in each state,
        // which shows that the strip can be switched both ways whatever it started as.
        EXPECT_EQ(strip->isHidden(), state == 1);
        pane->makeLibraryCatsTabsSettingHidden(state != 1);
        EXPECT_EQ(strip->isHidden(), state != 1);
    }
    MyPreferences::sharedInstance()->setIsHideTabbarToolbarOnEditorOnly(false);
    openPane(true, 1);
    EXPECT_FALSE(pane->libraryCategoriesAndTagsInfoView()->isHidden());
}

TEST_F(PaneStrip, AClickOpensTheSettingsPopoverAndAChangeIsPostedOnceOnClose)
{
    openPane(true);
    Strip *strip = pane->libraryCategoriesAndTagsInfoView();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 30), strip->mapToGlobal(QPointF(20, 30)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &press);
    ASSERT_TRUE(pane->isCatAndTagEditPopoverShown());
    // The field the content is there to be typed in has the keys.
    ASSERT_TRUE(catSetting);
    EXPECT_EQ(QApplication::focusWidget(), catSetting->field);
    const QString lib = VornTest::homePath() + QStringLiteral("/strip-lib");
    EXPECT_EQ(record.opened, QStringList{QStringLiteral("%1 %2").arg(lib).arg(kId)});

    // Closed without a change: nothing posted.
    pane->showLibraryCategoriesAndTagsInfoView();
    ASSERT_TRUE(waitUntil([this] { return !pane->isCatAndTagEditPopoverShown(); }));
    // One more round of events, so that a late post would arrive before the list is judged empty.
    QApplication::processEvents();
    EXPECT_TRUE(posts.isEmpty());

    record.changes = true;
    pane->showLibraryCategoriesAndTagsInfoView();
    ASSERT_TRUE(pane->isCatAndTagEditPopoverShown());
    // Hides the popover itself this time, so the change must also be posted when the pane was not
    // the one asked to close it.
    pane->showCatAndTagEditPopover()->hide();
    ASSERT_TRUE(waitUntil([this] { return !posts.isEmpty(); }));
    // Gives a second post the chance to arrive; the list must hold exactly one.
    QApplication::processEvents();
    EXPECT_EQ(posts, QList<qint64>{kId});
}

} // namespace
