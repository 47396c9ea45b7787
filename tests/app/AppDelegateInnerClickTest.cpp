/*
 * Checks how the delegate answers a clicked link: which links it handles itself, where each one
 * opens, and which it leaves to the caller by returning false. The fixture builds a real library
 * on disk with one article and three files, makes it the main library, and replaces the reveal
 * backend with one that records paths. The tests pass a URL together with a window double of a
 * chosen kind, then read the recorders: URLs opened by the controller, tabs asked of the window,
 * paths revealed. One link can give different results in different windows, so the window counts
 * as input too.
 */
#include "app/SharedServices.h"
#include "app/AppDelegate.h"
#include "tests/app/AppDelegateTestSupport.h"

#include "app/KPLLibraryWindowControllerInterface.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/Bookmark.h"
#include "platform/UrlOpener.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// A window controller of a chosen kind that records the tabs it is asked for.
struct KindWindowController : KPLBaseWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    bool external = false;
    QStringList tabs;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    bool isExternalWindow() const override { return external; }
    void addNewOrReplaceTabByUUID(qint64 uuid, const QString &path, bool isReplace, bool isDisplay) override
    {
        // The two flags come out as 1 or 0, and an empty path leaves two spaces in a row, as in
        // "1234567  0 1".
        tabs << QStringLiteral("%1 %2 %3 %4").arg(uuid).arg(path).arg(isReplace).arg(isDisplay);
    }
};

// Adds the library interface beside the window one, so a dynamic cast from the base interface to
// the library interface succeeds here and fails for a plain KindWindowController.
struct LibraryWindowController : KindWindowController, KPLLibraryWindowControllerInterface {
    QUrl library;
    QUrl libraryURL() const override { return library; }
    void setLibraryURL(const QUrl &url) override { library = url; }
};

class AppDelegateInnerClick : public ::testing::Test
{
protected:
    void SetUp() override
    {
        lib = VornTest::homePath() + QStringLiteral("/lib");
        ASSERT_TRUE(QDir().mkpath(lib + QStringLiteral("/docs")));
        // The database must exist before the delegate is asked for a manager, since a folder
        // without mainlib.db has none.
        ASSERT_TRUE(LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db")));
        MyPreferences::sharedInstance()->setBookmarkForMainLibrarySaveURL(Bookmark::dataForPath(lib));
        app.sharedServices()->setDocumentController(&controller);
        app.clearAndSetupLibrarySecurityScoped();
        KPLDBArticle art;
        art.setUuid(kArticle);
        ASSERT_TRUE(app.libraryModeMainDBManager()->insertItemDBArticle(art));
        ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/note.md"), "# note"));
        ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/picture.png"), "png"));
        ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/report.pdf"), "%PDF-1.4"));
        // Names the same folder as the main library, so an article link clicked in this window
        // refers to the database filled above.
        libraryWindow.library = QUrl::fromLocalFile(lib);
        externalWindow.external = true;

        UrlOpener::Backend b;
        b.reveal = [this](const QString &path) {
            revealed << path;
            return true;
        };
        UrlOpener::setBackend(b);
    }
    // The backend is shared by the whole process and its lambda holds a pointer to this fixture,
    // so leaving it set would let a later test call into a destroyed object.
    void TearDown() override { UrlOpener::resetBackend(); }

    QUrl file(const char *name) { return QUrl::fromLocalFile(lib + QStringLiteral("/docs/") + QString::fromLatin1(name)); }

    // Large enough to pass the id range check that 9999 fails in the link test; the next number
    // has no row, which gives that test its missing article.
    static constexpr qint64 kArticle = 1234567;
    QString lib;
    AppDelegate app;
    FakeDocumentController controller;
    LibraryWindowController libraryWindow;
    KindWindowController externalWindow;
    KindWindowController otherWindow;
    QStringList revealed;
};

// Either missing input is enough for a refusal: an empty URL with a good window, or an existing
// document without a window.
TEST_F(AppDelegateInnerClick, NothingWithoutALinkOrAWindow)
{
    EXPECT_FALSE(app.openInnerClickURL(QUrl(), &libraryWindow));
    EXPECT_FALSE(app.openInnerClickURL(file("note.md"), nullptr));
    EXPECT_TRUE(controller.opened.isEmpty());
}

TEST_F(AppDelegateInnerClick, ADocumentOpensInTheWindowThatAsked)
{
    EXPECT_TRUE(app.openInnerClickURL(file("note.md"), &libraryWindow));
    EXPECT_EQ(controller.opened, QList<QUrl>{file("note.md")});

    EXPECT_TRUE(app.openInnerClickURL(file("note.md"), &externalWindow));
    // The entry reads uuid 0, the local path, no replacement, display on.
    EXPECT_EQ(externalWindow.tabs, QStringList{QStringLiteral("0 %1 0 1").arg(file("note.md").toLocalFile())});

    // Any other window leaves it to the caller.
    EXPECT_FALSE(app.openInnerClickURL(file("note.md"), &otherWindow));
    // Revealing is no fallback for a document, not even for the window that was refused.
    EXPECT_TRUE(revealed.isEmpty());
}

TEST_F(AppDelegateInnerClick, OtherFilesAreRevealedWhateverTheWindow)
{
    // The cast gives the list one element type; a derived pointer next to base pointers would stop
    // the loop from deducing it.
    for (KindWindowController *window : {static_cast<KindWindowController *>(&libraryWindow), &externalWindow, &otherWindow}) {
        EXPECT_TRUE(app.openInnerClickURL(file("picture.png"), window));
    }
    EXPECT_EQ(revealed.size(), 3);
    EXPECT_EQ(revealed.value(0), file("picture.png").toLocalFile());
    // A PDF is no document of ours either: it is revealed, not opened.
    EXPECT_TRUE(app.openInnerClickURL(file("report.pdf"), &libraryWindow));
    // value() yields an empty string when there is no fourth entry, so a missing reveal fails the
    // comparison instead of reading out of bounds.
    EXPECT_EQ(revealed.value(3), file("report.pdf").toLocalFile());
    EXPECT_TRUE(controller.opened.isEmpty());
    // Brings the count back to 3, so the last check shows that the web address added nothing.
    revealed.removeLast();
    // A web address is no file, whatever its path.
    EXPECT_FALSE(app.openInnerClickURL(QUrl(QStringLiteral("https://example.org") + lib + "/docs/picture.png"),
                                       &otherWindow));
    EXPECT_EQ(revealed.size(), 3);
}

TEST_F(AppDelegateInnerClick, LibraryLinksOpenArticlesOfTheWindowsLibrary)
{
    struct Case {
        QString link;
        KindWindowController *window;
        bool handled;
    };
    const Case cases[] = {
        {QStringLiteral("vornlib://%1").arg(kArticle), &libraryWindow, true},
        {QStringLiteral("vornlib://%1").arg(kArticle + 1), &libraryWindow, false}, // no such article
        {QStringLiteral("vornlib://9999"), &libraryWindow, false},                  // below the id range
        {QStringLiteral("vornlib://%1").arg(kArticle), &externalWindow, false},
        {QStringLiteral("vornlib://%1").arg(kArticle), &otherWindow, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        EXPECT_EQ(app.openInnerClickURL(QUrl(c.link), c.window), c.handled);
    }
    // Five links leave a single tab request, from the first row; the missing article and the id
    // below the range must not reach the window.
    EXPECT_EQ(libraryWindow.tabs, QStringList{QStringLiteral("%1  0 1").arg(kArticle)});
    EXPECT_TRUE(externalWindow.tabs.isEmpty());
}

} // namespace
