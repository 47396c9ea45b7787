// Inline images of the editor: placing them after their links, keeping them in step with edits,
// the image menu and the Backspace rule.
#include "tests/editor/HighlighterTestSupport.h"

#include "editor/KPLMDTextViewKeyHook.h"
#include "editor/KPLPictrueTextAttachment.h"
#include "editor/KPLPictureTextAttachmentHandler.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>

namespace {

constexpr QChar kObject = QChar::ObjectReplacementCharacter;

struct InlineImages : HighlighterFixture {
    QString folder;  // the document's folder, the root of its images
    QString outside; // a folder beside it

    void SetUp() override
    {
        folder = VornTest::homePath() + QStringLiteral("/notes");
        outside = VornTest::homePath() + QStringLiteral("/elsewhere");
        QDir().mkpath(folder + QStringLiteral("/media"));
        QDir().mkpath(outside);
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
        MyPreferences::sharedInstance()->setIsShowLocalPictrueInEditor(true);
        MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(false);
    }
    void TearDown() override
    {
        MyPreferences::sharedInstance()->setIsShowLocalPictrueInEditor(false);
        HighlighterFixture::TearDown();
    }

    static void writeImage(const QString &path, int width, int height, qint64 padTo = 0)
    {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(path, "PNG"));
        if (padTo > 0) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::Append));
            ASSERT_LE(file.size(), padTo);
            file.write(QByteArray(int(padTo - file.size()), '\0'));
        }
    }

    // Opens `text` as the saved document notes/doc.md, images resolved against notes/.
    void openWithImages(const QString &text, bool thumbnails = false)
    {
        openHighlighted(text, kTestTheme, [&](HGMarkdownHighlighter *h) {
            doc->setFileURL(QUrl::fromLocalFile(folder + QStringLiteral("/doc.md")));
            h->setMediaURL(QUrl::fromLocalFile(folder));
            h->setIsLocalPictrueAsTumbnail(thumbnails);
        });
        ASSERT_TRUE(reparse());
    }
    bool reparse()
    {
        hl->parseAndHighlightNow();
        return settle();
    }
    // The picture attachments as (position, markdown).
    QList<QPair<int, QString>> images()
    {
        QList<QPair<int, QString>> found;
        const QString t = text();
        for (int i = 0; i < t.size(); ++i) {
            if (auto a = KPLPictrueTextAttachment::at(doc->textStorage(), i)) {
                found.append({i, a->markdownText()});
            }
        }
        return found;
    }
    std::shared_ptr<KPLPictureTextAttachmentCell> cellAt(int position)
    {
        auto a = KPLPictrueTextAttachment::at(doc->textStorage(), position);
        return a ? a->attachmentCell() : nullptr;
    }
    void typeText(const QString &typed)
    {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, typed);
        QApplication::sendEvent(view, &press);
    }
};

