// Return, Tab, Shift-Tab and Backspace through the editor's key handling: lists, quotes and
// indentation go on, ordered lists renumber, indentation comes and goes in steps. Cases are
// marked text ("|" caret, "«»" selection); a key the handling takes is one undo step.
#include "tests/editor/MarkdownCaseSupport.h"

namespace {

TEST_F(MarkdownViewFixture, ReturnContinuesListsQuotesAndIndentation)
{
    runTable(*this, {
        {"- [x] done|", "key:Return", "- [x] done\n- [ ] |"},
        {"- [ ] open|", "key:Return", "- [ ] open\n- [ ] |"},
        {"* item|", "key:Return", "* item\n* |"},
        {"+ item|", "key:Return", "+ item\n+ |"},
        {"-   wide|", "key:Return", "-   wide\n-   |"},
        {"  - nested|", "key:Return", "  - nested\n  - |"},
        {"- foo|bar", "key:Return", "- foo\n- |bar"},
        {"- foo|- bar", "key:Return", "- foo\n|- bar"},
        // Empty items end the list, keeping the indentation.
        {"  - |", "key:Return", "\n  |"},
        {"1. |", "key:Return", "\n|"},
        {"- [ ] |", "key:Return", "\n|"},
        {"a\n- |\nb", "key:Return", "a\n\n|\nb"},
        // Quotes never end on Return; a caret at the line start adds no second prefix.
        {"> > text|", "key:Return", "> > text\n> > |"},
        {">>x|", "key:Return", ">>x\n>>|"},
        {"> |", "key:Return", "> \n> |"},
        {"|> quote", "key:Return", "\n|> quote"},
        // Indented lines repeat the white space before the caret.
        {"    code|", "key:Return", "    code\n    |"},
        {"\t x|", "key:Return", "\t x\n\t |"},
        {"  |  - x", "key:Return", "  \n  |  - x"},
        // Nothing to continue: a plain line break.
        {"plain|", "key:Return", "plain\n|"},
        {"-foo|", "key:Return", "-foo\n|"},
        {"1.foo|", "key:Return", "1.foo\n|"},
        {"|- a", "key:Return", "\n|- a"},
    });
}

TEST_F(MarkdownViewFixture, ReturnOnAnOrderedItemRenumbersTheWholeList)
{
    runTable(*this, {
        {"9. a|", "key:Return", "1. a\n2. |"},
        {"1.  text|", "key:Return", "1. text\n2. |"},
        {"3. a\n7. b|", "key:Return", "1. a\n2. b\n3. |"},
        {"5. a|\n6. b\n", "key:Return", "1. a\n2. |\n3. b\n"},
        {"1. a|\n2. b", "key:Return", "1. a\n2. |\n3. b"},
        {"\n3. a\n7. b|", "key:Return", "\n1. a\n2. b\n3. |"},
        // Each indentation column counts by itself; a shallower item starts the deeper ones again.
        {"1. a\n   4. x\n   9. y\n2. b|", "key:Return", "1. a\n   1. x\n   2. y\n2. b\n3. |"},
        {"1. a\n   1. x\n2. b\n   5. y|", "key:Return", "1. a\n   1. x\n2. b\n   1. y\n   2. |"},
        // One blank line or continuation text keeps a list together; two blank lines part it.
        {"1. a\n\n5. b|", "key:Return", "1. a\n\n2. b\n3. |"},
        {"1. a\n    more\n5. b|", "key:Return", "1. a\n    more\n2. b\n3. |"},
        {"1. a\n\n\n5. b|", "key:Return", "1. a\n\n\n1. b\n2. |"},
        {"text\n4. a|", "key:Return", "text\n1. a\n2. |"},
        {"- 4. a|", "key:Return", "- 4. a\n- |"},
        // The caret keeps its place when numbers before it change length.
        {"1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i|\n9. j", "key:Return",
         "1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n10. |\n11. j"},
        {"10. a\n20. b|", "key:Return", "1. a\n2. b\n3. |"},
    });
}

TEST_F(MarkdownViewFixture, TabIndentsListsAndSelectionsAndTypesToTheNextStop)
{
    MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(true);
    runTable(*this, {
        {"ab|", "key:Tab", "ab  |"},
        {"|", "key:Tab", "    |"},
        {"abcd|", "key:Tab", "abcd    |"},
        {"x\nabc|", "key:Tab", "x\nabc |"},
        {"- a|", "key:Tab", "    - a|"},
        {"«a\nb»", "key:Tab", "    «a\n    b»"},
        {"1. a\n2. b|", "key:Tab", "1. a\n    1. b|"},
        {"    a|", "key:Backtab", "a|"},
        {"1. a\n    1. b|", "key:Backtab", "1. a\n2. b|"},
    });
    MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(false);
    runTable(*this, {
        {"ab|", "key:Tab", "ab\t|"},
        {"- a|", "key:Tab", "\t- a|"},
        {"\ta|", "key:Backtab", "a|"},
    });
}

TEST_F(MarkdownViewFixture, BackspaceTakesIndentationSpacesAStepAtATime)
{
    MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(true);
    runTable(*this, {
        {"        |x", "key:Backspace", "    |x"},
        {"      |x", "key:Backspace", "    |x"},
        {"     |x", "key:Backspace", "    |x"},
        {"    |x", "key:Backspace", "|x"},
        {"ab  |", "key:Backspace", "ab|"},
        {"abc  |", "key:Backspace", "abc |"},
        // Fewer than two spaces, or a selection: an ordinary Backspace.
        {" |x", "key:Backspace", "|x"},
        {"ab|", "key:Backspace", "a|"},
    });
    openMarked(QStringLiteral("  «  »x"));
    sendKey(Qt::Key_Backspace);
    EXPECT_EQ(marked(), QStringLiteral("  |x"));
    MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(false);
    runTable(*this, {
        {"        |x", "key:Backspace", "       |x"},
    });
}

TEST_F(MarkdownViewFixture, EachHandledKeyTellsOfItsChangeOnce)
{
    // The highlighter and the preview hear of an edit by the key handling at once, and once.
    MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(true);
    struct Case {
        const char *before;
        Qt::Key key;
        int changes;
    } cases[] = {
        {"        |x", Qt::Key_Backspace, 1},
        {"9. a\n7. b|", Qt::Key_Return, 1},
        {"ab|", Qt::Key_Tab, 1},
        {"«a\nb»", Qt::Key_Tab, 1},
        // Nothing to take away.
        {"a|", Qt::Key_Backtab, 0},
    };
    for (const Case &c : cases) {
        openMarked(QString::fromUtf8(c.before));
        int changes = 0;
        QObject observer;
        QObject::connect(view, &KPLMDTextView::textDidChange, &observer, [&] { ++changes; });
        sendKey(c.key, c.key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(changes, c.changes) << c.before;
    }
}

TEST_F(MarkdownViewFixture, ListTypeOfALine)
{
    struct Case {
        const char *line;
        KPLListItemType type;
    } cases[] = {
        {"- a", KPLListItemTypeUnordered}, {"  * a", KPLListItemTypeUnordered}, {"+\ta", KPLListItemTypeUnordered},
        {"1. a", KPLListItemTypeOrdered},  {"   12.  a", KPLListItemTypeOrdered}, {"- 1. a", KPLListItemTypeOrdered},
        {"-a", KPLListItemTypeNone},       {"1.a", KPLListItemTypeNone},         {"text", KPLListItemTypeNone},
        {"", KPLListItemTypeNone},         {"1.", KPLListItemTypeNone},
    };
    for (const Case &c : cases) {
        openMarked(QString::fromUtf8(c.line) + QStringLiteral("\nnext"));
        EXPECT_EQ(view->currentLineListItemTypeWithRange(TextRange{0, 0}), c.type) << c.line;
        EXPECT_EQ(view->currentLineListItemTypeWithRange(TextRange{TextRange::NotFound, 0}), KPLListItemTypeNone);
        EXPECT_EQ(view->currentLineListItemTypeWithRange(TextRange{0, 1000}), KPLListItemTypeNone);
    }
}

TEST_F(MarkdownViewFixture, RenumberingNeverJoinsLines)
{
    // A number with nothing after it at a line's end stays on its line.
    openMarked(QStringLiteral("1. a\n5.\n7. b|"));
    view->processOrderListItem();
    EXPECT_EQ(marked(), QStringLiteral("1. a\n5.\n1. b|"));
}

} // namespace
