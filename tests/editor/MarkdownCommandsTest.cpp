// The Markdown commands of the text view, one table per family: each case gives the marked text
// before ("|" caret, "«»" selection), the action, and the marked text after. Every case also
// checks that one undo restores text and selection and one redo the result.
#include "tests/editor/MarkdownCaseSupport.h"

#include <QTextBlock>
#include <QTextCursor>

namespace {

TEST_F(MarkdownViewFixture, InlineTogglesWrapAndUnwrapTheSelection)
{
    runTable(*this, {
        {"|", "toggleStrong:", "**|**"},
        {"**|**", "toggleStrong:", "|"},
        {"a «word» b", "toggleStrong:", "a **«word»** b"},
        {"a **«word»** b", "toggleStrong:", "a «word» b"},
        // Emphasis on bold adds a third star; on bold italic it takes one away.
        {"**«b»**", "toggleEmphasis:", "***«b»***"},
        {"***«b»***", "toggleEmphasis:", "**«b»**"},
        {"***«x»***", "toggleStrong:", "*«x»*"},
        {"*«x»*", "toggleEmphasis:", "«x»"},
        {"«text»", "toggleLink:", "[text](|)"},
        {"[«text»]()", "toggleLink:", "«text»"},
        {"|", "toggleLink:", "[](|)"},
        {"«cat»", "toggleImage:", "![cat](|)"},
        {"«x»", "toggleInlineCode:", "`«x»`"},
        {"«x»", "toggleStrikethrough:", "~~«x»~~"},
        {"«x»", "toggleUnderline:", "_«x»_"},
        {"«x»", "toggleHighlight:", "==«x»=="},
        {"«x»", "toggleComment:", "<!--«x»-->"},
        {"<!--«x»-->", "toggleComment:", "«x»"},
        // Markers only count when they touch the selection on both sides.
        {"**«a» **", "toggleStrong:", "****«a»** **"},
        {"*«a»", "toggleEmphasis:", "**«a»*"},
        // A code block: the caret lands where the language goes; selected text goes inside.
        {"|", "toggleBlockCode:", "\n```|\n```"},
        {"«code»", "toggleBlockCode:", "\n```\n«code»\n```"},
        {"\n```\n«code»\n```", "toggleBlockCode:", "«code»"},
    });
}

TEST_F(MarkdownViewFixture, ListTaskAndQuoteTogglesMarkEveryNonEmptyLine)
{
    runTable(*this, {
        {"«a\n\nb»", "toggleUnorderedList:", "* «a\n\n* b»"},
        {"* «a\n\n* b»", "toggleUnorderedList:", "«a\n\nb»"},
        {"«- a\n+ b»", "toggleUnorderedList:", "«a\nb»"},
        {"«a\n- b»", "toggleUnorderedList:", "* «a\n* - b»"},
        // At a line start the marker is typed; after the text of an item it goes.
        {"|- foo", "toggleUnorderedList:", "* |- foo"},
        {"* foo|", "toggleUnorderedList:", "foo|"},
        {"x\n* foo|", "toggleUnorderedList:", "x\nfoo|"},
        {"* |", "toggleUnorderedList:", "|"},
        // The caret inside a marker that goes stays valid at the line's start.
        {"*| foo", "toggleUnorderedList:", "|foo"},
        {"«a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk»", "toggleOrderedList:",
         "1. «a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n1. j\n2. k»"},
        {"«1. a\n2. b»", "toggleOrderedList:", "«a\nb»"},
        {"1. foo|", "toggleOrderedList:", "foo|"},
        {"«12. x»", "toggleOrderedList:", "1. «12. x»"},
        // Tasks: a plain bullet gives way to the box; a box goes, plain bullets stay.
        {"- foo|", "toggleTaskList:", "* [ ] foo|"},
        {"* [x] done|", "toggleTaskList:", "done|"},
        {"- [x] foo|", "toggleTaskList:", "foo|"},
        {"«line»", "toggleTaskList:", "* [ ] «line»"},
        {"a\n|", "toggleTaskList:", "a\n* [ ] |"},
        {"«* [ ] a\n* bcdefg\n- y»", "toggleTaskList:", "«a\n* bcdefg\n- y»"},
        {"«* [ ] a\n* [x] b»", "toggleTaskList:", "«a\nb»"},
        {"* [|x] done", "toggleTaskList:", "|done"},
        {"«- [ ]\n- [x]»", "toggleTaskList:", "«\n»"},
        {"«a\nb»", "toggleBlockquote:", "> «a\n> b»"},
        {"> «a\n> b»", "toggleBlockquote:", "«a\nb»"},
        {"ab|", "toggleBlockquote:", "ab> |"},
        // Only empty lines: nothing to do.
        {"a\n«\n»\nb", "toggleUnorderedList:", "a\n«\n»\nb"},
    });
}

TEST_F(MarkdownViewFixture, HeadingCommandsReplaceTheMarkersOfTheSelectedLines)
{
    runTable(*this, {
        {"### x|", "convertToH2:", "## x|"},
        {"## x|", "convertToH2:", "x|"},
        {"## Title|", "convertToParagraph:", "Title|"},
        {"x|", "convertToH1:", "# x|"},
        {"x|", "convertToH6:", "###### x|"},
        {"|", "convertToH3:", "### |"},
        {"«a\n\nb»", "convertToH2:", "## «a\n\n## b»"},
        {"«# a\n  \n### b»", "convertToH4:", "«#### a\n  \n#### b»"},
        {"«## a\n### b»", "convertToParagraph:", "«a\nb»"},
        {"# # x|", "convertToH3:", "### x|"},
        // Without a space "#" is no marker; at a line start the marker is typed.
        {"#foo|", "convertToH2:", "## #foo|"},
        {"|# x", "convertToH2:", "## |# x"},
        // The caret inside a marker that goes.
        {"#|# x", "convertToH2:", "|x"},
        {"«a\n»b", "convertToH1:", "# «a\n»b"},
    });
}

TEST_F(MarkdownViewFixture, IndentAndUnindentMoveWholeLinesAndRenumberOrderedLists)
{
    MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(false);
    runTable(*this, {
        {"«a\nb»", "indent:", "\t«a\n\tb»"},
        {"a|", "indent:", "\ta|"},
        {"«a\n»b", "indent:", "\t«a\n»b"},
        {"\tfoo|", "unindent:", "foo|"},
        {"      foo|", "unindent:", "  foo|"},
        {"   \tfoo|", "unindent:", "foo|"},
        {"    \tfoo|", "unindent:", "\tfoo|"},
        {"«    a\n  b\nc»", "unindent:", "«a\nb\nc»"},
        // White space alone stays.
        {"«  \n\t\nx»", "unindent:", "«  \n\t\nx»"},
        {"  |  foo", "unindent:", "|foo"},
        {"1. a\n2. b|", "indent:", "1. a\n\t1. b|"},
        {"1. a\n\t1. b|", "unindent:", "1. a\n2. b|"},
    });
    MyPreferences::sharedInstance()->setIsSpaceInsteadTabs(true);
    runTable(*this, {
        {"«a\n\nb»", "indent:", "    «a\n    \n    b»"},
        {"1. a\n2. b\n3. c|", "indent:", "1. a\n2. b\n    1. c|"},
    });
}

TEST_F(MarkdownViewFixture, NewParagraphAndInsertsGoWhereTheCaretIs)
{
    runTable(*this, {
        {"|a\nb", "insertNewParagraph:", "a\n\n|\nb"},
        {"a|b\nc", "insertNewParagraph:", "ab\n\n|\nc"},
        {"«ab»\ncd", "insertNewParagraph:", "ab\n\n|\ncd"},
        {"a\n|\nb", "insertNewParagraph:", "a\n\n|\nb"},
        {"last|", "insertNewParagraph:", "last\n\n|"},
        {"a|b", "insertHR:", "a\n-------\n|b"},
        {"«x»", "insertAmp:", "&amp;|"},
        {"|", "insertLt:", "&lt;|"},
        {"|", "insertGt:", "&gt;|"},
        {"|", "insertNbsp:", "&nbsp;|"},
        {"|", "insertQuot:", "&quot;|"},
        {"|", "insert39:", "&#39;|"},
        {"|", "insertEmsp:", "&emsp;|"},
        {"|", "insertEnsp:", "&ensp;|"},
        {"|", "insertCommentReadMore:", "<!-- more -->|"},
    });
}

TEST_F(MarkdownViewFixture, EveryCommandIsAnActionOfTheViewAndNothingInAReadOnlyView)
{
    openMarked(QStringLiteral("«a\nb»"));
    for (const QString &selector : KPLMDTextView::markdownCommandSelectors()) {
        EXPECT_TRUE(ActionDispatcher::answers(view, selector)) << selector.toStdString();
    }
    view->setReadOnly(true);
    for (const QString &selector : KPLMDTextView::markdownCommandSelectors()) {
        ActionDispatcher::sendAction(selector, nullptr, view);
        EXPECT_EQ(view->string(), QStringLiteral("a\nb")) << selector.toStdString();
    }
}

TEST_F(MarkdownViewFixture, ACommandIsOneChangeAndTypingAfterItIsAStepOfItsOwn)
{
    openMarked(QStringLiteral("«a\nb\nc»"));
    int changes = 0;
    QObject observer;
    QObject::connect(view, &KPLMDTextView::textDidChange, &observer, [&] { ++changes; });
    view->toggleOrderedList(nullptr);
    EXPECT_EQ(changes, 1);

    view->setSelectedRange(TextRange{int(view->string().size()), 0});
    for (const char *key : {"x", "y"}) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromLatin1(key));
        QApplication::sendEvent(view, &press);
    }
    EXPECT_EQ(view->string(), QStringLiteral("1. a\n2. b\n3. cxy"));
    view->undo(nullptr);
    EXPECT_EQ(view->string(), QStringLiteral("1. a\n2. b\n3. c"));
    view->undo(nullptr);
    EXPECT_EQ(marked(), QStringLiteral("«a\nb\nc»"));
}

