/*
 * Checks how the info pane stacks its outline, media and website-extension sections for a library
 * article, and what is left of them for a file outside a library. The fixture puts a double in
 * place of the extension section, opens a real document in a window and waits until the column
 * reaches the expected height. Later changes arrive as notifications, either of a section's height
 * or of an added attachment, and the tests read the new layout from the pane.
 */
#include "app/HigherLibraryMakers.h"
#include "tests/library/ui/FrameFixture.h"

#include "library/KPLDocumentExtensionInfoViewControllerInterface.h"
#include "library/KPLDocumentExternalInfoViewController.h"
#include "library/KPLDocumentInfoViewController.h"
#include "library/KPLDocumentMediaInfoViewController.h"

#include "editor/KPLMDTextView.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>

namespace {

constexpr qint64 kDoc = 17000000000002;

// A website-extension section of a fixed height that records what it was asked to show.
struct FieldsDouble : QObject, KPLDocumentExtensionInfoViewControllerInterface {
    QWidget widget;
    int height = 100;
    qint64 shown = 0;
    QWidget *view() override { return &widget; }
    void setupDataWithLibURL(const QUrl &, qint64 docUUID) override
    {
        shown = docUUID;
        // Announces the height from inside the setup call, so the pane has to cope with a height
        // change while it is still filling its sections.
        NotificationCenter::defaultCenter().post(kKPLLibraryInfoPanelHeightDidChangedNotification, this);
    }
    int viewContentHeight() const override { return height; }
    // The sender of the height notifications, the same object that the tests pass when they post
    // one themselves.
    QObject *notificationObject() override { return this; }
};

struct InfoPaneTest : FrameTest {
    // Null until the maker below has run, so a test can tell from it whether the section was asked
    // for. The fixture never deletes it.
    FieldsDouble *fields = nullptr;
    std::unique_ptr<KPLDocument> doc;
    QString lib;

    void SetUp() override
    {
        // Installed before show() opens a window, so that the pane gets the double when it asks
        // for its extension section.
        owners().makers->setDocumentExtensionInfoMaker([this] {
            fields = new FieldsDouble;
            return fields;
        });
        // Type 2 docks the pane at the right instead of laying it over the text.
        MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(2);
        lib = VornTest::homePath() + QStringLiteral("/pane-lib");
    }
    void TearDown() override
    {
        // The pane lets go of the document first, then the window goes and the document last, so
        // neither is left with a pointer to a destroyed document. A test that stopped before
        // opening a window has no frame, hence the check.
        if (frame && frame->area) {
            frame->area->pane->setDoc(nullptr);
        }
        frame.reset();
        doc.reset();
        QDir(lib).removeRecursively();
        FrameTest::TearDown();
    }
    // Opens `path` in the window (as a library article when `library`) and shows the info pane.
    KPLDocumentInfoViewController *show(const QString &path, bool library)
    {
        FrameController *w = open(library);
        doc = std::make_unique<KPLDocument>();
        QString error;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error));
        if (library) {
            // The library and the article's id are set before the pane receives the document, so
            // its first look already finds a library article.
            doc->setLibraryURL(QUrl::fromLocalFile(lib));
            doc->setLibraryDocumentUUID(kDoc);
        }
        doc->addWindowController(w);
        w->area->pane->setDoc(doc.get());
        w->toggleShowOrHideOutlineView(nullptr);
        w->area->pane->postInfoPanelOutlineDataDidChangedNotification();
        return w->docInfoVC();
    }
};