TEST_F(InlineImages, ImagesAreSizedByTheirSuffixTheLineAndThumbnails)
{
    writeImage(folder + QStringLiteral("/media/big.png"), 1280, 720);
    writeImage(folder + QStringLiteral("/media/small.png"), 200, 100);
    const struct {
        const char *link;
        bool thumbnails;
        double width; // < 0: the line's width less both insets
        qint64 setWidth;
        quint64 alignment;
    } cases[] = {
        {"![diagram](media/big.png)", false, -1, 0, 3},
        {"![diagram-w300](media/big.png)", false, 300, 300, 3},
        {"![diagram-w900](media/big.png)", false, -1, 900, 3},
        {"![a](media/small.png)", false, 200, 0, 3},
        {"![a-c200](media/big.png)", false, 200, 200, 1},
        {"![diagram](media/big.png)", true, 360, 360, 3},
        {"![a-c200](media/big.png)", true, 360, 360, 1},
        {"![](media/small.png)", true, 200, 360, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = QString::fromUtf8(c.link);
        openWithImages(link + QStringLiteral("\nafter\n"), c.thumbnails);
        ASSERT_EQ(images().size(), 1);
        EXPECT_EQ(images()[0].first, link.size());
        EXPECT_EQ(images()[0].second, link);
        auto cell = cellAt(int(link.size()));
        const double line = KPLPictureTextAttachmentHandler::lineWidth(doc->textStorage());
        ASSERT_GT(line, 600 - 2 * 68 - 100);
        const QSizeF shown = cell->displaySize(line);
        EXPECT_NEAR(shown.width(), c.width < 0 ? line - 136 : c.width, 0.001);
        EXPECT_NEAR(shown.height() / shown.width(), double(cell->imgSize().height()) / cell->imgSize().width(), 0.01);
        EXPECT_EQ(cell->imageSetingWidth(), c.setWidth);
        EXPECT_EQ(cell->imageAlignment(), c.alignment);
        // The image takes a line of its own as high as it shows.
        const QRectF lineRect = view->textLayout()->lineFragmentRect(int(link.size()));
        EXPECT_GE(lineRect.height(), shown.height());
        EXPECT_EQ(doc->documentPureMarkdownString(), link + QStringLiteral("\nafter\n"));
    }
}

// The picture takes a line of its own below its link; the link's line keeps the height of its
// text, with its glyphs at the line, not a picture's height of blank around them.
TEST_F(InlineImages, TheLinksLineKeepsTheHeightOfItsText)
{
    writeImage(folder + QStringLiteral("/media/big.png"), 1280, 720);
    for (const char *link : {"![diagram](media/big.png)", "see ![diagram-w300](media/big.png)"}) {
        SCOPED_TRACE(link);
        const QString markdown = QString::fromUtf8(link);
        openWithImages(markdown + QStringLiteral("\nafter\n"));
        ASSERT_EQ(images().size(), 1);
        const int picture = images()[0].first;
        TextDocumentLayout *layout = view->textLayout();
        const QRectF text = layout->lineFragmentRect(picture + 3); // the line of "after"
        const QRectF linkLine = layout->lineFragmentRect(0);
        const QRectF pictureLine = layout->lineFragmentRect(picture);
        EXPECT_GT(pictureLine.top(), linkLine.top()) << "the picture is on a line of its own";
        EXPECT_GE(pictureLine.height(), cellAt(picture)->displaySize(KPLPictureTextAttachmentHandler::lineWidth(doc->textStorage())).height());
        EXPECT_NEAR(linkLine.height(), text.height(), 1.0);
        const QRectF caret = layout->caretRect(1);
        EXPECT_GE(caret.top(), linkLine.top() - 1);
        EXPECT_LE(caret.bottom(), linkLine.bottom() + 1);
    }
}

// A picture linked at the end of the text, the caret after its link in view: the picture shown
// above the caret pushes it down, and the view follows it. A caret out of view stays out.
TEST_F(InlineImages, ACaretInViewStaysInViewWhenAPictureAppearsAboveIt)
{
    writeImage(folder + QStringLiteral("/media/big.png"), 1280, 720);
    QString lines;
    for (int i = 0; i < 60; ++i) {
        lines += QStringLiteral("line %1\n").arg(i);
    }
    const QString link = QStringLiteral("![shot](media/big.png)\n");
    for (bool caretAtEnd : {true, false}) {
        SCOPED_TRACE(caretAtEnd ? "caret at the end" : "caret at the top");
        openWithImages(lines);
        view->setSelectedRange(TextRange{caretAtEnd ? int(lines.size()) : 0, 0});
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum());
        QApplication::processEvents();
        const QRectF before = view->visibleRect();
        view->insertText(link, TextRange{int(lines.size()), 0});
        view->setSelectedRange(TextRange{caretAtEnd ? int(lines.size() + link.size()) : 0, 0});
        view->scrollRangeToVisible(view->selectedRange());
        if (!caretAtEnd) {
            view->verticalScrollBar()->setValue(int(before.top()));
        }
        ASSERT_TRUE(reparse());
        ASSERT_EQ(images().size(), 1);
        // (The bare view's content ends with the text: the caret's empty last line shows but its
        // bottom edge may lie past the end.)
        const QRectF caret = view->textLayout()->lineFragmentRect(view->selectedRange().location);
        const QRectF visible = view->visibleRect();
        EXPECT_EQ(caret.top() >= visible.top() && caret.center().y() <= visible.bottom(), caretAtEnd)
            << caret.top() << " against " << visible.top() << ".." << visible.bottom();
    }
}

