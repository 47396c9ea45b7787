// The EPUB export sheet off-screen: set-up of its fields, the cover timers and the drop well,
// generating and saving, and what Share and Save offer.
#include "app/SharedServices.h"
#include "tests/export/epub/EpubFixture.h"

#include "app/StorageLocations.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/QueuedFilePanel.h"
#include "core/MyPreferences.h"
#include "export/KPLEpubCoverImageView.h"
#include "export/KPLSaveToEpubWindowController.h"
#include "library/KPLLibraryListDataItem.h"
#include "platform/NotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>

using namespace EpubTest;

namespace {

using RecordingPresenter = RecordingAlertPresenter;

// Runs the event loop until the condition holds or the time is up. Timers and queued signals are
// delivered only while events are processed, so a plain sleep would never see them. The condition
// is called many times and must have no side effects; it is asked once more at the end, so one
// that came true in the last turn still counts.
bool waitUntil(const std::function<bool()> &done, int ms = 20000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        // A turn is limited to about 10 ms, so the condition and the deadline are looked at again
        // even when events keep coming.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return done();
}

// Appends to what the field holds, one key press per character, so that the field reports a change
// for each as it does when someone types.
void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    // Moves the cursor to the end without selecting; with a selection the first character would
    // replace the old text.
    field->end(false);
    for (const QChar c : text) {
        // The key code can be 0 because a line edit inserts the text of the event and not its key.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
    }
}

// Drags `data` onto the well and drops it there; false when the well refused the drag.
bool drop(QWidget *well, QMimeData *data)
{
    const QPoint at = well->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &enter);
    // A widget that refuses the drag gets no drop in real use, so none is sent here either.
    if (!enter.isAccepted()) {
        return false;
    }
    QDropEvent event(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(well, &event);
    return event.isAccepted();
}

} // namespace

// Gives each test its own library, a presenter that records alerts and a file panel that answers
// from a queue, so that no dialog waits for a person. The usual course is to create a sheet, watch
// it, set its source, open it, and then generate.
class EpubSheetTest : public EpubLibrary
{
protected:
    void SetUp() override
    {
        // The base class comes first, since the lines below work on its library path.
        EpubLibrary::SetUp();
        delegate.makeWithMainLibrary(libPath);
        delegate.owners().services->setAlertPresenter(presenter);
        delegate.owners().services->setFilePanel(panel);
        // The preferences are shared by the whole process, and one of the tests types another
        // author, so the value is set anew each time.
        MyPreferences::sharedInstance()->setEpubAuthor(QStringLiteral("Stored Author"));
    }
    // Records the tags `sheet` ends with.
    void watch(KPLSaveToEpubWindowController &sheet)
    {
        // The observer is the connection's context object: the connection ends with it, so the
        // lambda can't write to the tags of a fixture that is gone.
        QObject::connect(&sheet, &KPLSaveToEpubWindowController::buttonClicked, &observer, [this](int tag) { tags << tag; });
    }

    QList<std::shared_ptr<KPLLibraryListDataItem>> rows(const QList<qint64> &ids)
    {
        QList<std::shared_ptr<KPLLibraryListDataItem>> items;
        for (qint64 id : ids) {
            // An id without an article yields a row over a default article instead of stopping the
            // test here.
            auto art = manager->itemDBArticleWithUUID(id);
            auto item = KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(
                std::make_shared<const KPLDBArticle>(art.value_or(KPLDBArticle())), *manager);
            item->setupTitleAndContentWithFileURL(
                QUrl::fromLocalFile(QStringLiteral("%1/docs/%2.md").arg(libPath).arg(id)));
            items << item;
        }
        return items;
    }

    KPLCatTreeItemPtr categoryNode(qint64 uuid)
    {
        KPLCatTreeItemPtr node;
        for (const auto &root : manager->getAllItemDBCatTree()) {
            // The node starts out null and is filled by the tree that holds the id; all roots are
            // searched because the category may be in any of them.
            KPLDBManager::fetchTreeItemWithCatUUID(uuid, root, &node);
        }
        return node;
    }

    // Shows the sheet and waits for the drawing of its set-up.
    void open(KPLSaveToEpubWindowController &sheet)
    {
        sheet.window()->show();
        // A failed ASSERT leaves only this helper and the calling test goes on, so its later
        // checks may fail as a consequence.
        ASSERT_TRUE(waitUntil([&] { return !sheet.isCoverDrawingPending(); }, 5000));
    }