TEST_F(InfoPaneTest, ALibraryArticleShowsAllThreeSectionsStackedWithGaps)
{
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/%1.md").arg(kDoc), "# One\n\n## Two\n"));
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/media/%1/a.txt").arg(kDoc), "a"));
    KPLDocumentInfoViewController *info = show(lib + QStringLiteral("/docs/%1.md").arg(kDoc), true);
    ASSERT_TRUE(fields);
    // Two headings give 2 * 22 + 70 = 114, one media file gives 70 + 30 = 100, the double gives
    // 100, and a gap of 20 after each of the three sections adds 60: 374 in all.
    ASSERT_TRUE(waitUntil([&] { return info->columnHeight() == (2 * 22 + 70) + (70 + 30) + 100 + 60; }))
        << info->columnHeight();
    EXPECT_TRUE(info->librarySectionsShown());
    EXPECT_EQ(fields->shown, kDoc);
    // Each section starts 20 below the end of the one before: media at 134, the extension at 134 +
    // 100 + 20 = 254.
    EXPECT_EQ(info->mediaContainer()->geometry().y(), 114 + 20);
    EXPECT_EQ(info->mediaContainer()->height(), 100);
    EXPECT_EQ(info->extensionContainer()->geometry().y(), 114 + 100 + 40);

    // A height notification that changes nothing moves nothing; a changed one moves what follows.
    const QRect before = info->extensionContainer()->geometry();
    NotificationCenter::defaultCenter().post(kKPLLibraryInfoPanelHeightDidChangedNotification, fields);
    // Read straight after the post without running the event loop, so the pane must do its layout
    // while the notification is delivered.
    EXPECT_EQ(info->extensionContainer()->geometry(), before);
    fields->height = 150;
    NotificationCenter::defaultCenter().post(kKPLLibraryInfoPanelHeightDidChangedNotification, fields);
    EXPECT_EQ(info->columnHeight(), 114 + 100 + 150 + 60);

    // A file added to the document's text is listed without another info notification.
    ASSERT_TRUE(VornTest::writeFile(lib + QStringLiteral("/docs/media/%1/b.txt").arg(kDoc), "b"));
    // The new file is already on disk, but this notification names another document, so the list
    // has to stay at one entry.
    NotificationCenter::defaultCenter().post(kKPLMDTextViewDidAddAttachmentNotification, nullptr,
                                             {{QStringLiteral("docURL"), QUrl::fromLocalFile(lib + QStringLiteral("/docs/x.md"))}});
    EXPECT_EQ(info->docMediaInfoVC()->mediaFileListsArray().size(), 1) << "another document's attachment";
    NotificationCenter::defaultCenter().post(kKPLMDTextViewDidAddAttachmentNotification, nullptr,
                                             {{QStringLiteral("docURL"), doc->fileURL()}});
    EXPECT_EQ(info->docMediaInfoVC()->mediaFileListsArray().size(), 2);
    // Two files make the media section 2 * 70 + 30 = 170 high, so the column grows from 424 to
    // 494.
    EXPECT_EQ(info->columnHeight(), 114 + 170 + 150 + 60);
}

TEST_F(InfoPaneTest, AnExternalFileShowsOnlyTheOutline)
{
    const QString path = VornTest::homePath() + QStringLiteral("/pane-ext/notes.md");
    QString text;
    for (int i = 0; i < 10; ++i) {
        text += QStringLiteral("# H%1\n\n").arg(i);
    }
    ASSERT_TRUE(VornTest::writeFile(path, text.toUtf8()));
    KPLDocumentInfoViewController *info = show(path, false);
    ASSERT_TRUE(waitUntil([&] { return info->docExtInfoVC()->listContent().size() == 10; }));
    // Ten headings give 10 * 22 + 70 = 290. The 60 for the gaps stays in the sum although two
    // sections are hidden.
    ASSERT_TRUE(waitUntil([&] { return info->columnHeight() == 290 + 60; })) << info->columnHeight();
    EXPECT_FALSE(info->librarySectionsShown());
    EXPECT_FALSE(info->mediaContainer()->isVisible());
    EXPECT_FALSE(info->extensionContainer()->isVisible());
}

// Whatever the outline's length, the counts show at the top of the docked pane, whole: in a
// pane too narrow for one line they take two.
TEST_F(InfoPaneTest, TheCountsShowWholeAtTheTopOfTheDockedPane)
{
    const QString path = VornTest::homePath() + QStringLiteral("/pane-ext/long.md");
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QStringLiteral("## Heading number %1\n\n").arg(i);
    }
    ASSERT_TRUE(VornTest::writeFile(path, text.toUtf8()));
    KPLDocumentInfoViewController *info = show(path, false);
    KPLDocumentExternalInfoViewController *section = info->docExtInfoVC();
    ASSERT_TRUE(waitUntil([&] { return section->listContent().size() == 40; }));
    ASSERT_TRUE(waitUntil([&] { return info->columnHeight() == 40 * 22 + 70 + 60; }));
    // Long numbers make a line that may not fit the pane's width, which is the case where the
    // label has to wrap.
    section->updateWords(123456, 1045678);
    QApplication::processEvents();
    QLabel *counts = nullptr;
    // The label is found by its text, so the search has to come after updateWords has set the
    // counts.
    for (QLabel *label : section->findChildren<QLabel *>()) {
        if (label->text() == section->wordsCharactersText()) {
            counts = label;
        }
    }
    ASSERT_TRUE(counts);
    ASSERT_GT(info->height(), 100);
    // The label sits deeper in the widget tree, so its rectangle is mapped to the pane's
    // coordinates before the two are compared.
    const QRect shown(counts->mapTo(info, QPoint(0, 0)), counts->size());
    EXPECT_TRUE(info->rect().contains(shown)) << "the counts lie outside the pane";
    const QRect room = counts->contentsRect();
    // Measures the text wrapped at the label's real width, with 1000 pixels of height to spare.
    // The width is checked as well as the height, since a single word wider than the label cannot
    // be wrapped.
    const QRect needed = QFontMetrics(counts->font()).boundingRect(QRect(0, 0, room.width(), 1000),
                                                                    Qt::TextWordWrap, counts->text());
    EXPECT_LE(needed.width(), room.width());
    EXPECT_LE(needed.height(), room.height());
}

} // namespace
