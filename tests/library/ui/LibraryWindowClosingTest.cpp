// Closing a tab or a library window whose document's file was deleted under its edits.
#include "app/SharedServices.h"
#include "tests/library/ui/LibraryWindowFixture.h"

#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLUnsavedTextQuestion.h"

namespace {

using Answers = RecordingAlertPresenter;

class LibraryWindowClosing : public LibraryWindow
{
protected:
    // The shown document gets edits, then its file goes.
    KPLDocument *editAndDeleteShown(KPLLibraryWindowController *window)
    {
        KPLDocument *doc = window->editorVC() ? window->editorVC()->doc() : nullptr;
        EXPECT_TRUE(doc);
        if (doc) {
            doc->textStorage()->setPlainText(QStringLiteral("# Words typed after the file went\n"));
            EXPECT_TRUE(QFile::remove(doc->fileURL().toLocalFile()));
        }
        return doc;
    }
    std::shared_ptr<Answers> answers = std::make_shared<Answers>(KPLUnsavedTextQuestion::Cancel);
};

} // namespace

TEST_F(LibraryWindowClosing, ATabOrWindowWhoseFileWasDeletedAsksBeforeItsEditsGo)
{
    owners().services->setAlertPresenter(answers);
    KPLLibraryWindowController *window = openWindow(loose);
    // Both documents in tabs of their own.
    window->addNewOrReplaceLibraryTabByUUID(loose, false, true);
    window->addNewOrReplaceLibraryTabByUUID(inTop, false, true);
    KPLEditorWrapViewController *area = window->editorWrapViewVC();
    ASSERT_TRUE(waitFor([&] { return area->openTabCount() == 2 && window->editorVC() && window->editorVC()->doc()
                                      && window->editorVC()->doc()->libraryDocumentUUID() == inTop; }, 5000));
    KPLDocument *gone = editAndDeleteShown(window);
    ASSERT_TRUE(gone && gone->wouldLoseTextOnClose());

    // The tab (its close button): Cancel keeps it, Don't Save lets it go.
    KPLEditorTabItem *tab = nullptr;
    for (KPLEditorTabItem *item : area->editorViewsArr()) {
        if (item->VC() && item->VC()->doc() == gone) {
            tab = item;
        }
    }
    ASSERT_TRUE(tab);
    area->closeTabByTabItem(tab);
    ASSERT_EQ(answers->count(), 1);
    EXPECT_TRUE(answers->messageTexts()[0].contains(QStringLiteral("%1.md").arg(inTop)));
    EXPECT_EQ(area->openTabCount(), 2);
    answers->answer = KPLUnsavedTextQuestion::DontSave;
    area->closeTabByTabItem(tab);
    EXPECT_EQ(answers->count(), 2);
    ASSERT_TRUE(waitFor([&] { return area->openTabCount() == 1; }, 3000));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("%1/docs/%2.md").arg(lib).arg(inTop))) << "nothing written back";

    // The window with its last tab: Cancel keeps it open; Save writes the library file again.
    ASSERT_TRUE(waitFor([&] { return window->editorVC() && window->editorVC()->doc()
                                      && window->editorVC()->doc()->libraryDocumentUUID() == loose; }, 5000));
    editAndDeleteShown(window);
    answers->clear();
    answers->answer = KPLUnsavedTextQuestion::Cancel;
    window->window()->close();
    EXPECT_EQ(answers->count(), 1);
    EXPECT_TRUE(window->window()->isVisible());
    answers->answer = KPLUnsavedTextQuestion::Save;
    window->window()->close();
    EXPECT_EQ(answers->count(), 2);
    EXPECT_FALSE(window->window()->isVisible());
    QFile written(QStringLiteral("%1/docs/%2.md").arg(lib).arg(loose));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("# Words typed after the file went\n"));
}
