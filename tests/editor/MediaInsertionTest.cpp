// Pictures and files dropped on or pasted into the editor: copied into the document's media
// folder (never over a file), uploaded to its image account, or inserted as paths.
#include "app/SharedServices.h"
#include "editor/KPLMDTextView.h"
#include "external/core/ExternalFolders.h"
#include "tests/kit/AppDelegateHolder.h"
#include "app/KPLAlertPresenter.h"
#include "librarydb/KPLBaseTreeItem.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalSettingData.h"
#include "external/core/KPLExternalSourceItem.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "platform/NotificationCenter.h"
#include "platform/TextDocumentLayout.h"

#include "tests/support/TestSupport.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Answers on a later turn of the event loop, the waiting calls last first; refuses "fail" names.
struct ReversingUploader : KPLImagesUploadManager {
    using KPLImagesUploadManager::KPLImagesUploadManager;
    // Points at the fixture's list and must be set before the first upload, because
    // uploadImageWithData writes through it without a check. useUploadDouble sets it on each
    // uploader it makes.
    QStringList *calls = nullptr;
    QList<QPair<QString, Completion>> waiting;
    // Records the name at once but keeps the completion for later. Only the call that makes the
    // list one long starts the timer; calls that arrive before it fires join the same batch and
    // are answered together.
    void uploadImageWithData(const QByteArray &, const QString &fileName, Completion completion) override
    {
        *calls << fileName;
        waiting.append({fileName, std::move(completion)});
        if (waiting.size() == 1) {
            QTimer::singleShot(0, [this] {
                // The batch is copied and the list emptied before the first answer. A completion
                // that starts another upload then adds to an empty list and so starts a new timer,
                // instead of changing the list being walked.
                const auto answering = waiting;
                waiting.clear();
                // Going backwards, uploads of a, fail and c are answered c, fail, a. A view that
                // inserted links as the answers came would put them in the wrong order and be
                // caught.
                for (auto it = answering.rbegin(); it != answering.rend(); ++it) {
                    if (it->first.contains(QLatin1String("fail"))) {
                        it->second({}, QStringLiteral("upload refused"));
                    } else {
                        it->second(QStringLiteral("http://127.0.0.1:1/u/") + it->first, {});
                    }
                }
            });
        }
    }
};

// Gives the view's window a controller that knows its document. Apart from document(), the methods
// do nothing or answer false or null, so a test that needs more of the controller has to fill it
// in here.
struct StandInController : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    // A QPointer turns null when the document is destroyed, so document() then answers null
    // instead of a dangling pointer. open() sets it anew for each document.
    QPointer<KPLDocument> doc;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
};

