// The parts of the table builder, the math preview and the HTML paste that need no web page: the
// blank-line search around the caret, what counts as math, the builder's keys, the checks on page
// calls, and the HTML rewriting of the paste.
#include <gtest/gtest.h>

#include "editor/KPLEditorViewController.h"
#include "editor/KPLHTMLPasteOperation.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLMathChartPreviewCallback.h"
#include "editor/KPLTableBuilderPreviewCallback.h"
#include "editor/KPLTableBuilderWebView.h"

#include <limits>

namespace {

TEST(TableBuilderLogic, BlankLineSearchFindsTheTableAroundTheCaret)
{
    const QString text = QStringLiteral("intro\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\nafter\n");
    const int n = int(text.size());
    EXPECT_EQ(KPLMDTextView::findTwoLineNewLineWithString(text, {0, 9}, true), 5);
    EXPECT_EQ(KPLMDTextView::findTwoLineNewLineWithString(text, {9, n - 9}, false), 41);

    const struct {
        const char *text;
        int location, length;
        bool backward;
        int expected;
    } cases[] = {
        {"a\nb", 0, 3, true, TextRange::NotFound},      // a single break is no blank line
        {"a\r\rb", 0, 4, true, 1},                       // "\r" counts as a line break
        {"\n\nx\n\ny", 0, 6, true, 3},                   // backward: the pair nearest the end
        {"x\n\ny\n\n", 0, 6, false, 2},                  // forward: the higher index of the first pair
        {"x\n", 0, 2, false, 2},                         // a break ending the text gives its length
        {"x\ny", 0, 3, false, TextRange::NotFound},
        {"a\n\nb", 3, 1, true, TextRange::NotFound},     // outside the range
        {"a\n\nb", -5, 99, true, 1},                     // ranges are clamped to the text
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLMDTextView::findTwoLineNewLineWithString(QString::fromLatin1(c.text), {c.location, c.length},
                                                              c.backward),
                  c.expected)
            << QByteArray(c.text).toHex().toStdString() << " " << c.backward;
    }
}

TEST(MathPreviewLogic, OnlyDollarAndBracketMathShowsThePreview)
{
    const struct {
        const char *source;
        bool math;
    } cases[] = {
        {"$$x^2$$", true},   {"$x$", true},       {"\\\\[x\\\\]", true}, {"$$x$", false},
        {"$x$$", false},     {"```flow\n```", false}, {"$", false},     {"$$", false},
        {"\\[x\\]", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLEditorViewController::isMathPreviewSource(QString::fromLatin1(c.source)), c.math) << c.source;
    }
}

TEST(TableBuilderLogic, KeyEquivalentsCallThePageFunctions)
{
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char *call;
    } cases[] = {
        {Qt::Key_U, ctrl, "addNewTableRow()"},
        {Qt::Key_I, ctrl, "addTableColumn()"},
        {Qt::Key_BracketLeft, ctrl, "removeTableRow()"},
        {Qt::Key_BracketRight, ctrl, "removeTableColumn()"},
        {Qt::Key_J, ctrl, "alignTableColumnWith('l')"},
        {Qt::Key_K, ctrl, "alignTableColumnWith('c')"},
        {Qt::Key_L, ctrl, "alignTableColumnWith('r')"},
        {Qt::Key_Return, ctrl, "insertMarkdown()"},
        {Qt::Key_Enter, ctrl | Qt::KeypadModifier, "insertMarkdown()"},
        {Qt::Key_Escape, Qt::NoModifier, "closeBuilder()"},
        {Qt::Key_Escape, ctrl | Qt::ShiftModifier, "closeBuilder()"},
        {Qt::Key_U, ctrl | Qt::ShiftModifier, ""},  // only Ctrl alone
        {Qt::Key_U, Qt::NoModifier, ""},
        {Qt::Key_Return, Qt::NoModifier, ""},
        {Qt::Key_Tab, Qt::NoModifier, ""},
        {Qt::Key_V, ctrl, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLTableBuilderWebView::functionForKey(c.key, c.modifiers), QLatin1String(c.call))
            << c.key << " " << int(c.modifiers);
    }
}

TEST(WebToolCallbacks, PageCallsWithBadArgumentsAreIgnored)
{
    // A page call's one argument, the array.
    const auto call = [](const QVariantList &size) { return QVariantList{QVariant(size)}; };
    double w = 0, h = 0;
    EXPECT_TRUE(KPLMathChartPreviewCallback::sizeArguments(call({200, 40.5}), &w, &h));
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 40.5);
    const double inf = std::numeric_limits<double>::infinity();
    const QVariantList bad[] = {
        QVariantList(),
        call({1}),
        call({1, 2, 3}),
        call({-1, 2}),
        call({10001, 2}),
        call({inf, 2}),
        call({std::numeric_limits<double>::quiet_NaN(), 2}),
        call({QStringLiteral("200"), 40}),
        QVariantList{1, 2},
        QVariantList{QVariant(QVariantList{1, 2}), QVariant(QVariantList{1, 2})},
    };
    for (const QVariantList &args : bad) {
        EXPECT_FALSE(KPLMathChartPreviewCallback::sizeArguments(args, &w, &h)) << args.size();
    }

    QString text;
    EXPECT_TRUE(KPLTableBuilderPreviewCallback::textArgument({QStringLiteral("| a |")}, &text));
    EXPECT_EQ(text, QStringLiteral("| a |"));
    EXPECT_FALSE(KPLTableBuilderPreviewCallback::textArgument({42}, &text));
    EXPECT_FALSE(KPLTableBuilderPreviewCallback::textArgument({}, &text));
    EXPECT_FALSE(KPLTableBuilderPreviewCallback::textArgument(
        {QString(KPLTableBuilderPreviewCallback::kMaxTextLength + 1, QLatin1Char('x'))}, &text));
}

