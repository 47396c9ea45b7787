// Spelling while typing, the spelling commands, corrections and substitutions of the editor.
#include "app/SharedServices.h"
#include "tests/editor/HighlighterTestSupport.h"
#include "tests/editor/MarkdownCaseSupport.h"
#include "editor/KPLSpellingPanel.h"
#include "editor/KPLMDTextViewKeyHook.h"
#include "editor/KPLSpellingScanner.h"
#include "editor/KPLTextCheckingController.h"
#include "editor/HGMarkdownElementCache.h"

#include "app/KPLAlertPresenter.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/SystemBeep.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/spelling/SpellChecker.h"
#include "tests/kit/RecordingSpeechEngine.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QTest>

namespace {

bool waitUntil(const std::function<bool()> &done, int seconds = 20)
{
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// The words of `text` the scanner hands to spelling, with the highlighter's elements.
QStringList proseWords(const QString &text)
{
    const HGMarkdownElementCache elements = HGMarkdownElementCache::parse(text, 0);
    QStringList out;
    for (const TextRange &word : KPLSpellingScanner::words(text, 0, 0, int(text.size()), &elements)) {
        out << text.mid(word.location, word.length);
    }
    return out;
}

// A highlighted view with its checker and the editor's key hook, as an editor pane has them.
struct CheckingFixture : HighlighterFixture {
    KPLMDTextViewKeyHook keyHook;
    std::unique_ptr<KPLTextCheckingController> checking;

    void openChecked(const QString &text, const std::function<void(HGMarkdownHighlighter *)> &configure = {})
    {
        checking.reset();
        openHighlighted(text, kTestTheme, [this, configure](HGMarkdownHighlighter *h) {
            view->setDelegate(&keyHook);
            view->setContinuousSpellCheckingEnabled(MyPreferences::sharedInstance()->isContinuousSpellCheckingEnabled());
            view->setAutomaticSpellingCorrectionEnabled(
                MyPreferences::sharedInstance()->isAutomaticSpellingCorrectionEnabled());
            checking = std::make_unique<KPLTextCheckingController>(view, h);
            if (configure) {
                configure(h);
            }
        });
    }
    // The texts of the marked words.
    QStringList marked()
    {
        QStringList out;
        for (const TextRange &r : checking->misspelledRanges()) {
            out << text().mid(r.location, r.length);
        }
        return out;
    }
    void key(Qt::Key key, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(view, &press);
    }
    void type(const QString &text)
    {
        for (QChar c : text) {
            if (c == QLatin1Char('\n')) {
                key(Qt::Key_Return, QStringLiteral("\r"));
            } else {
                key(c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown, QString(c));
            }
        }
    }
    void backspace() { key(Qt::Key_Backspace, QStringLiteral("\b")); }
    void caretAtEnd() { view->setSelectedRange(TextRange{int(text().size()), 0}); }
    void TearDown() override
    {
        checking.reset();
        HighlighterFixture::TearDown();
    }
};

// A second editor on a document of its own.
struct SecondEditor {
    std::unique_ptr<KPLDocument> doc = std::make_unique<KPLDocument>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    KPLMDTextView *view = nullptr;
    std::unique_ptr<HGMarkdownHighlighter> hl;
    std::unique_ptr<KPLTextCheckingController> checking;

    explicit SecondEditor(const QString &text)
    {
        doc->textStorage()->setPlainText(text);
        view = new KPLMDTextView(window.get());
        view->setTextStorage(doc->textStorage());
        view->resize(500, 300);
        window->resize(500, 300);
        view->setContinuousSpellCheckingEnabled(MyPreferences::sharedInstance()->isContinuousSpellCheckingEnabled());
        hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
        checking = std::make_unique<KPLTextCheckingController>(view, hl.get());
        window->show();
        hl->activate();
    }
    ~SecondEditor()
    {
        checking.reset();
        hl.reset();
        window.reset();
    }
    QStringList marked() const
    {
        QStringList out;
        for (const TextRange &r : checking->misspelledRanges()) {
            out << view->string().mid(r.location, r.length);
        }
        return out;
    }
};

} // namespace

TEST(SpellingScanner, OnlyProseWordsAreChecked)
{
    struct Case {
        const char *text;
        QStringList words;
    };
    const QList<Case> cases = {
        {"teh quick", {"teh", "quick"}},
        {"a `teh` b", {}},
        {"```\nteh wrng\n```\nok", {"ok"}},
        {"    teh wrng\n", {}},
        {"see https://example.com/teh and www.teh.org or me@teh.org", {"see", "and", "or"}},
        {"<http://teh.org> <me@teh.org>", {}},
        {"[teh label](http://x.org/wrng \"tilte\")", {"teh", "label"}},
        {"![teh alt](pics/wrng.png)", {"teh", "alt"}},
        {"[teh][refx]\n\n[refx]: http://x.org/wrng", {"teh"}},
        {"<span class=\"wrng\">teh</span>", {"teh"}},
        {"<div class=\"wrng\">\nteh\n</div>", {"teh"}},
        {"<!-- teh wrng -->", {}},
        {"$teh$ and $$wrng$$", {"and"}},
        {"don't it\u2019s dogs' teh_x x_teh teh2 2teh a", {"don't", "it\u2019s", "dogs"}},
        {"teh.md readme ~/wrng/path ./wrng", {"readme"}},
        {"\u4e2d\u6587 teh", {"teh"}},
        {"&amp; teh", {"teh"}},
    };
    for (const Case &c : cases) {
        QStringList expected;
        for (const QString &w : c.words) {
            expected << w;
        }
        EXPECT_EQ(proseWords(QString::fromUtf8(c.text)), expected) << c.text;
    }
}

TEST_F(CheckingFixture, MisspeltProseIsMarkedButNothingInCodeOrAddresses)
{
    openChecked(QStringLiteral("teh quick fox\n\n```\nteh code\n```\n\nsee https://example.com/wrng and `teh` and "
                               "[teh](http://x.org/wrng)\n"));
    EXPECT_EQ(marked(), (QStringList{QStringLiteral("teh"), QStringLiteral("teh")}));
    const QList<TextRange> ranges = checking->misspelledRanges();
    ASSERT_EQ(ranges.size(), 2);
    EXPECT_EQ(ranges.first(), (TextRange{0, 3}));
    EXPECT_EQ(ranges.last().location, text().indexOf(QStringLiteral("[teh]")) + 1);
    // Marks are no part of the text.
    EXPECT_FALSE(doc->textStorage()->isModified());
    EXPECT_EQ(doc->textStorage()->availableUndoSteps(), 0);
}

TEST_F(CheckingFixture, TheContextMenuOffersGuessesAndAGuessReplacesTheWordInOneUndoStep)
{
    openChecked(QStringLiteral("teh quick"));
    QMenu menu;
    auto *existing = menu.addAction(QStringLiteral("Copy"));
    checking->addSpellingItems(&menu, existing, 1);
    QStringList titles;
    for (QAction *a : menu.actions()) {
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    ASSERT_GE(titles.size(), 6);
    EXPECT_EQ(titles.first(), QStringLiteral("the"));
    EXPECT_LE(titles.indexOf(QStringLiteral("-")), 5); // at most five guesses
    EXPECT_TRUE(titles.contains(QStringLiteral("Ignore Spelling")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Learn Spelling")));
    EXPECT_EQ(titles.last(), QStringLiteral("Copy"));

    menu.actions().first()->trigger();
    EXPECT_EQ(text(), QStringLiteral("the quick"));
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("teh quick"));
    EXPECT_FALSE(doc->textStorage()->isUndoAvailable());

    // A word spelt right, or one in code, gets no spelling items.
    for (int position : {6}) {
        QMenu plain;
        checking->addSpellingItems(&plain, nullptr, position);
        EXPECT_TRUE(plain.actions().isEmpty());
    }
    openChecked(QStringLiteral("`teh` quick"));
    QMenu code;
    checking->addSpellingItems(&code, nullptr, 2);
    EXPECT_TRUE(code.actions().isEmpty());
}

TEST_F(CheckingFixture, LearnSpellingUnmarksTheWordInEveryOpenEditor)
{
    openChecked(QStringLiteral("a vornword here and teh"));
    SecondEditor other(QStringLiteral("the other vornword"));
    ASSERT_TRUE(waitUntil([&] { return other.marked() == QStringList{QStringLiteral("vornword")}; }));
    ASSERT_EQ(marked(), (QStringList{QStringLiteral("vornword"), QStringLiteral("teh")}));

    QMenu menu;
    checking->addSpellingItems(&menu, nullptr, 4);
    QAction *learn = nullptr;
    for (QAction *a : menu.actions()) {
        if (a->text() == QLatin1String("Learn Spelling")) {
            learn = a;
        }
    }
    ASSERT_TRUE(learn);
    learn->trigger();
    EXPECT_EQ(marked(), QStringList{QStringLiteral("teh")});
    EXPECT_TRUE(other.marked().isEmpty());
    EXPECT_TRUE(SpellChecker(QStringList{QStringLiteral("en_US")}).isCorrect(QStringLiteral("vornword")));
}

TEST_F(CheckingFixture, IgnoreSpellingUnmarksTheWordInThisDocumentOnly)
{
    openChecked(QStringLiteral("teh wrold teh"));
    SecondEditor other(QStringLiteral("teh"));
    ASSERT_TRUE(waitUntil([&] { return other.marked() == QStringList{QStringLiteral("teh")}; }));
    checking->ignoreSpelling(QStringLiteral("teh"));
    EXPECT_EQ(marked(), QStringList{QStringLiteral("wrold")});
    EXPECT_EQ(checking->ignoredWords(), QStringList{QStringLiteral("teh")});
    EXPECT_EQ(other.marked(), QStringList{QStringLiteral("teh")});
    // Typed again in the same document it stays unmarked.
    caretAtEnd();
    type(QStringLiteral(" teh "));
    ASSERT_TRUE(settle());
    EXPECT_EQ(marked(), QStringList{QStringLiteral("wrold")});
}

TEST_F(CheckingFixture, AWordIsMarkedOnlyOnceItIsTyped)
{
    openChecked(QStringLiteral("quick "));
    caretAtEnd();
    type(QStringLiteral("teh"));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(marked().isEmpty()) << "still being typed";
    type(QStringLiteral(" "));
    ASSERT_TRUE(settle());
    EXPECT_EQ(marked(), QStringList{QStringLiteral("teh")});
    // Typing on at its end takes the mark away until the word is finished again.
    view->setSelectedRange(TextRange{9, 0});
    type(QStringLiteral("re"));
    EXPECT_TRUE(marked().isEmpty());
    ASSERT_TRUE(settle());
    view->setSelectedRange(TextRange{0, 0}); // the caret leaves the word
    ASSERT_TRUE(waitUntil([&] { return marked() == QStringList{QStringLiteral("tehre")}; }));
}

TEST_F(CheckingFixture, CheckSpellingWhileTypingSwitchesEveryEditorAtOnceAndIsKept)
{
    MyPreferences::sharedInstance()->setIsContinuousSpellCheckingEnabled(true);
    openChecked(QStringLiteral("teh one"));
    SecondEditor other(QStringLiteral("teh two"));
    ASSERT_TRUE(waitUntil([&] { return !other.marked().isEmpty(); }));
    QAction item;
    item.setCheckable(true);
    item.setProperty("selector", QStringLiteral("toggleContinuousSpellChecking:"));
    EXPECT_TRUE(ActionDispatcher::validate(&item, view));
    EXPECT_TRUE(item.isChecked());

    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("toggleContinuousSpellChecking:"), &item, view));
    EXPECT_FALSE(MyPreferences::sharedInstance()->isContinuousSpellCheckingEnabled());
    EXPECT_TRUE(marked().isEmpty());
    EXPECT_TRUE(other.marked().isEmpty());
    EXPECT_TRUE(ActionDispatcher::validate(&item, view));
    EXPECT_FALSE(item.isChecked());

    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("toggleContinuousSpellChecking:"), &item, view));
    EXPECT_TRUE(MyPreferences::sharedInstance()->isContinuousSpellCheckingEnabled());
    EXPECT_EQ(marked(), QStringList{QStringLiteral("teh")});
    EXPECT_EQ(other.marked(), QStringList{QStringLiteral("teh")});
}