// Gives a PNG in one colour, half as high as it is wide, so width must be at least 2 for an image
// with any pixels.
QByteArray pngBytes(int width, const QColor &colour, int dpi = 72)
{
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(colour);
    // QImage keeps its resolution in dots per metre, and an inch is 0.0254 m. Adding 0.5 rounds to
    // the nearest whole number: 72 dpi gives 2835 and 144 dpi gives 5669.
    image.setDotsPerMeterX(int(dpi / 0.0254 + 0.5));
    image.setDotsPerMeterY(int(dpi / 0.0254 + 0.5));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A test first calls open, openArticle or openExternal, which build the document, the window and
// the view; before that, view is null. Drops, pastes and direct calls then go to view, and the
// tests read the outcome from its text, the files on disk and the recorded alerts.
class MediaInsertion : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The counter gives each SetUp a folder name of its own within the process, so files left
        // by one test cannot turn up as name clashes in the next.
        home = VornTest::homePath() + QStringLiteral("/media-insertion-%1").arg(++s_counter);
        app.make();
        app.owners().services->setAlertPresenter(alerts);
        // Starts without any upload account. A test that expects uploads to go through calls
        // useUploadDouble first.
        app.owners().services->imagesUploadServiceManager()->setServices({});
        NotificationCenter::defaultCenter().addObserver(&observer, kKPLMDTextViewDidAddAttachmentNotification,
                                                        [this](const Notification &) { ++attachmentPosts; });
    }
    void TearDown() override
    {
        // The window goes before the document because the view inside it shows the document's text
        // storage. The view dies with the window, so the view pointer must not be used again until
        // the next open.
        window.reset();
        doc.reset();
    }

    QString file(const QString &relative, const QByteArray &bytes)
    {
        const QString path = home + QLatin1Char('/') + relative;
        // An EXPECT, since the fatal ASSERT macros need a function that returns void. After a
        // failed write the path is still returned and the test goes on.
        EXPECT_TRUE(VornTest::writeFile(path, bytes));
        return path;
    }

    // Article `id` of the library <home>/lib.
    void openArticle(qint64 id, const QByteArray &text)
    {
        library = home + QStringLiteral("/lib");
        const QString path = file(QStringLiteral("lib/docs/%1.md").arg(id), text);
        // A fatal failure inside open() or here ends only the helper, not the test that called it.
        // The library folder and the id are set after reading, on the document that open() has
        // just made.
        open(path);
        doc->setLibraryURL(QUrl::fromLocalFile(library));
        doc->setLibraryDocumentUUID(id);
        ASSERT_TRUE(doc->isLibraryDocument());
    }

    // A document of the external folder <home>/ext with the given media setting.
    void openExternal(const QString &relative, qint64 type, const QString &media, bool withSettings = true)
    {
        const QString root = home + QStringLiteral("/ext");
        const QString path = file(QStringLiteral("ext/") + relative, "Doc\n");
        // The source is rooted at ext, while the document may lie deeper, as sub/doc.md does. That
        // difference lets a test tell a folder beside the document from one at the root.
        source = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(root));
        // Without a media folder: a folder type that places no images.
        source->settingData()->setFolderType(withSettings ? quint64(type) : 0);
        source->settingData()->setMediaFloder(media);
        auto top = std::make_shared<KPLBaseTreeItem>();
        top->children() << KPLExternalCategoryItem::initWithRootSource(source);
        // Emptied first, so that a test opening several external documents in turn has just the
        // latest source in the tree. The tree is filled before the document opens and is asked
        // whether it belongs to an external folder.
        app.owners().externalFolders->externalTreeData().clear();
        app.owners().externalFolders->externalTreeData() << top;
        open(path);
        ASSERT_TRUE(doc->isExternalInnerDocument());
    }

    void open(const QString &path)
    {
        // The old window has to go before the document is replaced on the next line, for the same
        // reason as in TearDown.
        window.reset();
        doc = std::make_unique<KPLDocument>();
        // An empty path skips reading and leaves a new, untitled document.
        if (!path.isEmpty()) {
            QString error;
            ASSERT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error))
                << error.toStdString();
        }
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        view = new KPLMDTextView(window.get());
        box->addWidget(view);
        view->setTextStorage(doc->textStorage());
        controller.doc = doc.get();
        // The view has no direct link to the controller; it is registered under the window. This
        // comes after controller.doc is set, so whoever looks it up finds the new document.
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        window->resize(500, 400);
        window->show();
        // Lets the show and resize events through, so the view has its real size before drop()
        // works out points from the text layout.
        QApplication::processEvents();
    }

    void useUploadDouble()
    {
        auto account = std::make_shared<KPLImagesUploadServiceItem>();
        account->setServiceType(KPLImagesUploadServiceTypeCustom);
        account->setName(QStringLiteral("double"));
        app.owners().services->imagesUploadServiceManager()->setServices({account});
        // The factory captures the fixture and hands every uploader the same uploads list, so the
        // names stay in call order even if more than one uploader is made.
        app.owners().services->setImagesUploaderStandIn([this](const KPLImagesUploadServiceItemPtr &item) {
            auto uploader = std::make_shared<ReversingUploader>(item);
            uploader->calls = &uploads;
            return uploader;
        });
    }

    // Another program's drag of `data` let go over character `index`.
    bool drop(QMimeData *data, int index)
    {
        // Takes ownership of data, so it is freed on the early return as well. Callers pass a
        // fresh object and must not delete or reuse it.
        std::unique_ptr<QMimeData> owned(data);
        const QRectF caret = view->textLayout()->caretRect(index);
        // The caret rectangle is in text coordinates while the events go to the viewport, so the
        // scrolled distance is taken off. With the view scrolled by 100, a caret centred at y 130
        // is dropped on at y 30.
        const QPointF at = caret.center() - QPointF(0, view->verticalScrollBar()->value());
        // The drop goes where the drag was let in.
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        // Qt sends no drop to a widget that refused the drag on entry, so none is sent here either
        // and the refusal counts as a failed drop.
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent event(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
        return event.isAccepted();
    }
    static QMimeData *files(const QStringList &paths)
    {
        auto *data = new QMimeData;
        QList<QUrl> urls;
        for (const QString &path : paths) {
            urls << QUrl::fromLocalFile(path);
        }
        data->setUrls(urls);
        return data;
    }

    bool waitForTransfers()
    {
        // Transfers finish through the event loop, so it has to be run here. The ten seconds only
        // bound a hang; a false result means something was still pending then.
        const QDeadlineTimer deadline(10000);
        while (view->pendingTransfers() > 0 && !deadline.hasExpired()) {
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        return view->pendingTransfers() == 0;
    }

    // Empties the text but leaves the document open and its media folder as it is, so the next
    // drop meets the files copied before.
    void clearText() { view->replaceText(QString(), TextRange{0, int(view->string().size())}); }

    // Hidden files are listed too, so a leftover temporary file would upset the counts. A folder
    // that does not exist gives an empty list.
    QStringList mediaFiles(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name); }

    static int s_counter;
    QString home;
    QString library;
    AppDelegateHolder app;
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>();
    QStringList uploads;
    KPLExternalSourceItemPtr source;
    std::unique_ptr<KPLDocument> doc;
    std::unique_ptr<QWidget> window;
    KPLMDTextView *view = nullptr;
    StandInController controller;
    QObject observer;
    int attachmentPosts = 0;
};