    // Presses Generate and waits until the book is built (or not) and the panel has answered.
    std::optional<bool> generate(KPLSaveToEpubWindowController &sheet, const QString &answer)
    {
        // Stays empty when no answer arrives in time, which keeps a timeout apart from a book that
        // failed (false) and one that was built (true).
        std::optional<bool> finished;
        const auto c = QObject::connect(&sheet, &KPLSaveToEpubWindowController::bookFinished,
                                        [&finished](bool ok) { finished = ok; });
        // Counted before the click, so the wait below notices the panel of this call and not one
        // of an earlier call.
        const qsizetype panels = panel->savePanelsShown().size();
        // Must be queued before the click, because the panel may ask as soon as events are
        // processed. When no book is built the answer is not used up.
        panel->queueSaveAnswer(answer);
        sheet.btnSaveAs()->click();
        waitUntil([&] { return finished.has_value(); });
        // The lambda refers to a local variable while the sheet lives on, so the connection has to
        // end before this method returns.
        QObject::disconnect(c);
        if (finished.value_or(false)) {
            // The panel may come up after bookFinished, and only for a book that was built. The
            // extra round of events lets the work that follows its answer run.
            waitUntil([&] { return panel->savePanelsShown().size() > panels; }, 5000);
            QCoreApplication::processEvents();
        }
        return finished;
    }

    // One fixed file in the cache folder, so each new book takes the place of the one before.
    QString bookPath() { return delegate.owners().storage->applicationCacheDirURL().toLocalFile() + "/book.epub"; }

    AppDelegateHolder delegate;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    QObject observer;
    QList<int> tags;
};

TEST_F(EpubSheetTest, SetUpFillsNameAndStoredAuthorAndDrawsTheCoverOnce)
{
    KPLSaveToEpubWindowController sheet;
    watch(sheet);
    sheet.setupExportToLibraryCat(categoryNode(catA), QUrl::fromLocalFile(libPath));
    sheet.window()->show();
    EXPECT_EQ(sheet.tbBookName()->text(), "A");
    EXPECT_EQ(sheet.tbAuthor()->text(), "Stored Author");
    // Set-up only schedules the drawing: it is pending with a count of 0 here, and filling both
    // fields still leads to a single drawing.
    EXPECT_TRUE(sheet.isCoverDrawingPending());
    EXPECT_EQ(sheet.coverDrawingCount(), 0);
    ASSERT_TRUE(waitUntil([&] { return sheet.coverDrawingCount() > 0; }, 5000));
    EXPECT_EQ(sheet.coverDrawingCount(), 1);
    // Drawn anew from the same two texts and compared by pixels, which proves that the cover shows
    // both the name and the author.
    EXPECT_EQ(sheet.coverImageView()->image(), KPLEpubCoverImageView::coverImageWithName("A", "Stored Author"));
    EXPECT_FALSE(sheet.isCoverDrawingPending());

    // Rows name the book after the first row; the document after its title.
    sheet.setupExportToLibraryListItems(rows({a2, a1}), QUrl::fromLocalFile(libPath));
    // The first row given is a2, so the order of the list decides the name, not the order in the
    // library.
    EXPECT_EQ(sheet.tbBookName()->text(), "Second page");
    EXPECT_EQ(sheet.exportType(), 1);
}

TEST_F(EpubSheetTest, TypingStoresTheAuthorAndDrawsOnceAfterTheLastKey)
{
    KPLSaveToEpubWindowController sheet;
    watch(sheet);
    sheet.setupExportToLibraryCat(categoryNode(catA), QUrl::fromLocalFile(libPath));
    open(sheet);
    ASSERT_EQ(sheet.coverDrawingCount(), 1);
    // The author is set in one go and the name by keys, so there are four changes in all. They
    // must add one drawing, taking the count from 1 to 2.
    sheet.tbAuthor()->setText("Typed");
    typeInto(sheet.tbBookName(), "abc");
    EXPECT_EQ(MyPreferences::sharedInstance()->epubAuthor(), "Typed");
    EXPECT_EQ(sheet.makeCoverImageTimer()->interval(), 1000);
    EXPECT_TRUE(sheet.makeCoverImageTimer()->isActive());
    EXPECT_EQ(sheet.coverDrawingCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return !sheet.isCoverDrawingPending(); }, 5000));
    EXPECT_EQ(sheet.coverDrawingCount(), 2);
    // The category's name "A" was in the field, and the typed "abc" went behind it.
    EXPECT_EQ(sheet.coverImageView()->image(), KPLEpubCoverImageView::coverImageWithName("Aabc", "Typed"));
}