TEST_F(InlineImages, OnlyLocalImageFilesInsideTheRootAreShown)
{
    writeImage(folder + QStringLiteral("/media/my pic.png"), 40, 30);
    writeImage(folder + QStringLiteral("/shot.png"), 40, 30);
    writeImage(outside + QStringLiteral("/out.png"), 40, 30);
    VornTest::writeFile(folder + QStringLiteral("/media/notes.png"), "not an image at all");
    QFile::link(outside + QStringLiteral("/out.png"), folder + QStringLiteral("/media/link.png"));
    const struct {
        const char *link;
        bool shown;
    } cases[] = {
        {"![x](media/my%20pic.png)", true},
        {"![x](shot.png \"A title\")", true},
        {"![x](media/../shot.png)", true},
        {"![x](https://example.com/shot.png)", false},
        {"![x](http://example.com/shot.png)", false},
        {"![x](media/missing.png)", false},
        {"![x](media/notes.png)", false},
        {"![x](../elsewhere/out.png)", false},
        {"![x](media/link.png)", false},
        {"![x](media)", false},
        {"![x](media/%E0%A4.png)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        openWithImages(QString::fromUtf8(c.link) + QStringLiteral("\n"));
        EXPECT_EQ(images().size(), c.shown ? 1 : 0);
    }
}

TEST_F(InlineImages, SizeSuffixOfTheAlternativeText)
{
    openWithImages(QStringLiteral("plain text\n"));
    const struct {
        const char *alt;
        qint64 width;
        quint64 alignment;
    } cases[] = {
        {"diagram-w300", 300, 3}, {"w300", 300, 3},  {"-c200", 200, 1},  {"pic-m50", 50, 1},
        {"pic-l10", 10, 0},       {"pic-r7", 7, 2},  {"300", 0, 3},      {"photo-w", 0, 3},
        {"photo-w0", 0, 3},       {"a-w9000001", 0, 3}, {"a-w9000000", 9000000, 3}, {"a-q300", 0, 3},
        {"été-w40", 40, 3},       {"", 0, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alt);
        KPLPictureTextAttachmentCell cell;
        cell.setImageSetingWidth(77);
        hl->checkPicAttachmentCell(&cell, QString::fromUtf8(c.alt));
        EXPECT_EQ(cell.imageSetingWidth(), c.width);
        EXPECT_EQ(cell.imageAlignment(), c.alignment);
    }
}

TEST_F(InlineImages, ImagesFollowEditsOfTheirLinksAndFiles)
{
    writeImage(folder + QStringLiteral("/a.png"), 40, 30);
    writeImage(folder + QStringLiteral("/b.png"), 40, 30);
    openWithImages(QStringLiteral("![x](a.png)\n![y](a.png)\n"));
    ASSERT_EQ(images().size(), 2);
    const auto first = KPLPictrueTextAttachment::at(doc->textStorage(), 11);
    const int created = hl->inlineImagesCreated();

    // A request that changes nothing reuses every image.
    ASSERT_TRUE(reparse());
    EXPECT_EQ(hl->inlineImagesCreated(), created);
    EXPECT_EQ(KPLPictrueTextAttachment::at(doc->textStorage(), 11), first);

    // The first link now points at b.png: its old image goes, a new one follows it.
    view->replaceText(QStringLiteral("b"), TextRange{5, 1});
    ASSERT_TRUE(reparse());
    ASSERT_EQ(images().size(), 2);
    EXPECT_EQ(images()[0], qMakePair(11, QStringLiteral("![x](b.png)")));
    EXPECT_NE(KPLPictrueTextAttachment::at(doc->textStorage(), 11), first);
    EXPECT_TRUE(KPLPictrueTextAttachment::at(doc->textStorage(), 11)->pictrueFullPath().endsWith(QLatin1String("/b.png")));

    // A link pointing nowhere loses its image; so do links whose file went.
    view->replaceText(QStringLiteral("c"), TextRange{5, 1});
    ASSERT_TRUE(reparse());
    EXPECT_EQ(images(), (QList<QPair<int, QString>>{{23, QStringLiteral("![y](a.png)")}}));
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/a.png")));
    ASSERT_TRUE(reparse());
    EXPECT_TRUE(images().isEmpty());
    EXPECT_EQ(text(), QStringLiteral("![x](c.png)\n![y](a.png)\n"));
}

// The request that places or removes an image parses the text as it is afterwards: the outline
// comes from that parse, positions counted with the image character.
TEST_F(InlineImages, TheParseAfterPlacingOrRemovingImagesSeesTheirCharacters)
{
    writeImage(folder + QStringLiteral("/a.png"), 40, 30);
    openWithImages(QStringLiteral("![x](a.png)\n# Head\n"));
    ASSERT_EQ(images().size(), 1);
    ASSERT_EQ(hl->docOutlineData().size(), 1);
    EXPECT_EQ(hl->docOutlineData()[0].start, 13);

    view->replaceText(QStringLiteral("c"), TextRange{5, 1});
    ASSERT_TRUE(reparse());
    ASSERT_TRUE(images().isEmpty());
    ASSERT_EQ(hl->docOutlineData().size(), 1);
    EXPECT_EQ(hl->docOutlineData()[0].start, 12);
}

TEST_F(InlineImages, SwitchingTheSettingRemovesAndRestoresImagesWithoutLosingText)
{
    writeImage(folder + QStringLiteral("/a.png"), 40, 30);
    openWithImages(QStringLiteral("one ![x](a.png)\ntwo ![y](a.png)\n"));
    ASSERT_EQ(images().size(), 2);
    MyPreferences::sharedInstance()->setIsShowLocalPictrueInEditor(false);
    ASSERT_TRUE(reparse());
    EXPECT_TRUE(images().isEmpty());
    EXPECT_EQ(text(), QStringLiteral("one ![x](a.png)\ntwo ![y](a.png)\n"));

    view->setSelectedRange(TextRange{int(text().size()), 0});
    typeText(QStringLiteral("three"));
    MyPreferences::sharedInstance()->setIsShowLocalPictrueInEditor(true);
    ASSERT_TRUE(reparse());
    EXPECT_EQ(images().size(), 2);
    view->undo(nullptr);
    ASSERT_TRUE(reparse());
    EXPECT_EQ(doc->documentPureMarkdownString(), QStringLiteral("one ![x](a.png)\ntwo ![y](a.png)\n"));
    // The images wait while Redo is possible, and come back with the next edit.
    typeText(QStringLiteral("!"));
    ASSERT_TRUE(reparse());
    EXPECT_EQ(images().size(), 2);
    EXPECT_EQ(doc->documentPureMarkdownString(), QStringLiteral("one ![x](a.png)\ntwo ![y](a.png)\n!"));
}

TEST_F(InlineImages, UndoAndRedoCarryTextAndImageTogether)
{
    writeImage(folder + QStringLiteral("/a.png"), 40, 30);
    openWithImages(QStringLiteral("start ![x](a.png)\n"));
    // The first Undo after opening changes nothing: placing images is no step.
    EXPECT_FALSE(doc->textStorage()->isUndoAvailable());
    ASSERT_EQ(images().size(), 1);

    view->setSelectedRange(TextRange{int(text().size()), 0});
    typeText(QStringLiteral("![y](a.png)"));
    ASSERT_TRUE(reparse());
    ASSERT_EQ(images().size(), 2);
    view->undo(nullptr);
    ASSERT_TRUE(reparse());
    EXPECT_EQ(text(), QStringLiteral("start ![x](a.png)") + kObject + QStringLiteral("\n"));
    EXPECT_EQ(images().size(), 1);
    view->redo(nullptr);
    ASSERT_TRUE(reparse());
    EXPECT_EQ(text(), QStringLiteral("start ![x](a.png)") + kObject + QStringLiteral("\n![y](a.png)") + kObject);
    EXPECT_EQ(images().size(), 2);

    // Placing images never clears Redo.
    typeText(QStringLiteral("x"));
    ASSERT_TRUE(reparse());
    view->undo(nullptr);
    ASSERT_TRUE(reparse());
    view->redo(nullptr);
    EXPECT_TRUE(text().endsWith(QStringLiteral("x")));
}

TEST_F(InlineImages, PlacingImagesLeavesTheDocumentUnmodified)
{
    writeImage(folder + QStringLiteral("/a.png"), 40, 30);
    bool notified = false;
    openWithImages(QStringLiteral("intro\n"));
    QObject::connect(view, &KPLMDTextView::textDidChange, [&] { notified = true; });
    doc->textStorage()->setModified(false);
    ASSERT_FALSE(doc->isDocumentEdited());

    // Files appear and go: images come and go, the document stays as saved.
    view->replaceText(QStringLiteral("![x](a.png)\n"), TextRange{6, 0});
    doc->textStorage()->setModified(false);
    doc->updateChangeCount(Document::ChangeCleared);
    notified = false;
    ASSERT_TRUE(reparse());
    ASSERT_EQ(images().size(), 1);
    EXPECT_FALSE(doc->textStorage()->isModified());
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(notified);
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/a.png")));
    ASSERT_TRUE(reparse());
    EXPECT_TRUE(images().isEmpty());
    EXPECT_FALSE(doc->textStorage()->isModified());
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_FALSE(notified);
}

TEST_F(InlineImages, ResizeCommandsRewriteTheSizeSuffix)
{
    writeImage(folder + QStringLiteral("/big.png"), 1280, 720);
    const struct {
        const char *alt;
        int tag;
        const char *result;
    } cases[] = {
        {"diagram", 2, "diagram-w640"},  {"diagram-w300", 2, "diagram-w640"}, {"diagram-m300", 2, "diagram-c640"},
        {"", 2, "-w640"},                {"photo-w", 2, "photo-w-w640"},      {"photo-w0", 2, "photo-w0-w640"},
        {"shot-w640", 1, "shot-w1280"},  {"r20", 1, "-r1280"},                {"2020", 2, "2020-w640"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alt);
        const QString link = QStringLiteral("![%1](big.png)").arg(QString::fromUtf8(c.alt));
        openWithImages(QStringLiteral("text\n") + link + QStringLiteral("\n"));
        ASSERT_EQ(images().size(), 1);
        std::unique_ptr<QMenu> menu(view->rightClickImageMenuWithAttachment(images()[0].first));
        view->rightClickedHalfOfSizeImage(c.tag);
        EXPECT_EQ(doc->documentPureMarkdownString(),
                  QStringLiteral("text\n![%1](big.png)\n").arg(QString::fromUtf8(c.result)));
    }
}

TEST_F(InlineImages, ImageMenuListsCommandsAndTheFileInformation)
{
    writeImage(folder + QStringLiteral("/big.png"), 1280, 720, 215040);
    openWithImages(QStringLiteral("text ![x](big.png)\n"));
    ASSERT_EQ(images().size(), 1);
    std::unique_ptr<QMenu> menu(view->rightClickImageMenuWithAttachment(images()[0].first));
    QStringList titles;
    for (const QAction *a : menu->actions()) {
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    EXPECT_EQ(titles, (QStringList{QStringLiteral("set Image to Actual Size"), QStringLiteral("set Image to Half of Size"),
                                   QStringLiteral("-"), QStringLiteral("Open Image..."),
                                   QStringLiteral("Show in File Manager..."), QStringLiteral("Copy Image"),
                                   QStringLiteral("Delete Image From Disk"), QStringLiteral("-"),
                                   QStringLiteral("Width: 1280 Height: 720  Size: 210 KB")}));
    EXPECT_FALSE(menu->actions().last()->isEnabled());

    RecordingOpener opener;
    view->rightClickedOpenImage();
    view->rightClickedShowInFinder();
    const QString path = QFileInfo(folder + QStringLiteral("/big.png")).canonicalFilePath();
    EXPECT_EQ(opener.done, (QStringList{QStringLiteral("open ") + QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                        QStringLiteral("reveal ") + path}));
    view->rightClickedCopyImage();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(1280, 720));

    // Any other character: an empty menu, and the commands do nothing.
    std::unique_ptr<QMenu> none(view->rightClickImageMenuWithAttachment(1));
    EXPECT_TRUE(none->actions().isEmpty());
    EXPECT_EQ(KPLMDTextView::imageInformationText(QSize(3, 4), folder + QStringLiteral("/nothing.png")),
              QStringLiteral("Width: 3 Height: 4 "));
}

TEST_F(InlineImages, RightClickOnTheImageGivesItsMenuAndElsewhereNone)
{
    writeImage(folder + QStringLiteral("/pic.png"), 64, 32);
    openWithImages(QStringLiteral("text ![x](pic.png)\n"));
    ASSERT_EQ(images().size(), 1);
    // Walk the image's line from left to right: the menu appears over the image only.
    const QRectF line = view->lineFragmentRect(images()[0].first);
    const int y = int(line.center().y()) - view->verticalScrollBar()->value();
    int hits = 0;
    for (int x = 0; x < view->viewport()->width(); ++x) {
        std::unique_ptr<QMenu> menu(view->imageMenuAt(QPoint(x, y)));
        if (menu) {
            ++hits;
            ASSERT_FALSE(menu->actions().isEmpty());
            EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("set Image to Actual Size"));
        }
    }
    EXPECT_GT(hits, 0);
    std::unique_ptr<QMenu> onText(view->imageMenuAt(QPoint(int(view->textContainerOrigin().x()) + 1, y)));
    EXPECT_EQ(onText, nullptr);
}

