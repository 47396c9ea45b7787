// The editor pane with its live preview in the real web engine, off-screen: renders while typing,
// layout modes and their toggles, the preview following the editor and keeping the user's place,
// where clicked links go, and the preview dropped while it is not shown.
#include <gtest/gtest.h>

#include "tests/editor/EditorTestSupport.h"
#include "editor/HGMarkdownHighlighter.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLPreviewWebView.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "core/MyPreferences.h"
#include "platform/web/WebPage.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/PreviewAssetSnippets.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>

using WebTest::evaluate;
using WebTest::waitUntil;

namespace {

struct PreviewPaneTest : ::testing::Test {
    AppDelegateHolder app;
    std::vector<std::unique_ptr<KPLDocument>> docs;
    std::unique_ptr<QWidget> window;
    KPLEditorViewController *pane = nullptr;
    StandInWindowController controller;
    RecordingOpener opener;
    int renders = 0;
    int loads = 0;

    void SetUp() override { app.make(); }
    void TearDown() override
    {
        window.reset();
        docs.clear();
        MyPreferences::sharedInstance()->setEditorAreaViewState(0);
    }

    KPLDocument *makeDoc(const QString &text)
    {
        const QString path = VornTest::homePath() + QStringLiteral("/pane/doc%1.md").arg(docs.size());
        EXPECT_TRUE(VornTest::writeFile(path, text.toUtf8()));
        auto doc = std::make_unique<KPLDocument>();
        QString error;
        EXPECT_TRUE(doc->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error));
        docs.push_back(std::move(doc));
        return docs.back().get();
    }

    // A pane in a shown stand-in window, starting in `mode` (the mode chosen last).
    void openPane(KPLDocument *doc, qint64 mode, const QSize &size = QSize(900, 600))
    {
        MyPreferences::sharedInstance()->setEditorAreaViewState(mode);
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        pane = new KPLEditorViewController(window.get());
        box->addWidget(pane);
        QObject::connect(pane, &KPLEditorViewController::previewUpdated, [this](bool full) {
            ++renders;
            loads += full;
        });
        controller.doc = doc;
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        pane->setDoc(doc);
        window->resize(size);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([this] { return pane->isDocumentReadyToEditing(); }, 30000));
    }

    bool waitForRenders(int count) { return waitUntil([&] { return renders >= count; }, 30000); }
    void settle(int ms = 300) { waitUntil([] { return false; }, ms); }

    // Typed at the caret, as one insertion.
    void type(const QString &text) { pane->textView()->insertText(text); }

    QWebEnginePage &page() { return *pane->previewWebView()->page(); }

    // The preview's offset and how far it can scroll.
    std::pair<double, double> previewMetrics()
    {
        std::pair<double, double> metrics{-1, -1};
        pane->previewWebView()->readScrollMetrics([&](double y, double max) { metrics = {y, max}; });
        waitUntil([&] { return metrics.first >= 0; }, 5000);
        return metrics;
    }

    // Scrolls the editor to the fraction `f` of the range it shares with the preview.
    void scrollEditor(double f)
    {
        KPLMDTextView *view = pane->textView();
        const double range = view->contentHeight() - PreviewAssetSnippets::theEditorBottomSpaceHeight() - view->visibleRect().height();
        view->verticalScrollBar()->setValue(int(std::lround(f * std::max(0.0, range))));
    }
};

QString tallDocument()
{
    QString text;
    for (int i = 0; i < 60; ++i) {
        text += QStringLiteral("## Heading %1\n\nSome words of paragraph %1, long enough to wrap a little.\n\n").arg(i);
    }
    return text;
}

