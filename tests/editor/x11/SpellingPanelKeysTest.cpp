// The Spelling panel on a real X server, where a window shown is not yet the one the keys go to:
// opened from its command, the panel takes the keys, so Escape and Ctrl+W close it instead of
// reaching the editor's window behind it.
#include "tests/editor/HighlighterTestSupport.h"

#include "editor/KPLMDTextViewKeyHook.h"
#include "editor/KPLSpellingPanel.h"
#include "editor/KPLTextCheckingController.h"
#include "platform/ActionDispatcher.h"

#include <QTest>

namespace {

struct SpellingPanelOnAnXServer : HighlighterFixture {
    KPLMDTextViewKeyHook keyHook;
    std::unique_ptr<KPLTextCheckingController> checking;
};

} // namespace

TEST_F(SpellingPanelOnAnXServer, OpenedFromItsCommandItTakesTheKeys)
{
    openHighlighted(QStringLiteral("teh wrold"));
    view->setDelegate(&keyHook);
    checking = std::make_unique<KPLTextCheckingController>(view, hl.get());
    QWidget *editor = view->window();
    editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    KPLSpellingPanel *panel = KPLSpellingPanel::shared();
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        view->setFocus();
        ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("showGuessPanel:"), nullptr, view));
        ASSERT_TRUE(panel->isVisible());
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel)) << "the keys stay with the editor's window";
        // Typed as a person types: to whatever holds the keys.
        QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(text(), QStringLiteral("teh wrold"));
        panel->hide();
        editor->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(editor));
    }
}