TEST_F(CheckingFixture, GrammarCheckingStaysDisabled)
{
    openChecked(QStringLiteral("text"));
    QAction item;
    item.setProperty("selector", QStringLiteral("toggleGrammarChecking:"));
    EXPECT_FALSE(ActionDispatcher::validate(&item, view));
}

TEST_F(CheckingFixture, CheckDocumentNowSelectsTheNextMisspeltWordAndStartsAgainAtTheTop)
{
    openChecked(QStringLiteral("teh quick `wrng` brwn fox\n\njumpd over"));
    int beeps = 0;
    SystemBeep::setHandler([&] { ++beeps; });
    const auto next = [&] {
        EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("checkSpelling:"), nullptr, view));
        const TextRange r = view->selectedRange();
        return text().mid(r.location, r.length);
    };
    view->setSelectedRange(TextRange{5, 0});
    EXPECT_EQ(next(), QStringLiteral("brwn"));
    EXPECT_EQ(next(), QStringLiteral("jumpd"));
    EXPECT_EQ(next(), QStringLiteral("teh"));
    EXPECT_EQ(beeps, 0);
    openChecked(QStringLiteral("all words right"));
    next();
    EXPECT_EQ(beeps, 1);
    SystemBeep::setHandler({});
}

TEST_F(CheckingFixture, CorrectSpellingAutomaticallyReplacesAWordWhenItEndsAsOneUndoStep)
{
    MyPreferences::sharedInstance()->setIsAutomaticSpellingCorrectionEnabled(true);
    openChecked(QString());
    ASSERT_TRUE(view->isAutomaticSpellingCorrectionEnabled());
    type(QStringLiteral("teh "));
    EXPECT_EQ(text(), QStringLiteral("the "));
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("teh "));
    view->redo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("the "));
    // A Backspace right after the correction takes it back.
    type(QStringLiteral("qiuck."));
    EXPECT_EQ(text(), QStringLiteral("the quick."));
    backspace();
    EXPECT_EQ(text(), QStringLiteral("the qiuck."));
    backspace();
    EXPECT_EQ(text(), QStringLiteral("the qiuck"));
    // A correction taken back is not made again; none is made in code.
    type(QStringLiteral(" `teh qiuck "));
    EXPECT_EQ(text(), QStringLiteral("the qiuck `teh qiuck "));
    // The setting reaches every editor at once.
    MyPreferences::sharedInstance()->setIsAutomaticSpellingCorrectionEnabled(false);
    EXPECT_FALSE(view->isAutomaticSpellingCorrectionEnabled());
}