int MediaInsertion::s_counter = 0;

TEST_F(MediaInsertion, DroppedFilesOnAnArticleAreCopiedLinkedAndNeverReplaced)
{
    const qint64 id = 17000000000000;
    openArticle(id, "Intro\n\nEnd\n");
    const QString shot = file(QStringLiteral("in/Screen Shot_w640.png"), pngBytes(40, Qt::red));
    const QString media = library + QStringLiteral("/docs/media/%1").arg(id);
    // The link text loses the size suffix "_w640", but the target keeps the full file name, with
    // its space written as %20.
    const QString link = QStringLiteral("![Screen Shot](media/%1/Screen%20Shot_w640.png)\n").arg(id);

    // A drop at the start of a line goes to the end of the line above.
    ASSERT_TRUE(drop(files({shot}), 7));
    // Index 7 is the "E" of "End"; the drop moves to 6, the end of the empty line, and the link
    // goes in there. The line break that closed the empty line now follows the link's own.
    EXPECT_EQ(view->string(), QStringLiteral("Intro\n") + link + QStringLiteral("\nEnd\n"));
    EXPECT_EQ(mediaFiles(media), QStringList{QStringLiteral("Screen Shot_w640.png")});
    EXPECT_GE(attachmentPosts, 1);

    // The same bytes again: linked again, nothing copied.
    clearText();
    ASSERT_TRUE(drop(files({shot}), 0));
    EXPECT_EQ(view->string(), link);
    // Still one file, although the picture was dropped twice: equal bytes under the same name are
    // reused.
    EXPECT_EQ(mediaFiles(media).size(), 1);

    // Other bytes under that name: a numbered copy; the first file stays as it was.
    const QByteArray first = VornTest::readFile(media + QStringLiteral("/Screen Shot_w640.png"));
    ASSERT_TRUE(VornTest::writeFile(shot, pngBytes(40, Qt::blue)));
    clearText();
    ASSERT_TRUE(drop(files({shot}), 0));
    // The number goes before the extension of the copy and shows in the target only; the link text
    // stays as it was.
    EXPECT_EQ(view->string(), QStringLiteral("![Screen Shot](media/%1/Screen%20Shot_w640-1.png)\n").arg(id));
    EXPECT_EQ(VornTest::readFile(media + QStringLiteral("/Screen Shot_w640.png")), first);
    EXPECT_TRUE(alerts->alerts.isEmpty());

    // A missing file gets no link and one alert naming it; the others still go in.
    const QString pdf = file(QStringLiteral("in/notes&more.pdf"), "%PDF-1.4 x");
    const QString gone = home + QStringLiteral("/in/gone.png");
    clearText();
    ASSERT_TRUE(drop(files({gone, pdf}), 0));
    // The "&" becomes "-" in the file name and in the link text. A file that is no picture gets a
    // plain link, without "!" and without a line break after it.
    EXPECT_EQ(view->string(), QStringLiteral("[notes-more](media/%1/notes-more.pdf)").arg(id));
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(gone));
}