TEST_F(PreviewPaneTest, TypingRefreshesThePreviewInPlaceAndEditorOnlyRendersNothing)
{
    KPLDocument *doc = makeDoc(QStringLiteral("# Title\n\nfirst words"));
    openPane(doc, KPLEditorAreaViewStateEditorOnly);
    pane->textView()->setSelectedRange({int(pane->textView()->string().size()), 0});

    // Editor only: no preview at all, however much is typed.
    type(QStringLiteral(" typed"));
    settle(700);
    EXPECT_EQ(pane->previewWebView(), nullptr);
    EXPECT_EQ(renders, 0);

    // The first mode with a preview renders once, loading the page whole.
    pane->toggleEditorAndPreviewViewMode();
    ASSERT_TRUE(waitForRenders(1));
    settle(600);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(loads, 1);
    EXPECT_TRUE(evaluate(page(), QStringLiteral("document.body.textContent")).toString().contains("first words typed"));

    // Typing goes on: throttled renders replace the body in place, under the same page.
    const QUrl pageUrl = page().url();
    evaluate(page(), QStringLiteral("window.stillTheSamePage = true"));
    for (int i = 0; i < 3; ++i) {
        type(QStringLiteral(" more"));
        ASSERT_TRUE(waitForRenders(2 + i));
    }
    settle(600);
    EXPECT_EQ(renders, 4);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(page().url(), pageUrl);
    EXPECT_TRUE(evaluate(page(), QStringLiteral("window.stillTheSamePage")).toBool());
    EXPECT_TRUE(evaluate(page(), QStringLiteral("document.body.textContent")).toString().contains("typed more more more"));

    // A page that needs other libraries (code colouring here) loads whole again.
    type(QStringLiteral("\n\n```c\nint x;\n```\n"));
    ASSERT_TRUE(waitUntil([&] { return loads == 2; }, 30000));
    EXPECT_TRUE(evaluate(page(), QStringLiteral("document.querySelector('code.language-c') !== null")).toBool());
}

// A keystroke leaves the document's page stale until the throttled refresh, which asks the page
// builder for one page and shows it once; the refresh finds its page current again.
TEST_F(PreviewPaneTest, AKeystrokeMarksThePageStaleAndRefreshesThePreviewOnce)
{
    KPLDocument *doc = makeDoc(QStringLiteral("# Title\n\nwords"));
    openPane(doc, KPLEditorAreaViewStateEditorOnly);
    pane->toggleEditorAndPreviewViewMode();
    ASSERT_TRUE(waitForRenders(1));
    settle(600);
    ASSERT_EQ(renders, 1);
    ASSERT_FALSE(doc->isReRenderMarkdownPreviewHtml());
    KPLDocumentPageBuilder *builder = doc->pageBuilder();
    const quint64 before = builder->nextPreviewSequence();

    pane->textView()->setSelectedRange({int(pane->textView()->string().size()), 0});
    type(QStringLiteral("!"));
    EXPECT_TRUE(doc->isReRenderMarkdownPreviewHtml());
    EXPECT_TRUE(pane->isLivePreviewTimerPending());
    ASSERT_TRUE(waitForRenders(2));
    settle(900);
    EXPECT_EQ(renders, 2);
    EXPECT_FALSE(doc->isReRenderMarkdownPreviewHtml());
    EXPECT_EQ(builder->nextPreviewSequence(), before + 2); // one request between the two of this test
    EXPECT_TRUE(evaluate(page(), QStringLiteral("document.body.textContent")).toString().contains("words!"));
}