TEST_F(CheckingFixture, SubstitutionsApplyWhileTypingButNeverInCodeOrMath)
{
    struct Case {
        const char *toggle;
        const char *before; // the caret at its end
        const char *typed;
        const char *after;
    };
    const QList<Case> cases = {
        {"toggleAutomaticQuoteSubstitution:", "", "\"Hi,\" she said", "\u201CHi,\u201D she said"},
        {"toggleAutomaticQuoteSubstitution:", "", "it's 'so'", "it\u2019s \u2018so\u2019"},
        {"toggleAutomaticQuoteSubstitution:", "a `b ", "\"c\"", "a `b \"c\""},
        {"toggleAutomaticQuoteSubstitution:", "```\n", "\"c\"", "```\n\"c\""},
        {"toggleAutomaticQuoteSubstitution:", "see $x ", "'", "see $x '"},
        {"toggleAutomaticQuoteSubstitution:", "<a href=", "\"x\"", "<a href=\"x\""},
        {"toggleAutomaticQuoteSubstitution:", "[a](url ", "\"t\"", "[a](url \"t\""},
        {"toggleAutomaticDashSubstitution:", "a", "--b -- c", "a\u2014b \u2014 c"},
        {"toggleAutomaticDashSubstitution:", "", "---\n", "---\n"},
        {"toggleAutomaticDashSubstitution:", "", "-- x", "-- x"},
        {"toggleAutomaticDashSubstitution:", "a <!", "-- x -->", "a <!-- x -->"},
        {"toggleAutomaticDashSubstitution:", "| a |", "--x", "| a |--x"},
        {"toggleAutomaticDashSubstitution:", "x `a", "--b", "x `a--b"},
        {"toggleAutomaticTextReplacement:", "", "(c) (tm) (R) wait... 1/2 3/4.", "\u00A9 \u2122 \u00AE wait\u2026 \u00BD \u00BE."},
        {"toggleAutomaticTextReplacement:", "", "11/2 1/2/3 1/25 a.b", "11/2 1/2/3 1/25 a.b"},
        {"toggleAutomaticTextReplacement:", "`", "(c) ", "`(c) "},
        {"toggleAutomaticLinkDetection:", "see ", "https://example.org/a. ", "see <https://example.org/a>. "},
        {"toggleAutomaticLinkDetection:", "", "[a](https://x.org ", "[a](https://x.org "},
        {"toggleAutomaticLinkDetection:", "[x]: ", "https://x.org ", "[x]: https://x.org "},
        {"toggleAutomaticLinkDetection:", "", "www.x.org ftp ", "www.x.org ftp "},
    };
    for (const Case &c : cases) {
        openChecked(QString::fromUtf8(c.before), [](HGMarkdownHighlighter *h) { h->setIsEnableLaTeX(true); });
        ASSERT_TRUE(ActionDispatcher::sendAction(QString::fromLatin1(c.toggle), nullptr, view));
        caretAtEnd();
        type(QString::fromUtf8(c.typed));
        EXPECT_EQ(text(), QString::fromUtf8(c.after)) << c.toggle << " " << c.typed;
    }
}