TEST_F(MediaInsertion, AMediaFolderLinkedOutOfTheLibraryIsRefused)
{
    const qint64 id = 17000000000001;
    openArticle(id, "Text\n");
    const QString outside = home + QStringLiteral("/outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/docs")));
    // The link takes the place of the media folder, so media must not exist yet. A copy that
    // followed it would land in outside, beyond the library.
    ASSERT_TRUE(QFile::link(outside, library + QStringLiteral("/docs/media")));
    const QString shot = file(QStringLiteral("in/a.png"), pngBytes(20, Qt::red));

    EXPECT_FALSE(view->doCopyFilesInLibrary({shot}, 0, false));
    EXPECT_EQ(view->string(), QStringLiteral("Text\n"));
    // Folders are listed as well as files, so even creating the article's own subfolder behind the
    // link would fail the test.
    EXPECT_TRUE(QDir(outside).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(shot));
}

TEST_F(MediaInsertion, ExternalFoldersPlaceFilesByTheirFolderType)
{
    struct Case {
        qint64 type;
        const char *expectedText;
        const char *expectedFile; // relative to the external folder
    };
    // Type 10 puts the file in a media folder beside the document and links it relatively. Type 11
    // uses the media folder at the root of the external folder, and the link starts with a slash.
    const Case cases[] = {
        {10, "[report-1-](media/report-1--1.pdf)Doc\n", "sub/media/report-1--1.pdf"},
        {11, "[report-1-](/media/report-1--1.pdf)Doc\n", "media/report-1--1.pdf"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        const QString folder = c.type == 10 ? QStringLiteral("ext/sub/media") : QStringLiteral("ext/media");
        // Parentheses become "-", so report(1).pdf wants the name report-1-.pdf. That name is
        // taken here by other bytes, so the copy has to become report-1--1.pdf.
        file(folder + QStringLiteral("/report-1-.pdf"), "an older report");
        openExternal(QStringLiteral("sub/doc.md"), c.type, QStringLiteral("media"));
        const QString report = file(QStringLiteral("in/report(1).pdf"), "%PDF-1.4 report");
        ASSERT_TRUE(view->doCopyFilesInLibrary({report}, 0, false));
        EXPECT_EQ(view->string(), QLatin1String(c.expectedText));
        EXPECT_EQ(VornTest::readFile(home + QStringLiteral("/ext/") + QLatin1String(c.expectedFile)), "%PDF-1.4 report");
        EXPECT_EQ(VornTest::readFile(home + QLatin1Char('/') + folder + QStringLiteral("/report-1-.pdf")), "an older report");
        // Closes the window and document before the next case swaps the source. SetUp is not run
        // again, so both cases share one home; the fixture's own TearDown later finds both
        // pointers empty, which does no harm.
        TearDown();
    }
}

TEST_F(MediaInsertion, WithoutAMediaFolderDroppedFilesGoInAsPathsInDropOrder)
{
    openExternal(QStringLiteral("doc.md"), 10, QStringLiteral("media"), false);
    const QString a = file(QStringLiteral("in/a.txt"), "a");
    const QString b = file(QStringLiteral("in/b.txt"), "b");
    ASSERT_TRUE(drop(files({a, b}), 4)); // after "Doc\n": the end of the line above
    // Index 4 moves to 3, before the line break, so the first path follows "Doc" directly. Each
    // path brings its own line break, and the document's original one comes last.
    EXPECT_EQ(view->string(), QStringLiteral("Doc") + a + QLatin1Char('\n') + b + QStringLiteral("\n\n"));
}

TEST_F(MediaInsertion, UploadsLinkInInputOrderAtAPlaceThatFollowsEdits)
{
    open(QString()); // untitled: its images are uploaded
    const QString a = file(QStringLiteral("in/a.png"), pngBytes(20, Qt::red));
    const QString fail = file(QStringLiteral("in/fail.png"), pngBytes(20, Qt::green));
    const QString c = file(QStringLiteral("in/c.png"), pngBytes(20, Qt::blue));

    // No account: an alert, nothing inserted, nothing started.
    EXPECT_FALSE(view->doCopyFilesInLibrary({a}, 0, false));
    EXPECT_FALSE(drop(files({a}), 0)); // nor as the addresses of a drop
    ASSERT_EQ(alerts->alerts.size(), 2);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
    EXPECT_EQ(alerts->alerts[1].messageText, QStringLiteral("Error:"));
    EXPECT_TRUE(view->string().isEmpty());
    // Forgets the two alerts about the missing account, so the count below covers the refused
    // upload alone.
    alerts->clear();

    useUploadDouble();
    ASSERT_TRUE(view->doCopyFilesInLibrary({a, fail, c}, 0, false));
    // Typed while the uploads are still waiting, since the double answers on a later turn. The
    // remembered place must move from 0 to 6, or the links would land before "typed ".
    view->insertText(QStringLiteral("typed "), TextRange{0, 0});
    ASSERT_TRUE(waitForTransfers());
    EXPECT_EQ(uploads, (QStringList{QStringLiteral("a.png"), QStringLiteral("fail.png"), QStringLiteral("c.png")}));
    // The answers came as c, fail, a, yet the links stand in input order. The refused picture
    // leaves neither a link nor an empty line.
    EXPECT_EQ(view->string(), QStringLiteral("typed ![a](http://127.0.0.1:1/u/a.png)\n![c](http://127.0.0.1:1/u/c.png)\n"));
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QStringLiteral("fail.png")));
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QStringLiteral("upload refused")));
}