TEST_F(EpubSheetTest, ADroppedImageStaysWhileTypingUntilANewSource)
{
    KPLSaveToEpubWindowController sheet;
    watch(sheet);
    sheet.setupExportToLibraryCat(categoryNode(catA), QUrl::fromLocalFile(libPath));
    open(sheet);
    KPLEpubCoverImageView *well = sheet.coverImageView();

    // A file that is no image is refused, and the well keeps following the texts.
    ASSERT_TRUE(VornTest::writeFile(home("notes.txt"), "not an image"));
    QMimeData text;
    text.setUrls({QUrl::fromLocalFile(home("notes.txt"))});
    EXPECT_FALSE(drop(well, &text));
    // While this is true, the cover is drawn from the texts; a successful drop turns it to false
    // and a new source turns it back.
    EXPECT_TRUE(well->isCanChangeImage());

    QImage picture(30, 40, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QMimeData data;
    data.setImageData(picture);
    ASSERT_TRUE(drop(well, &data));
    EXPECT_FALSE(well->isCanChangeImage());
    EXPECT_EQ(well->image(), picture);

    typeInto(sheet.tbBookName(), "x");
    // Lets a timer that typing may have started run out. Otherwise a count of 1 could just mean
    // that the drawing is still to come.
    ASSERT_TRUE(waitUntil([&] { return !sheet.isCoverDrawingPending(); }, 5000));
    EXPECT_EQ(sheet.coverDrawingCount(), 1);
    EXPECT_EQ(well->image(), picture);

    // An image file dropped works the same.
    ASSERT_TRUE(VornTest::writeFile(home("cover.png"), pngBytes(8)));
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(home("cover.png"))});
    ASSERT_TRUE(drop(well, &file));
    EXPECT_EQ(well->image().size(), QSize(8, 8));

    sheet.setupExportToLibraryListItems(rows({a1}), QUrl::fromLocalFile(libPath));
    EXPECT_TRUE(well->isCanChangeImage());
    ASSERT_TRUE(waitUntil([&] { return !sheet.isCoverDrawingPending(); }, 5000));
    EXPECT_EQ(sheet.coverDrawingCount(), 2);
    // The size of a drawn cover, so the dropped 8 by 8 picture is really gone.
    EXPECT_EQ(well->image().size(), QSize(900, 1180));
}

TEST_F(EpubSheetTest, GenerateSavesTheBookOverAFileThePanelAgreedToReplace)
{
    KPLSaveToEpubWindowController sheet;
    watch(sheet);
    sheet.setupExportToLibraryListItems(rows({a1, a2}), QUrl::fromLocalFile(libPath));
    open(sheet);
    // A slash would split the file name into folders, so both the proposed name and the shared
    // copy use "My-Book".
    sheet.tbBookName()->setText("My/Book");
    const QString target = home("out/existing.epub");
    ASSERT_TRUE(VornTest::writeFile(target, "an older file"));

    EXPECT_EQ(generate(sheet, target), std::optional<bool>(true));
    // Saving may still be going on when generate returns. If it fails, the texts of the alerts are
    // printed to tell why.
    ASSERT_TRUE(waitUntil([&] { return !tags.isEmpty(); }, 5000)) << presenter->texts(QStringLiteral(" ")).join('\n').toStdString();
    EXPECT_EQ(tags, QList<int>{11});
    // The saved file must be the cached book byte for byte, with nothing left of the older file.
    EXPECT_EQ(VornTest::readFile(target), VornTest::readFile(bookPath()));
    // The EPUB container format requires this entry to be first in the archive.
    EXPECT_EQ(readZip(target).first().name, "mimetype");
    ASSERT_EQ(panel->savePanelsShown().size(), 1);
    EXPECT_EQ(panel->savePanelsShown().first().proposedName, "My-Book.epub");
    EXPECT_EQ(panel->savePanelsShown().first().allowedFileTypes, QStringList{"epub"});
    EXPECT_EQ(sheet.lastResult().pages, 2);
    EXPECT_TRUE(presenter->alerts.isEmpty()) << presenter->texts(QStringLiteral(" ")).join('\n').toStdString();

    // Share hands on a copy named after the book.
    ASSERT_TRUE(sheet.isShareable());
    QString error;
    // The copy lies in a folder of its own because the cached file is named book.epub whatever the
    // title is.
    const QString shared = sheet.shareFilePath(&error);
    EXPECT_TRUE(shared.endsWith("/vorn_epubs/My-Book.epub")) << shared.toStdString();
    EXPECT_EQ(VornTest::readFile(shared), VornTest::readFile(bookPath()));
}

