// The sheet base: settings, the weakly held document and the lazily made window that never closes
// itself.
#include <gtest/gtest.h>

#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "publish/KPLBasePublishingWindowController.h"

#include <QDialog>
#include <QKeyEvent>
#include <QCoreApplication>

namespace {

struct CountingSheet : KPLBasePublishingWindowController {
    int loaded = 0;
    int cancelled = 0;
    void windowDidLoad() override { ++loaded; }
    void cancelButtonAction(QObject *) override { ++cancelled; }
};

TEST(KPLBasePublishingWindowControllerTest, SettingsAreTheSharedObjectAndNoAccountIsSet)
{
    CountingSheet sheet;
    EXPECT_EQ(sheet.prfs(), MyPreferences::sharedInstance());
    EXPECT_EQ(sheet.serviceItem(), nullptr);
}

TEST(KPLBasePublishingWindowControllerTest, AClosedDocumentLeavesNoDocument)
{
    CountingSheet sheet;
    auto *doc = new KPLDocument;
    sheet.setDoc(doc);
    EXPECT_EQ(sheet.doc(), doc);
    delete doc;
    EXPECT_EQ(sheet.doc(), nullptr);
}

TEST(KPLBasePublishingWindowControllerTest, TheWindowIsMadeOnceAndEscapeCancelsWithoutClosingIt)
{
    CountingSheet sheet;
    EXPECT_FALSE(sheet.isWindowLoaded());
    QDialog *window = sheet.window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(sheet.window(), window);
    EXPECT_EQ(sheet.loaded, 1);
    EXPECT_EQ(window->windowModality(), Qt::WindowModal);

    window->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &escape);
    window->close();
    EXPECT_EQ(sheet.cancelled, 2);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