TEST_F(PreviewPaneTest, RefreshInPlaceTypesetsMathAndChartsAgain)
{
    if (!QFileInfo::exists(PreviewAssetSnippets::previewAssetFullPath() + QStringLiteral("/MathJax/MathJax.js"))) {
        GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh)";
    }
    MyPreferences::sharedInstance()->setIsEnableMath(true);
    KPLDocument *doc = makeDoc(QStringLiteral("Math $$x^2+1$$ here.\n\n```mermaid\ngraph TD\nA-->B\n```\n"));
    openPane(doc, KPLEditorAreaViewStateEditorAndPreview);
    ASSERT_TRUE(waitForRenders(1));
    const QString typeset = QStringLiteral(
        "(function () { var math = document.querySelector('.MathJax_SVG svg, .MathJax_SVG_Display svg');"
        " var chart = document.querySelector('.mermaid svg');"
        " return math && chart && document.body.textContent.indexOf('%1') >= 0 ? true : null; })()");
    ASSERT_TRUE(WebTest::evaluateWhenSet(page(), typeset.arg(QStringLiteral("here"))).toBool());
    const int loadsBefore = loads;

    pane->textView()->setSelectedRange({0, 0});
    type(QStringLiteral("Typed. "));
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(page(), QStringLiteral("document.body.textContent.indexOf('Typed.') >= 0")).toBool();
    }, 30000));
    EXPECT_TRUE(WebTest::evaluateWhenSet(page(), typeset.arg(QStringLiteral("Typed."))).toBool());
    EXPECT_EQ(loads, loadsBefore);
    MyPreferences::sharedInstance()->setIsEnableMath(false);
}

// A long document with most kinds of block.
QString longDocument()
{
    QString text;
    for (int i = 0; i < 40; ++i) {
        text += QStringLiteral("## Section %1\n\nParagraph %1 with *some* words and a [link](http://example.com/%1).\n\n"
                               "- item %1a\n- item %1b\n\n> quoted %1\n\n").arg(i);
        if (i == 20) {
            text += QStringLiteral("| a | b |\n|---|---|\n| 1 | 2 |\n\n```c\nint middle = 1;\n```\n\n");
        }
    }
    return text;
}

TEST_F(PreviewPaneTest, EditsInALongDocumentReplaceOnlyTheirBlocksAndMatchAWholeRender)
{
    if (!QFileInfo::exists(PreviewAssetSnippets::previewAssetFullPath() + QStringLiteral("/prism/prism.js"))) {
        GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh)";
    }
    KPLDocument *doc = makeDoc(longDocument());
    openPane(doc, KPLEditorAreaViewStateEditorAndPreview);
    ASSERT_TRUE(waitForRenders(1));
    settle();
    KPLPreviewWebView *view = pane->previewWebView();
    KPLMDTextView *text = pane->textView();
    const auto find = [&](const QString &what) { return int(text->string().indexOf(what)); };

    struct Edit {
        const char *name;
        std::function<void()> make;
        const char *shows;  // text the page shows once the edit is in (or no longer shows: "-text")
        int blocks;         // blocks put in; -1: the whole body instead
    };
    const Edit edits[] = {
        {"typing in a paragraph", [&] { text->setSelectedRange({find(QStringLiteral("Paragraph 20 ")), 0}); type(QStringLiteral("Edited ")); },
         "Edited Paragraph 20", 1},
        {"two new paragraphs", [&] { text->setSelectedRange({find(QStringLiteral("> quoted 21")), 0}); type(QStringLiteral("New one.\n\nNew two.\n\n")); },
         "New two.", 2},
        {"a paragraph deleted", [&] {
             const int from = find(QStringLiteral("Paragraph 22 "));
             text->insertText(QString(), {from, find(QStringLiteral("- item 22a")) - from});
         },
         "-Paragraph 22 ", 0},
        {"typing in code", [&] { text->setSelectedRange({find(QStringLiteral("middle = 1")) + 10, 0}); type(QStringLiteral("0")); },
         "middle = 10", 1},
        {"a table cell", [&] { text->setSelectedRange({find(QStringLiteral("| 1 |")) + 2, 1}); type(QStringLiteral("one")); },
         "one", 1},
        {"an open element", [&] { text->setSelectedRange({find(QStringLiteral("> quoted 23")), 0}); type(QStringLiteral("<div>\n\n")); },
         "quoted 23", -1},
        {"closed again", [&] { text->setSelectedRange({find(QStringLiteral("> quoted 24")), 0}); type(QStringLiteral("</div>\n\n")); },
         "quoted 24", -1},
        {"a heading, renumbering the ones after it", [&] { text->setSelectedRange({find(QStringLiteral("## Section 30")), 0}); type(QStringLiteral("## Inserted\n\n")); },
         "Inserted", 38},
    };
    for (const Edit &edit : edits) {
        SCOPED_TRACE(edit.name);
        const int rendersBefore = renders, patches = view->patchCount(), blocks = view->patchedBlockCount();
        edit.make();
        ASSERT_TRUE(waitForRenders(rendersBefore + 1));
        settle(100);
        ASSERT_EQ(renders, rendersBefore + 1);
        EXPECT_EQ(loads, 1);
        const QString shows = QString::fromUtf8(edit.shows);
        const QString content = evaluate(page(), QStringLiteral("document.body.textContent")).toString();
        EXPECT_EQ(content.contains(shows.mid(shows.startsWith(QLatin1Char('-')))), !shows.startsWith(QLatin1Char('-')));
        if (edit.blocks >= 0) {
            EXPECT_EQ(view->patchCount(), patches + 1);
            EXPECT_EQ(view->patchedBlockCount(), blocks + edit.blocks);
        } else {
            EXPECT_EQ(view->patchCount(), patches);
        }

        // The same page loaded whole.
        WebPage whole(WebPage::Kind::Preview);
        WebPageSource source = view->previewPage()->source();
        source.html = doc->pageBuilder()->cachedMarkdownPreviewHtml();
        ASSERT_TRUE(WebTest::loadAndWait(whole, source));
        const QString bodyHtml = QStringLiteral("document.body.innerHTML");
        const QString shown = evaluate(page(), bodyHtml).toString();
        EXPECT_EQ(shown, evaluate(whole, bodyHtml).toString());
        EXPECT_TRUE(shown.contains(QStringLiteral("class=\"token ")));
    }
}