TEST_F(EpubSheetTest, WithoutPagesTheSheetSaysSoAndOffersNoSave)
{
    const qint64 gone = addDoc({}, QByteArray());
    KPLDocument outside;
    ASSERT_TRUE(VornTest::writeFile(home("notes/outside.md"), "# Outside\n"));
    QString readError;
    // The document must be read before it can be a source; it is a valid page, and only its place
    // outside the library rules it out.
    ASSERT_TRUE(outside.readFromURL(QUrl::fromLocalFile(home("notes/outside.md")), KPLDocument::markdownTypeName(),
                                    &readError));

    KPLSaveToEpubWindowController sheet;

    watch(sheet);
    sheet.setupExportToLibraryListItems(rows({gone}), QUrl::fromLocalFile(libPath));
    open(sheet);
    EXPECT_EQ(generate(sheet, home("never.epub")), std::optional<bool>(false));
    sheet.setDoc(&outside);
    // The name comes from the file, in lower case, and not from the heading "Outside".
    EXPECT_EQ(sheet.tbBookName()->text(), "outside");
    EXPECT_EQ(generate(sheet, home("never.epub")), std::optional<bool>(false));

    // One alert for each failed attempt, in the order of the attempts.
    ASSERT_EQ(presenter->count(), 2);
    EXPECT_TRUE(presenter->texts(QStringLiteral(" "))[0].contains("No page of the book could be made")) << presenter->texts(QStringLiteral(" "))[0].toStdString();
    EXPECT_TRUE(presenter->texts(QStringLiteral(" "))[1].contains("not in the library")) << presenter->texts(QStringLiteral(" "))[1].toStdString();
    EXPECT_TRUE(panel->savePanelsShown().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home("never.epub")));
    EXPECT_FALSE(sheet.isShareable());
    QString error;
    EXPECT_TRUE(sheet.shareFilePath(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // A failure ends nothing: the sheet stays up, so another source can be chosen.
    EXPECT_TRUE(tags.isEmpty());
}

TEST_F(EpubSheetTest, ShareOffersOnlyTheBookBuiltForTheCurrentSource)
{
    KPLSaveToEpubWindowController sheet;
    watch(sheet);
    sheet.setupExportToLibraryListItems(rows({a2}), QUrl::fromLocalFile(libPath));
    open(sheet);
    EXPECT_FALSE(sheet.isShareable()); // nothing built yet, whatever the Caches folder holds
    // Cancelling the panel only declines the saving. The book counts as finished and can still be
    // shared.
    ASSERT_EQ(generate(sheet, QString()), std::optional<bool>(true)); // the panel is cancelled
    EXPECT_TRUE(sheet.isShareable());
    EXPECT_TRUE(sheet.btnSentToAction()->isEnabled());

    sheet.setupExportToLibraryCat(categoryNode(catA), QUrl::fromLocalFile(libPath));
    // The first book's file is still in the cache, but it belongs to the former source, so its
    // mere existence must not be enough.
    EXPECT_FALSE(sheet.isShareable());
    EXPECT_FALSE(sheet.btnSentToAction()->isEnabled());

    ASSERT_EQ(generate(sheet, QString()), std::optional<bool>(true));
    EXPECT_TRUE(sheet.isShareable());
    // Another export replaced the book file meanwhile.
    ASSERT_TRUE(VornTest::writeFile(bookPath() + ".other", "another book"));
    // QFile::rename doesn't overwrite, so the old file is removed first. The book is swapped for a
    // different file at the same path, which the sheet has to notice.
    ASSERT_TRUE(QFile::remove(bookPath()) && QFile::rename(bookPath() + ".other", bookPath()));
    EXPECT_FALSE(sheet.isShareable());
    sheet.saveAsEpubAction(nullptr);
    // Both panels come from the two generate calls. Saving now brings up an alert in place of a
    // third panel.
    EXPECT_EQ(panel->savePanelsShown().size(), 2);
    EXPECT_EQ(presenter->count(), 1);
}

TEST_F(EpubSheetTest, ABookOfAFormerSourceIsNotOffered)
{
    KPLSaveToEpubWindowController sheet;
    watch(sheet);
    sheet.setupExportToLibraryListItems(rows({a2}), QUrl::fromLocalFile(libPath));
    open(sheet);
    int finished = 0;
    QObject::connect(&sheet, &KPLSaveToEpubWindowController::bookFinished, [&finished] { ++finished; });
    panel->queueSaveAnswer(QString());
    sheet.btnSaveAs()->click();
    // The button is off while a book is built, so the same source can't be started twice.
    EXPECT_FALSE(sheet.btnSaveAs()->isEnabled());
    // A new source while the first book is built: only the second book is offered. Books are
    // built one at a time, so the first one's answer arrives first.
    sheet.setupExportToLibraryCat(categoryNode(catA), QUrl::fromLocalFile(libPath));
    EXPECT_TRUE(sheet.btnSaveAs()->isEnabled());
    ASSERT_EQ(generate(sheet, QString()), std::optional<bool>(true));
    // The first book ends without the signal, so the count is 1 and generate can't have taken its
    // answer for the second's.
    EXPECT_EQ(finished, 1);
    // Three pages are those of the category; the former source, a single row, would have given
    // one.
    EXPECT_EQ(sheet.lastResult().pages, 3);
    // Two answers were queued but only one was asked for, so no panel came up for the first book.
    EXPECT_EQ(panel->savePanelsShown().size(), 1);
}