TEST(HTMLPasteLogic, LinksBecomeAbsoluteAgainstThePageFolder)
{
    const QUrl base = KPLHTMLPasteOperation::pageFolderURL(QUrl(QStringLiteral("https://example.org/dir/page.html?q=1")));
    EXPECT_EQ(base, QUrl(QStringLiteral("https://example.org/dir/")));
    EXPECT_EQ(KPLHTMLPasteOperation::pageFolderURL(QUrl(QStringLiteral("http://h:8080/a/"))),
              QUrl(QStringLiteral("http://h:8080/a/")));

    const struct {
        const char *html;
        const char *expected;
    } cases[] = {
        {"<a href=\"/x\">r</a> <a href=\"y.html\">s</a>",
         "<a href=\"https://example.org/x\">r</a> <a href=\"https://example.org/dir/y.html\">s</a>"},
        {"<A class='c' HREF='sub/z.html' title=\"sub/z.html\">t</A>",
         "<A class='c' HREF='https://example.org/dir/sub/z.html' title=\"sub/z.html\">t</A>"},
        {"<a href=\"mailto:a@b.c\">m</a><a href=\"https://other.org/\">o</a>",
         "<a href=\"mailto:a@b.c\">m</a><a href=\"https://other.org/\">o</a>"},
        {"<a href=\"#top\">t</a>", "<a href=\"https://example.org/dir/#top\">t</a>"},
        {"<a href=\"../up.html?a=1&amp;b=2\">u</a>", "<a href=\"https://example.org/up.html?a=1&amp;b=2\">u</a>"},
        {"<img src=\"rel.png\">", "<img src=\"rel.png\">"},  // image sources go with the downloads
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLHTMLPasteOperation::makeLinksAbsolute(QString::fromUtf8(c.html), base), QString::fromUtf8(c.expected))
            << c.html;
    }
    EXPECT_EQ(KPLHTMLPasteOperation::makeLinksAbsolute(QStringLiteral("<a href=\"y\">"), QUrl()),
              QStringLiteral("<a href=\"y\">"));
}

TEST(HTMLPasteLogic, ImageSourcesDownloadsAndRewrites)
{
    const QString html = QStringLiteral("<p><img alt=\"A\" src=\"http://h/p/pic.png\"><IMG SRC='/i/b.gif'>"
                                        "<img src=\"http://h/p/pic.png\"><img src=\"data:image/png;base64,AAAA\"></p>");
    EXPECT_EQ(KPLHTMLPasteOperation::imageSources(html),
              (QStringList{QStringLiteral("http://h/p/pic.png"), QStringLiteral("/i/b.gif"),
                           QStringLiteral("http://h/p/pic.png"), QStringLiteral("data:image/png;base64,AAAA")}));

    const QUrl base(QStringLiteral("https://example.org/dir/"));
    const struct {
        const char *source;
        bool withBase;
        const char *url;
    } cases[] = {
        {"http://h/p/pic.png", false, "http://h/p/pic.png"},
        {"HTTPS://h/a.png?x=1&amp;y=2", false, "https://h/a.png?x=1&y=2"},
        {"img/a.png", false, ""},  // relative without a page: stays as it is
        {"img/a.png", true, "https://example.org/dir/img/a.png"},
        {"/img/a.png", true, "https://example.org/img/a.png"},
        {"data:image/png;base64,AAAA", true, ""},
        {"file:///etc/passwd", true, ""},
        {"ftp://h/a.png", true, ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KPLHTMLPasteOperation::downloadURL(QLatin1String(c.source), c.withBase ? base : QUrl()),
                  QUrl(QLatin1String(c.url)))
            << c.source;
    }

    EXPECT_EQ(KPLHTMLPasteOperation::rewriteSource(
                  QStringLiteral("<img src=\"HTTP://h/A.png\"><img src='http://h/a.png'><p>http://h/a.png</p>"),
                  QStringLiteral("http://h/a.png"), QStringLiteral("media/7/a.png")),
              QStringLiteral("<img src=\"media/7/a.png\"><img src='media/7/a.png'><p>http://h/a.png</p>"));
}

TEST(HTMLPasteLogic, FinishingRemovesLeftoverTagsAndRestoresTheTextsAngleBrackets)
{
    EXPECT_EQ(KPLHTMLPasteOperation::finishMarkdown(
                  QStringLiteral("x<span style=\"color:red\">y</span>z {vornhtmltomarkdownltmark}b{vornhtmltomarkdowngtmark}")),
              QStringLiteral("xyz <b>"));
    EXPECT_EQ(KPLHTMLPasteOperation::replaceConvertedSpaces(
                  QStringLiteral("a<span class=\"Apple-converted-space\">\u00a0</span>b"
                                 "<span class=\"Apple-converted-space\">\u00a0\u00a0</span>")),
              QStringLiteral("a b<span class=\"Apple-converted-space\">\u00a0\u00a0</span>"));
}

} // namespace