TEST_F(InlineImages, ByteCountsAreWrittenInUnitsOf1024)
{
    const struct {
        qint64 bytes;
        const char *text;
    } cases[] = {{0, "0 bytes"}, {1, "1 byte"}, {1023, "1023 bytes"}, {1024, "1 KB"}, {215040, "210 KB"},
                 {1536 * 1024, "1.5 MB"}, {qint64(3) << 30, "3.0 GB"}};
    for (const auto &c : cases) {
        EXPECT_EQ(KPLMDTextView::byteCountText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

TEST_F(InlineImages, DeletingAnImageTrashesTheFileAndRemovesItsMarkdown)
{
    const QString trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
    int posted = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLMDTextViewDidAddAttachmentNotification,
                                                    [&](const Notification &) { ++posted; });
    const struct {
        const char *before;
        const char *after;
    } cases[] = {
        {"a\n![x](pic.png)", "a\n"},                  // at the very end: Markdown and character
        {"a\n![x](pic.png)\nnext\n", "a\nnext\n"},    // and the line break after them
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.before);
        writeImage(folder + QStringLiteral("/pic.png"), 40, 30);
        openWithImages(QString::fromUtf8(c.before));
        ASSERT_EQ(images().size(), 1);
        std::unique_ptr<QMenu> menu(view->rightClickImageMenuWithAttachment(images()[0].first));
        view->rightClickedDeleteImage();
        EXPECT_EQ(text(), QString::fromUtf8(c.after));
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/pic.png")));
        EXPECT_FALSE(QDir(trash).entryList({QStringLiteral("pic*.png")}).isEmpty());
    }
    EXPECT_EQ(posted, 2);

    // The link was edited after the menu was made: the character alone goes.
    writeImage(folder + QStringLiteral("/pic.png"), 40, 30);
    openWithImages(QStringLiteral("a\n![x](pic.png)\nnext\n"));
    view->replaceText(QStringLiteral("alt"), TextRange{4, 1});
    std::unique_ptr<QMenu> menu(view->rightClickImageMenuWithAttachment(images()[0].first));
    view->rightClickedDeleteImage();
    EXPECT_EQ(text(), QStringLiteral("a\n![alt](pic.png)\nnext\n"));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/pic.png")));
    NotificationCenter::defaultCenter().removeObserver(&observer);
}

TEST_F(InlineImages, BackspaceAfterAnImageRemovesItsMarkdownInOneStep)
{
    writeImage(folder + QStringLiteral("/pic.png"), 40, 30);
    openWithImages(QStringLiteral("intro\n![x](pic.png)\nnext\n"));
    KPLMDTextViewKeyHook hook;
    view->setDelegate(&hook);
    ASSERT_EQ(images().size(), 1);
    const int image = images()[0].first;
    view->setSelectedRange(TextRange{image + 1, 0});
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QApplication::sendEvent(view, &backspace);
    EXPECT_EQ(text(), QStringLiteral("intro\n\nnext\n"));
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("intro\n![x](pic.png)") + kObject + QStringLiteral("\nnext\n"));
    EXPECT_EQ(images().size(), 1);

    // Markdown edited before the next parse: the character alone goes.
    view->replaceText(QStringLiteral("y"), TextRange{8, 1});
    view->setSelectedRange(TextRange{image + 1, 0});
    QApplication::sendEvent(view, &backspace);
    EXPECT_EQ(text(), QStringLiteral("intro\n![y](pic.png)\nnext\n"));
    view->setDelegate(nullptr);
}

} // namespace