TEST_F(MarkdownViewFixture, LineCommandsLeaveImagesOnTheirLinesInPlace)
{
    openMarked(QString());
    // An image attachment in the middle of a line.
    QTextCursor cursor(doc->textStorage());
    cursor.insertText(QStringLiteral("see "));
    QTextCharFormat image;
    image.setObjectType(QTextFormat::UserObject + 7);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), image);
    cursor.insertText(QStringLiteral(" here\nnext"));
    auto imageKept = [&] {
        const int at = int(view->string().indexOf(QChar::ObjectReplacementCharacter));
        QTextCursor probe(doc->textStorage());
        probe.setPosition(at + 1);
        return at >= 0 && probe.charFormat().objectType() == QTextFormat::UserObject + 7;
    };
    for (const char *selector : {"toggleOrderedList:", "convertToH2:", "indent:", "unindent:", "toggleBlockquote:"}) {
        view->setSelectedRange(TextRange{0, int(view->string().size())});
        ActionDispatcher::sendAction(QString::fromLatin1(selector), nullptr, view);
        EXPECT_TRUE(imageKept()) << selector;
    }
    view->toggleStrong(nullptr);
    EXPECT_TRUE(imageKept());
    view->toggleStrong(nullptr);
    EXPECT_TRUE(imageKept());
    EXPECT_EQ(view->string(), QStringLiteral("> ## 1. see \uFFFC here\n> ## 2. next"));
}

} // namespace