TEST_F(PreviewPaneTest, TogglesMoveBetweenLayoutModesAndTheLastOneIsStored)
{
    struct Case {
        qint64 from;
        bool editorAndPreview; // which toggle
        qint64 to;
        bool previewFocused;
    };
    const Case cases[] = {
        {KPLEditorAreaViewStatePreviewOnly, true, KPLEditorAreaViewStateEditorAndPreview, false},
        {KPLEditorAreaViewStateEditorAndPreview, true, KPLEditorAreaViewStateEditorOnly, false},
        {KPLEditorAreaViewStateEditorOnly, true, KPLEditorAreaViewStateEditorAndPreview, false},
        {KPLEditorAreaViewStateEditorAndPreview, false, KPLEditorAreaViewStatePreviewOnly, true},
        {KPLEditorAreaViewStatePreviewOnly, false, KPLEditorAreaViewStateEditorOnly, false},
        {KPLEditorAreaViewStateEditorOnly, false, KPLEditorAreaViewStatePreviewOnly, true},
    };
    KPLDocument *doc = makeDoc(QStringLiteral("# Modes\n"));
    openPane(doc, KPLEditorAreaViewStateEditorOnly);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.editorAndPreview ? " editorPreview" : " editorOnlyPreviewOnly"));
        pane->setupEditorPreviewViewMode(c.from);
        settle(100);
        if (c.editorAndPreview) {
            pane->toggleEditorAndPreviewViewMode();
        } else {
            pane->toggleEditorOnlyORPreviewOnlyMode();
        }
        settle(200);
        EXPECT_EQ(pane->editorAreaViewState(), c.to);
        EXPECT_EQ(MyPreferences::sharedInstance()->editorAreaViewState(), c.to);
        EXPECT_EQ(pane->editorView()->isHidden(), c.to == KPLEditorAreaViewStatePreviewOnly);
        const bool previewShown = pane->previewWebView() && !pane->previewWebView()->isHidden();
        EXPECT_EQ(previewShown, c.to != KPLEditorAreaViewStateEditorOnly);
        EXPECT_EQ(pane->isPreviewFocused(), c.previewFocused);
        if (c.to == KPLEditorAreaViewStateEditorAndPreview) {
            EXPECT_EQ(pane->previewWebView()->geometry().left(), pane->editorView()->geometry().right() + 1);
        }
    }
}