TEST_F(CheckingFixture, SubstitutionsAreOffInANewEditorAndToggleWithACheckMark)
{
    openChecked(QString());
    type(QStringLiteral("\"a\" -- b (c) https://x.org "));
    EXPECT_EQ(text(), QStringLiteral("\"a\" -- b (c) https://x.org "));
    for (const char *selector : {"toggleAutomaticQuoteSubstitution:", "toggleAutomaticDashSubstitution:",
                                 "toggleAutomaticLinkDetection:", "toggleAutomaticTextReplacement:"}) {
        QAction item;
        item.setCheckable(true);
        item.setProperty("selector", QString::fromLatin1(selector));
        EXPECT_TRUE(ActionDispatcher::validate(&item, view)) << selector;
        EXPECT_FALSE(item.isChecked()) << selector;
        ASSERT_TRUE(ActionDispatcher::sendAction(QString::fromLatin1(selector), &item, view));
        ActionDispatcher::validate(&item, view);
        EXPECT_TRUE(item.isChecked()) << selector;
    }
}

TEST_F(CheckingFixture, EachSubstitutionIsOneUndoStepThatABackspaceRightAfterTakesBack)
{
    openChecked(QStringLiteral("x "));
    view->setAutomaticQuoteSubstitutionEnabled(true);
    view->setAutomaticDashSubstitutionEnabled(true);
    caretAtEnd();
    type(QStringLiteral("\""));
    EXPECT_EQ(text(), QStringLiteral("x \u201C"));
    backspace();
    EXPECT_EQ(text(), QStringLiteral("x \""));
    EXPECT_EQ(view->selectedRange(), (TextRange{3, 0}));
    backspace();
    EXPECT_EQ(text(), QStringLiteral("x "));

    type(QStringLiteral("a--b"));
    EXPECT_EQ(text(), QStringLiteral("x a\u2014b"));
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("x a--b"));
    // After the caret moved away and back, Backspace deletes as usual.
    view->redo(nullptr);
    type(QStringLiteral(" c--d"));
    view->setSelectedRange(TextRange{0, 0});
    caretAtEnd();
    backspace();
    EXPECT_EQ(text(), QStringLiteral("x a\u2014b c\u2014"));
}

