// When the highlighter parses, which results it paints and which it drops.
#include "tests/editor/HighlighterTestSupport.h"

#include <QThreadPool>

namespace {

using Engine = HighlighterFixture;

TEST_F(Engine, EditorsGetAShortWaitWhateverTheyAskFor)
{
    open(QStringLiteral("x"));
    EXPECT_EQ(HGMarkdownHighlighter().waitInterval(), 0.5);
    EXPECT_EQ(HGMarkdownHighlighter(view, 0.1).waitInterval(), 0.15);
    EXPECT_EQ(HGMarkdownHighlighter(view, 2.0).waitInterval(), 0.15);
}

// Typing that grows the text a little repaints what is in view; a text that shrank or jumped is
// painted whole again and reported as such.
TEST_F(Engine, OnlyShrinkingOrJumpingTextIsPaintedWholeAgain)
{
    struct Case {
        const char *name;
        std::function<void(KPLMDTextView *)> edit;
        bool whole;
    };
    const QList<Case> cases = {
        {"one character typed", [](KPLMDTextView *v) { v->insertText(QStringLiteral("a")); }, false},
        {"400 characters pasted", [](KPLMDTextView *v) { v->insertText(QString(400, QLatin1Char('b'))); }, false},
        {"401 characters pasted", [](KPLMDTextView *v) { v->insertText(QString(401, QLatin1Char('b'))); }, true},
        {"one character deleted", [](KPLMDTextView *v) { v->insertText(QString(), TextRange{0, 1}); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("# Title\n\nsome **text**\n")));
        forget();
        view->setSelectedRange(TextRange{5, 0});
        c.edit(view);
        ASSERT_TRUE(settle());
        EXPECT_FALSE(passes.isEmpty());
        EXPECT_EQ(wholePasses(), c.whole ? 1 : 0);
        EXPECT_EQ(parsedAll, c.whole ? 1 : 0);
    }
}

// A request made while a parse runs makes that parse's result stale: it is dropped unpainted and
// the text is parsed again as it is by then.
TEST_F(Engine, TypingWhileAParseRunsPaintsOnlyTheNewestText)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("aaaaaaa end\n"), kTestTheme,
                                            [](HGMarkdownHighlighter *h) { h->setParseAndHighlightAutomatically(false); }));
    forget();
    // Both requests come before the event loop can deliver the first result.
    hl->parseAndHighlightNow();
    view->replaceText(QStringLiteral("**bbb**"), TextRange{0, 7}); // the same length
    hl->parseAndHighlightNow();
    ASSERT_TRUE(settle());
    ASSERT_GE(events.size(), 3);
    EXPECT_EQ(events.first(), QStringLiteral("stale"));
    EXPECT_EQ(events.mid(1, 2), (QStringList{QStringLiteral("pass"), QStringLiteral("accepted")}));
    EXPECT_EQ(events.count(QStringLiteral("stale")), 1);
    EXPECT_TRUE(at(3).bold());
}

// A request made while a result is being painted (the parse is ending) still leads to a parse of
// the text as it is then.
TEST_F(Engine, ARequestWhileAResultIsPaintedIsServed)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("plain end\n"), kTestTheme,
                                            [](HGMarkdownHighlighter *h) { h->setParseAndHighlightAutomatically(false); }));
    QObject observer;
    bool edited = false;
    QObject::connect(hl.get(), &HGMarkdownHighlighter::passPainted, &observer, [&] {
        if (!edited) {
            edited = true;
            view->replaceText(QStringLiteral("**b**"), TextRange{0, 5});
            hl->parseAndHighlightNow();
        }
    });
    hl->parseAndHighlightNow();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(edited);
    EXPECT_TRUE(at(2).bold());
    EXPECT_EQ(at(2).foreground(), kStrong);
}

TEST_F(Engine, AHighlighterGoneBeforeItsParseEndsIsLeftAlone)
{
    QString text;
    for (int i = 0; i < 2000; ++i) {
        text += QStringLiteral("- item **%1** with [a link](http://x/%1)\n").arg(i);
    }
    open(text);
    hl = std::make_unique<HGMarkdownHighlighter>(view, 0.1);
    hl->activate();
    hl.reset();
    HGMarkdownHighlighter::highlightingPool()->waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(store()->runCount(), 0);
}

TEST_F(Engine, ADeactivatedHighlighterStopsFollowingTheText)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("**a** b\n")));
    hl->deactivate();
    EXPECT_FALSE(hl->isActive());
    forget();
    view->setSelectedRange(TextRange{8, 0});
    view->insertText(QStringLiteral("**c**"));
    EXPECT_FALSE(hl->hasPendingParse());
    hl->highlightNow(); // nothing cached to paint from
    EXPECT_TRUE(passes.isEmpty());
    EXPECT_FALSE(at(10).bold());
}

TEST_F(Engine, TheTypingAttributesFollowTheCaret)
{
    ASSERT_NO_FATAL_FAILURE(openHighlighted(QStringLiteral("a **bold** b")));
    view->setSelectedRange(TextRange{5, 0});
    EXPECT_TRUE(view->typingAttributes().bold());
    EXPECT_EQ(view->typingAttributes().foreground(), kStrong);
    view->setSelectedRange(TextRange{12, 0});
    EXPECT_FALSE(view->typingAttributes().bold());
    EXPECT_EQ(view->typingAttributes().foreground(), kText);
    // Text typed inside the bold text looks bold before the next parse.
    view->setSelectedRange(TextRange{5, 0});
    view->insertText(QStringLiteral("x"));
    EXPECT_TRUE(at(5).bold());
    EXPECT_EQ(at(5).foreground(), kStrong);
}

} // namespace