TEST_F(PreviewPaneTest, PreviewFollowsTheEditorAndKeepsTheUsersOwnPlaceAcrossRenders)
{
    KPLDocument *doc = makeDoc(tallDocument());
    openPane(doc, KPLEditorAreaViewStateEditorAndPreview);
    ASSERT_TRUE(waitForRenders(1));
    settle();

    // The ends of the editor's synchronised range are the ends of the preview.
    scrollEditor(1);
    ASSERT_TRUE(waitUntil([&] { return previewMetrics().first > 0; }, 5000));
    auto [y, max] = previewMetrics();
    EXPECT_GT(max, 1000);
    EXPECT_NEAR(y, max, 2);
    EXPECT_NEAR(double(pane->lastWebViewContentHeight()), max, 2);
    scrollEditor(0);
    ASSERT_TRUE(waitUntil([&] { return previewMetrics().first == 0; }, 5000));

    // The user's own scroll survives the next render (in place) and a whole load.
    pane->previewWebView()->userScrollTo(400);
    ASSERT_TRUE(waitUntil([&] { return pane->lastWebViewContentHeight() == 400; }, 5000));
    const int before = renders;
    doc->setIsReRenderMarkdownPreviewHtml(true);
    pane->renderEditorPreviewWebViewIfNeeded();
    ASSERT_TRUE(waitForRenders(before + 1));
    settle();
    EXPECT_EQ(previewMetrics().first, 400);
    MyPreferences::sharedInstance()->setEditorTextIndentVal(2); // another page head: a whole load
    ASSERT_TRUE(waitUntil([&] { return loads == 2; }, 30000));
    settle();
    EXPECT_EQ(previewMetrics().first, 400);

    // The next editor scroll takes the preview along again.
    scrollEditor(0.5);
    ASSERT_TRUE(waitUntil([&] { return std::abs(previewMetrics().first - previewMetrics().second / 2) < 3; }, 5000));
}

TEST_F(PreviewPaneTest, DocumentShorterThanItsWindowKeepsThePreviewAtTheTop)
{
    KPLDocument *doc = makeDoc(QStringLiteral("# Short\n\nOne line.\n") + QString(20, QLatin1Char('\n'))
                               + QStringLiteral("<div style=\"height: 3000px\">tall page</div>\n"));
    openPane(doc, KPLEditorAreaViewStateEditorAndPreview, QSize(900, 1400));
    ASSERT_TRUE(waitForRenders(1));
    settle();
    pane->textView()->verticalScrollBar()->setValue(pane->textView()->verticalScrollBar()->maximum());
    settle();
    const auto [y, max] = previewMetrics();
    EXPECT_GT(max, 1000);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(pane->lastWebViewContentHeight(), 0);
}