TEST_F(CheckingFixture, StartSpeakingReadsTheSelectionOrTheWholeTextAndStopSpeakingStops)
{
    SpeechSynthesizer::shared()->setEngine(RecordingSpeechEngine::use());
    RecordingSpeechEngine::log().clear();
    openChecked(QStringLiteral("Hello there.\nSecond line."));
    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("startSpeaking:"), nullptr, view));
    EXPECT_TRUE(RecordingSpeechEngine::log().contains(QStringLiteral("Hello there.\nSecond line.")));
    EXPECT_TRUE(SpeechSynthesizer::shared()->isSpeaking());

    view->setSelectedRange(TextRange{6, 5});
    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("startSpeaking:"), nullptr, view));
    EXPECT_EQ(RecordingSpeechEngine::log().last(), QStringLiteral("there"));
    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("stopSpeaking:"), nullptr, view));
    EXPECT_EQ(RecordingSpeechEngine::log().last(), QStringLiteral("stop"));
    EXPECT_FALSE(SpeechSynthesizer::shared()->isSpeaking());
}

TEST_F(CheckingFixture, StartSpeakingWithoutASpeechEngineSaysSo)
{
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    openChecked(QStringLiteral("Hello"));
    app.owners().services->setAlertPresenter(alerts);
    SpeechSynthesizer::shared()->setEngine(QStringLiteral("no-such-engine"));
    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("startSpeaking:"), nullptr, view));
    ASSERT_EQ(alerts->alerts.size(), 1);
    EXPECT_EQ(alerts->alerts.first().messageText, QStringLiteral("Start Speaking needs a speech engine"));
    EXPECT_TRUE(alerts->alerts.first().informativeText.contains(QStringLiteral("speech-dispatcher")));
}