TEST_F(MediaInsertion, PastedScreenshotsBecomeNewFilesLinkedBeforeTheKeptSelection)
{
    const qint64 id = 17000000000002;
    openArticle(id, "Hello world\n");
    // 200 pixels at 144 dpi are 100 points wide at 72 dpi, which is where the "-w100" in the
    // expected link text comes from. At the default 72 dpi this case would not tell pixels from
    // points.
    QImage shot = QImage::fromData(pngBytes(200, Qt::red, 144));
    ASSERT_FALSE(shot.isNull());
    auto *data = new QMimeData;
    data->setImageData(shot);
    QGuiApplication::clipboard()->setMimeData(data);
    const QString media = library + QStringLiteral("/docs/media/%1").arg(id);

    // Selects "world". The picture must go in front of it and not replace it.
    view->setSelectedRange({6, 5});
    view->pasteToPNG(nullptr);
    ASSERT_EQ(mediaFiles(media).size(), 1);
    const QString png = mediaFiles(media).first();
    EXPECT_TRUE(png.endsWith(QStringLiteral(".png")));
    // The file name is made up during the paste, so it is read from the folder instead of being
    // expected in advance.
    const QString link = QStringLiteral("![-w100](media/%1/%2)\n").arg(id).arg(png);
    EXPECT_EQ(view->string(), QStringLiteral("Hello ") + link + QStringLiteral("world\n"));
    // The selection keeps its length of 5 and moves on by the length of the link, so it still
    // covers "world".
    EXPECT_EQ(view->selectedRange(), (TextRange{int(6 + link.size()), 5}));

    // The same clipboard through the ordinary paste gives a JPEG, while pasteToPNG gave a PNG.
    // Filtering by extension leaves the first file out of the count.
    view->paste(nullptr);
    QStringList jpegs = mediaFiles(media).filter(QStringLiteral(".jpg"));
    ASSERT_EQ(jpegs.size(), 1);
    EXPECT_TRUE(view->string().contains(QStringLiteral("(media/%1/%2)").arg(id).arg(jpegs.first())));
}