TEST_F(PreviewPaneTest, ClickedLinksGoToTheOpenerAnchorsJumpAndScriptNavigationsAreRefused)
{
    KPLDocument *doc = makeDoc(tallDocument().replace(
        QStringLiteral("## Heading 0\n"),
        QStringLiteral("## Heading 0\n\n<a id=\"web\" href=\"https://example.com/page\">web</a> "
                       "<a id=\"jump\" href=\"#toc_2\">jump</a> <a id=\"script\" href=\"run.sh\">script</a> "
                       "<a id=\"nowhere\" href=\"#sowing-calendar\">nowhere</a>\n")));
    VornTest::writeFile(QFileInfo(doc->fileURL().toLocalFile()).absolutePath() + QStringLiteral("/run.sh"),
                        "#!/bin/sh\necho hi\n");
    openPane(doc, KPLEditorAreaViewStateEditorAndPreview);
    ASSERT_TRUE(waitForRenders(1));
    settle();
    QList<QUrl> refused;
    QObject::connect(pane->previewWebView()->previewPage(), &WebPage::navigationRefused,
                     [&](const QUrl &url) { refused << url; });
    const QUrl pageUrl = page().url();

    // A web link reaches the opener; the page stays.
    WebTest::clickElement(*pane->previewWebView(), QStringLiteral("web"));
    ASSERT_TRUE(waitUntil([&] { return !opener.done.isEmpty(); }, 5000));
    EXPECT_EQ(opener.done, QStringList{QStringLiteral("open https://example.com/page")});
    EXPECT_EQ(page().url(), pageUrl);

    // A script beside the document is shown in its folder, never run.
    WebTest::clickElement(*pane->previewWebView(), QStringLiteral("script"));
    ASSERT_TRUE(waitUntil([&] { return opener.done.size() == 2; }, 5000));
    EXPECT_TRUE(opener.done[1].startsWith(QStringLiteral("reveal ")) && opener.done[1].endsWith(QStringLiteral("/run.sh")))
        << opener.done[1].toStdString();

    // An anchor scrolls to its heading and opens nothing; the user's offset stays as it was.
    const qint64 offset = pane->lastWebViewContentHeight();
    WebTest::clickElement(*pane->previewWebView(), QStringLiteral("jump"));
    const double heading = evaluate(page(), QStringLiteral(
        "Math.trunc(document.getElementById('toc_2').getBoundingClientRect().top + scrollY)")).toDouble();
    ASSERT_TRUE(waitUntil([&] { return previewMetrics().first == heading; }, 5000));
    settle();
    EXPECT_GT(heading, 0);
    EXPECT_EQ(opener.done.size(), 2);
    EXPECT_EQ(pane->lastWebViewContentHeight(), offset);

    // An anchor that names nothing leaves the view where it is (the click first brings the link
    // into view).
    evaluate(page(), QStringLiteral("document.getElementById('nowhere').scrollIntoView()"));
    settle();
    const double atLink = previewMetrics().first;
    WebTest::clickElement(*pane->previewWebView(), QStringLiteral("nowhere"));
    settle();
    EXPECT_GT(atLink, 0);
    EXPECT_EQ(previewMetrics().first, atLink);
    EXPECT_EQ(opener.done.size(), 2);

    // A page script's navigation is refused and opens nothing.
    evaluate(page(), QStringLiteral("location.href = 'https://example.com/away'"));
    ASSERT_TRUE(waitUntil([&] { return !refused.isEmpty(); }, 5000));
    EXPECT_EQ(refused.first(), QUrl(QStringLiteral("https://example.com/away")));
    EXPECT_EQ(opener.done.size(), 2);
    EXPECT_EQ(page().url().adjusted(QUrl::RemoveFragment), pageUrl);
}

TEST_F(PreviewPaneTest, PreviewNotShownForAWhileIsDroppedAndComesBackAtItsOffset)
{
    KPLDocument *doc = makeDoc(tallDocument());
    openPane(doc, KPLEditorAreaViewStateEditorAndPreview);
    ASSERT_TRUE(waitForRenders(1));
    settle();
    pane->setPreviewReleaseDelay(100);
    pane->previewWebView()->userScrollTo(500);
    ASSERT_TRUE(waitUntil([&] { return pane->lastWebViewContentHeight() == 500; }, 5000));

    // A tab not shown: the preview goes, its offset stays.
    window->hide();
    ASSERT_TRUE(waitUntil([&] { return pane->previewWebView() == nullptr; }, 5000));
    EXPECT_EQ(pane->lastWebViewContentHeight(), 500);

    // Shown again: a new preview renders the page at the same place.
    const int loadsBefore = loads;
    window->show();
    ASSERT_NE(pane->previewWebView(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return loads > loadsBefore; }, 30000));
    settle();
    EXPECT_EQ(previewMetrics().first, 500);

    // Editor only: the hidden preview goes as well.
    pane->setupEditorPreviewViewMode(KPLEditorAreaViewStateEditorOnly);
    ASSERT_TRUE(waitUntil([&] { return pane->previewWebView() == nullptr; }, 5000));
}

} // namespace