TEST_F(CheckingFixture, ShowSpellingAndGrammarWalksTheMisspeltWords)
{
    openChecked(QStringLiteral("teh wrold is qiuck"));
    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("showGuessPanel:"), nullptr, view));
    KPLSpellingPanel *panel = KPLSpellingPanel::shared();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->target(), checking.get());
    EXPECT_EQ(panel->misspelledWord(), QStringLiteral("teh"));
    EXPECT_EQ(panel->wordField()->text(), QStringLiteral("the"));
    EXPECT_EQ(panel->guessList()->item(0)->text(), QStringLiteral("the"));

    panel->change(); // one undo step, and on to the next word
    EXPECT_EQ(text(), QStringLiteral("the wrold is qiuck"));
    EXPECT_EQ(panel->misspelledWord(), QStringLiteral("wrold"));
    panel->ignore();
    EXPECT_EQ(checking->ignoredWords(), QStringList{QStringLiteral("wrold")});
    EXPECT_EQ(panel->misspelledWord(), QStringLiteral("qiuck"));
    panel->wordField()->setText(QStringLiteral("quick!"));
    panel->change();
    EXPECT_EQ(text(), QStringLiteral("the wrold is quick!"));
    EXPECT_TRUE(panel->misspelledWord().isEmpty());
    view->undo(nullptr);
    EXPECT_EQ(text(), QStringLiteral("the wrold is qiuck"));
    panel->hide();
}

