// The main menu on a library window, driven with the mouse as a person drives it.
#include "app/AppDelegate.h"
#include "app/DynamicMenus.h"
#include "tests/library/ui/LibraryWindowFixture.h"

#include "app/KPLMainMenu.h"
#include "platform/ActionDispatcher.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QTest>

namespace {

// Sheets that put a window of their own up as they are made, as the export sheets' page
// renderers once did; each making is counted.
struct IntrusiveSheets {
    int made = 0;
    QList<QPointer<QWidget>> windows;

    void make()
    {
        ++made;
        auto *intruder = new QWidget;
        intruder->resize(80, 60);
        intruder->show();
        QApplication::setActiveWindow(intruder);
        windows << intruder;
    }
    // Answers the window's sheet requests.
    void answer(KPLBaseWindowController *window)
    {
        QObject::connect(window, &KPLBaseWindowController::saveToImageRequested, [this] { make(); });
        QObject::connect(window, &KPLBaseWindowController::saveToPdfRequested, [this] { make(); });
        QObject::connect(window, &KPLBaseWindowController::saveToEpubRequested, [this] { make(); });
        QObject::connect(window, &KPLBaseWindowController::uploadLocalImagesRequested, [this] { make(); });
        QObject::connect(window, &KPLBaseWindowController::publishRequested, [this] { make(); });
    }
    ~IntrusiveSheets()
    {
        qDeleteAll(windows);
    }
};

// Moves the mouse onto the item, in two steps as a hand does.
void hover(QMenu *menu, QAction *item)
{
    const QPoint at = menu->actionGeometry(item).center();
    QTest::mouseMove(menu, at + QPoint(-12, 0));
    QTest::mouseMove(menu, at);
}

// The library window's fixture under a name of its own (each test file has its own copy).
class LibraryWindowMenus : public LibraryWindow
{
};

} // namespace

TEST_F(LibraryWindowMenus, HoveringPublishInTheActionsMenuOpensItAndMakesNoSheet)
{
    IntrusiveSheets sheets;
    delegate.get()->setupMainMenu();
    owners().menus->setupUIData();
    KPLLibraryWindowController *window = openWindow();
    sheets.answer(window);
    auto *main = qobject_cast<QMainWindow *>(window->window());
    ASSERT_TRUE(main);
    ASSERT_FALSE(main->menuBar()->actions().isEmpty()) << "the main menu is on the window";
    // First, a click in the editor.
    ASSERT_TRUE(waitFor([window] { return window->editorVC() && window->editorVC()->textView(); }, 5000));
    KPLMDTextView *text = window->editorVC()->textView();
    QTest::mouseClick(text->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 20));
    text->setFocus();
    ASSERT_TRUE(waitFor([text] { return text->hasFocus(); }, 3000));

    KPLMainMenu *menu = owners().menus->mainMenu();
    QAction *actionsHolder = menu->itemAtPath(QStringLiteral("Actions"));
    QAction *publishHolder = menu->itemAtPath(QStringLiteral("Actions/Publish"));
    ASSERT_TRUE(actionsHolder && publishHolder && publishHolder->menu());
    QMenu *actions = actionsHolder->menu();
    QMenu *publish = publishHolder->menu();
    actions->popup(main->mapToGlobal(QPoint(40, 30)));
    ASSERT_TRUE(waitFor([actions] { return actions->isVisible(); }, 3000));
    hover(actions, publishHolder);
    ASSERT_TRUE(waitFor([publish] { return publish->isVisible(); }, 5000)) << "the submenu opens on hover";

    EXPECT_EQ(sheets.made, 0) << "opening a menu builds no sheet";
    EXPECT_TRUE(actions->isVisible()) << "nothing closed the menu while its submenu opened";
    // The sheets are offered: their requests are answered.
    for (const char *selector : {"shareCopyToOrSaveAsImage:", "shareSaveAsPDF:", "exportToEpub:",
                                 "publishMenuUploadLocalImagesToRemote:"}) {
        SCOPED_TRACE(selector);
        QAction *item = nullptr;
        for (QAction *each : publish->actions()) {
            if (ActionDispatcher::selectorOf(each) == QLatin1String(selector)) {
                item = each;
            }
        }
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->isEnabled());
    }
    // Moving on through the submenu and back keeps the program up.
    hover(publish, publish->actions().first());
    hover(actions, actions->actions().first());
    QApplication::processEvents();
    actions->hide();
    EXPECT_EQ(sheets.made, 0);
}