// A picture pasted at the end of a long text: the caret goes on after its link and the view
// follows it, so the paste is seen to have happened.
TEST_F(MediaInsertion, APicturePastedAtTheEndLeavesTheCaretAfterItsLinkInView)
{
    QByteArray text;
    for (int i = 0; i < 80; ++i) {
        text += "line " + QByteArray::number(i) + "\n";
    }
    openArticle(17000000000005, text);
    auto *data = new QMimeData;
    data->setImageData(QImage::fromData(pngBytes(40, Qt::red)));
    QGuiApplication::clipboard()->setMimeData(data);
    // The byte count serves as a character index because the text is plain ASCII. It puts the
    // caret on the empty line after the last break.
    view->setSelectedRange(TextRange{int(text.size()), 0});
    // Scrolls to the end beforehand, so the check below is whether the view keeps up with the line
    // the paste adds.
    view->scrollRangeToVisible(view->selectedRange());
    QApplication::processEvents();

    view->paste(nullptr);
    ASSERT_TRUE(view->string().endsWith(QStringLiteral(".jpg)\n")));
    EXPECT_EQ(view->selectedRange(), (TextRange{int(view->string().size()), 0}));
    const QRectF caret = view->textLayout()->lineFragmentRect(view->selectedRange().location);
    // (The bare view's content ends with the text: the caret's empty last line shows but its
    // bottom edge may lie past the end.)
    const QRectF visible = view->visibleRect();
    EXPECT_TRUE(caret.top() >= visible.top() && caret.center().y() <= visible.bottom())
        << caret.top() << " not within " << visible.top() << ".." << visible.bottom();
}

TEST_F(MediaInsertion, LibraryDocumentDragsAndUnknownContentAreRefused)
{
    openArticle(17000000000003, "Text\n");
    auto *documents = new QMimeData;
    documents->setData(kKPL_LIB_DOC_PASTEBOARD_TYPE, "17000000000004");
    // A file address travels with the library type, so the drag could also pass for an ordinary
    // file drop. The library type has to win.
    documents->setUrls({QUrl::fromLocalFile(library + QStringLiteral("/docs/17000000000004.md"))});
    EXPECT_FALSE(drop(documents, 0));
    auto *nothing = new QMimeData;
    nothing->setData(QStringLiteral("application/x-unknown"), "x");
    EXPECT_FALSE(view->performDragWithDraggingInfo(nothing, 0));
    // This call went straight to the view instead of through drop(), so the test still owns the
    // data.
    delete nothing;
    EXPECT_EQ(view->string(), QStringLiteral("Text\n"));
    // A refusal must come before anything is prepared on disk: not even an empty media folder may
    // appear.
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/docs/media")));
}

TEST(MediaInsertionText, LinkTextsLoseTheirSizeSuffixAndDropPointsMoveBeforeLineBreaks)
{
    // The suffix is a letter followed by digits up to the end, with an underscore before it taken
    // along: "shot_w640" gives "shot", but "shot-w640" keeps its dash. Without digits, as in
    // "shot_w", nothing goes, and "x" is not among the letters that count.
    const struct {
        const char *name;
        const char *text;
    } names[] = {
        {"shot_w640", "shot"}, {"shot-w640", "shot-"}, {"w640", ""},        {"ball", "ball"},
        {"shot_w", "shot_w"},  {"pic_C12", "pic"},     {"a_x640", "a_x640"}, {"map_r1", "map"},
    };
    for (const auto &c : names) {
        EXPECT_EQ(KPLMDTextView::linkTextOfFileName(QLatin1String(c.name)), QLatin1String(c.text)) << c.name;
    }

    KPLMDTextView view;
    view.setPlainText(QStringLiteral("\nab\n\ncd"));
    // The breaks are at 0, 3 and 4, and the length is 7. An index just after a break moves back by
    // one: 1 to 0, 4 to 3, 5 to 4. Index 0 has nothing before it, 2 is inside "ab" and 7 follows
    // "d", so these stay.
    const struct {
        int index;
        int fixed;
    } drops[] = {{0, 0}, {1, 0}, {2, 2}, {4, 3}, {5, 4}, {7, 7}};
    for (const auto &d : drops) {
        EXPECT_EQ(view.fixDragLocationCharacterIndex(d.index), d.fixed) << d.index;
    }
}

} // namespace