// The panel opens over the editor's window, and Escape or Ctrl+W close it as they close the
// program's other small windows.
TEST_F(CheckingFixture, TheSpellingPanelOpensOverTheEditorAndClosesWithEscapeAndCtrlW)
{
    openChecked(QStringLiteral("teh wrold"));
    QWidget *editor = view->window();
    editor->move(300, 200);
    KPLSpellingPanel *panel = KPLSpellingPanel::shared();
    panel->hide();
    for (const auto &[key, modifiers] : {std::pair{Qt::Key_Escape, Qt::KeyboardModifiers()},
                                         std::pair{Qt::Key_W, Qt::KeyboardModifiers(Qt::ControlModifier)}}) {
        SCOPED_TRACE(QKeySequence(key | modifiers).toString().toStdString());
        ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("showGuessPanel:"), nullptr, view));
        ASSERT_TRUE(panel->isVisible());
        EXPECT_TRUE(editor->frameGeometry().contains(panel->frameGeometry().center()))
            << panel->frameGeometry().x() << "," << panel->frameGeometry().y();
        // The panel takes the keys: they reach it, not the editor behind it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
        QTest::keyClick(static_cast<QWidget *>(nullptr), key, modifiers);
        EXPECT_FALSE(panel->isVisible());
        panel->hide();
    }
}

TEST_F(CheckingFixture, SmartCopyPasteSpacesPastedWordsAndCutsWordsWithTheirSpace)
{
    struct Case {
        bool smart;
        const char *before; // marked: "|" the caret, «» the selection
        const char *action; // "paste:WORD" or "cut"
        const char *after;
    };
    const QList<Case> cases = {
        {true, "the| jumps", "paste:fox", "the fox| jumps"},
        {true, "the |jumps", "paste:fox", "the fox |jumps"},
        {true, "the«x»jumps", "paste:fox", "the fox |jumps"},
        {true, "a, |b", "paste:two lines\nhere", "a, two lines\nhere|b"},
        {true, "the «quick» fox", "cut", "the| fox"},
        {true, "«quick» fox", "cut", "|fox"},
        {true, "the «quick».", "cut", "the|."},
        {true, "the«quick»fox", "cut", "the|fox"},
        {false, "the|jumps", "paste:fox", "thefox|jumps"},
        {false, "the «quick» fox", "cut", "the | fox"},
    };
    for (const Case &c : cases) {
        const MarkedText before = MarkedText::parse(QString::fromUtf8(c.before));
        openChecked(before.text);
        view->setSmartInsertDeleteEnabled(c.smart);
        view->setSelectedRange(before.selection);
        const QString action = QString::fromUtf8(c.action);
        if (action.startsWith(QLatin1String("paste:"))) {
            QApplication::clipboard()->setText(action.mid(6));
            ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("paste:"), nullptr, view));
        } else {
            ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("cut:"), nullptr, view));
            EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("quick")) << c.before;
        }
        EXPECT_EQ(MarkedText::mark(text(), view->selectedRange()), QString::fromUtf8(c.after)) << c.before << " " << c.action;
        view->undo(nullptr);
        EXPECT_EQ(text(), before.text) << "one undo step: " << c.before;
    }
    // The menu item is a check mark of the view's switch.
    QAction item;
    item.setCheckable(true);
    item.setProperty("selector", QStringLiteral("toggleSmartInsertDelete:"));
    ASSERT_TRUE(ActionDispatcher::sendAction(QStringLiteral("toggleSmartInsertDelete:"), &item, view));
    EXPECT_TRUE(ActionDispatcher::validate(&item, view));
    EXPECT_EQ(item.isChecked(), view->isSmartInsertDeleteEnabled());
}
