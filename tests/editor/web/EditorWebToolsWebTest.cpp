// The editor's web tools in the real web engine: "Paste Markdown from HTML" (conversion, links,
// image downloads from a loopback server, nothing of the pasted HTML running), the table builder
// in an editor pane and the inline math preview's box.
#include <gtest/gtest.h>

#include "editor/KPLEditorViewController.h"
#include "editor/KPLHTMLPasteOperation.h"
#include "editor/KPLHTMLToMarkdownConverter.h"
#include "editor/KPLMDTextView.h"
#include "editor/KPLTableBuilderWebView.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "app/SharedServices.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "platform/web/WebPage.h"
#include "render/PreviewAssetSnippets.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>
#include <memory>

namespace {

bool librariesInstalled()
{
    const QString assets = PreviewAssetSnippets::previewAssetFullPath();
    return QFileInfo::exists(assets + QStringLiteral("/other/to-markdown.js")) &&
           QFileInfo::exists(assets + QStringLiteral("/vornjs/jquery.min.js"));
}

struct Controller : QObject, KPLBaseWindowControllerInterface {
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QPointer<KPLDocument> doc;
    QPointer<KPLEditorViewController> pane;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    KPLDocument *document() const override { return doc; }
    KPLEditorViewController *currentEditorViewController() const override { return pane; }
};

// A web server on 127.0.0.1 with a fixed answer per path (404 for others); counts requests per path.
class ImageServer : public QObject
{
public:
    QHash<QByteArray, QPair<QByteArray, QByteArray>> answers; // path -> (content type, body)
    QHash<QByteArray, int> requests;

    ImageServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    const QByteArray request = socket->peek(1 << 16);
                    if (!request.contains("\r\n\r\n")) {
                        return;
                    }
                    socket->readAll();
                    const QByteArray path = request.split(' ').value(1);
                    ++requests[path];
                    const auto answer = answers.value(path);
                    const QByteArray status = answers.contains(path) ? "200 OK" : "404 Not Found";
                    socket->write("HTTP/1.1 " + status + "\r\nContent-Type: " + answer.first +
                                  "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(answer.second.size()) +
                                  "\r\n\r\n" + answer.second);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QLatin1String(path));
    }

private:
    QTcpServer m_server;
};

// A text view in a stand-in window on a document: untitled, or article `id` of a library.
struct PasteFixture : ::testing::Test {
    QString library;
    AppDelegateHolder app;
    std::unique_ptr<KPLDocument> doc;
    QTextDocument storage;
    Controller controller;
    std::unique_ptr<QWidget> window;
    KPLMDTextView *view = nullptr;

    void SetUp() override
    {
        if (!librariesInstalled()) {
            GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh)";
        }
        library = VornTest::homePath() + QStringLiteral("/Library");
        ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/docs")));
        app.makeWithMainLibrary(library);
        doc = std::make_unique<KPLDocument>();
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        view = new KPLMDTextView(window.get());
        box->addWidget(view);
        view->setTextStorage(&storage);
        controller.doc = doc.get();
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        window->resize(600, 400);
        window->show();
    }

    void makeArticle(qint64 id)
    {
        doc->setLibraryURL(QUrl::fromLocalFile(library));
        doc->setLibraryDocumentUUID(id);
    }

    struct Outcome {
        bool inserted = false;
        QString markdown;
        int downloaded = -1;
    };
    Outcome paste(const QString &html, const QUrl &base = QUrl())
    {
        Outcome outcome;
        bool done = false;
        KPLHTMLPasteOperation *operation = view->fetchAllImagesToLocalWithHTML(html, base);
        QObject::connect(operation, &KPLHTMLPasteOperation::finished, [&](bool ok, const QString &md, int n) {
            outcome = {ok, md, n};
            done = true;
        });
        EXPECT_TRUE(WebTest::waitUntil([&] { return done; }, 60000));
        return outcome;
    }
};

TEST_F(PasteFixture, PastedHTMLBecomesMarkdownAndNothingOfItRuns)
{
    const struct {
        const char *html;
        const char *markdown;
        const char *base;
    } cases[] = {
        {"<h1>Title</h1><p>Some <strong>bold</strong> and <a href=\"https://example.org/a\">a link</a>.</p>",
         "# Title\n\nSome **bold** and [a link](https://example.org/a).", nullptr},
        {"<p>if a &lt; b &amp;&amp; c &gt; d</p>", "if a < b && c > d", nullptr},
        {"<p>1 &lt;b&gt;not bold&lt;/b&gt; 2</p>", "1 <b>not bold</b> 2", nullptr},
        {"<pre><code>&lt;div&gt;x&lt;/div&gt;</code></pre>", "```\n<div>x</div>\n```", nullptr},
        // Code blocks as pages write them: a bare pre of highlighted spans, br line breaks, white
        // space around the code element, the last line's own line break.
        {"<pre><span class=\"k\">def</span> f(x):\n    <span class=\"k\">return</span> *x*</pre>",
         "```\ndef f(x):\n    return *x*\n```", nullptr},
        {"<pre>a &lt;b&gt;<br>c</pre>", "```\na <b>\nc\n```", nullptr},
        {"<pre>\n<code>one\ntwo\n</code>\n</pre>", "```\none\ntwo\n```", nullptr},
        {"<p>x<span style=\"color:red\">y</span>z</p>", "xyz", nullptr},
        {"<img src=\"x\" onerror=\"window.vornRan=1\"><script>window.vornRan=2</script><p>ok</p>", "![](x)\n\nok",
         nullptr},
        {"<p>a</p><style>p{}</style><noscript>ns</noscript><p>b</p>", "a\n\nb", nullptr},
        {"<table><tr><th>a</th><th>b</th></tr><tr><td>1</td><td>2</td></tr></table>",
         "| a | b |\n| --- | --- |\n| 1 | 2 |", nullptr},
        {"<table><thead><tr><th>a&#124;b</th></tr></thead><tbody><tr><td>x</td></tr></tbody></table>",
         "| a&#124;b |\n| --- |\n| x |", nullptr},
        {"<ul><li>one</li><li>two<ul><li>deep</li></ul></li></ul>", "*   one\n*   two\n    *   deep", nullptr},
        {"<a href=\"/x\">r</a> <a href=\"y.html\">s</a>", "[r](https://example.org/x) [s](https://example.org/dir/y.html)",
         "https://example.org/dir/page.html"},
        // A table without a header row takes its first row; a cell's alignment style gives the rule.
        {"<table>\n<tr><td>n</td><td style=\"text-align: right\">v</td><td style=\"text-align:center\">c</td></tr>\n"
         "<tr><td>a</td><td>1</td><td>|</td></tr></table>",
         "| n | v | c |\n| --- | --: | :-: |\n| a | 1 | &#124; |", nullptr},
        {"<template><p>t</p></template><p>x<img src=y onload=\"window.vornRan=3\"></p>", "x![](y)", nullptr},
    };
    WebPage *converterPage = KPLHTMLToMarkdownConverter::sharedConverter()->page();
    for (const auto &c : cases) {
        storage.setPlainText(QString());
        const QUrl base = c.base ? KPLHTMLPasteOperation::pageFolderURL(QUrl(QLatin1String(c.base))) : QUrl();
        const Outcome outcome = paste(QString::fromUtf8(c.html), base);
        EXPECT_TRUE(outcome.inserted) << c.html;
        EXPECT_EQ(storage.toPlainText(), QString::fromUtf8(c.markdown)) << c.html;
        EXPECT_EQ(outcome.downloaded, 0);
    }
    // Inserted where the selection was.
    storage.setPlainText(QStringLiteral("before AFTER"));
    view->setSelectedRange({7, 5});
    paste(QStringLiteral("<em>it</em>"));
    EXPECT_EQ(storage.toPlainText(), QStringLiteral("before _it_"));

    WebTest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(WebTest::evaluate(*converterPage, QStringLiteral("typeof window.vornRan")).toString(),
              QStringLiteral("undefined"));
}

// The light pixels inside the black box that the math box's web view shows (a typeset formula is
// white on it): in each row that crosses the box, between its left and right edges.
int mathBoxLightPixels(QWebEngineView *view)
{
    const QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QList<QPair<int, int>> spans;
    int widest = 0;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 60) {
                right = x;
                left = left < 0 ? x : left;
            }
        }
        spans.append({left, right});
        widest = std::max(widest, right - left);
    }
    int light = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto [left, right] = spans[y];
        if (left < 0 || right - left < widest * 4 / 5) {
            continue; // above the box (its arrow) or below it
        }
        for (int x = left + 3; x < right - 3; ++x) {
            light += qGray(image.pixel(x, y)) > 150;
        }
    }
    return light;
}

// The inline math box is given what MathJax typesets: an inline formula, a display block and a
// bracketed block, one after the other, each show as a typeset formula of their own size (the box
// swaps its two buffers after each, and the one it shows is visible), with no tag of the engine's
// HTML as text around it.
TEST_F(PasteFixture, MathBoxShowsTheTypesetFormulaWithoutTagText)
{
    if (!QFileInfo::exists(PreviewAssetSnippets::previewAssetFullPath() + QStringLiteral("/MathJax/MathJax.js"))) {
        GTEST_SKIP() << "MathJax is not installed (tools/setup.sh)";
    }
    storage.setPlainText(QStringLiteral("formulas\n"));
    view->previewWebView();
    ASSERT_TRUE(WebTest::waitUntil([&] { return view->webViewIsLoaded(); }, 60000));
    QWebEnginePage &page = *view->previewWebView()->page();
    for (const char *source : {"$x^2 < y$", "$$\\frac{a}{b}$$", "\\\\[y_1 + y_2\\\\]"}) {
        SCOPED_TRACE(source);
        view->showPreviewContainerViewIn(QRectF(0, 50, 0, 0), QString::fromUtf8(source));
        ASSERT_TRUE(WebTest::waitUntil([&] {
            return WebTest::evaluate(page, QStringLiteral("!Preview.mjRunning && Preview.timeout === null && "
                                                          "Preview.oldText === mathContentString && "
                                                          "Preview.preview.querySelectorAll('svg').length > 0"))
                .toBool();
        }, 60000));
        const QString shown = WebTest::evaluate(page, QStringLiteral("Preview.preview.innerText")).toString();
        // The formula's own "<" may be read out with it ("x2<y"); the engine's paragraph tags may not.
        EXPECT_FALSE(shown.contains(QStringLiteral("<p"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("</"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("p>"))) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QLatin1Char('$'))) << shown.toStdString();
        const double width =
            WebTest::evaluate(page, QStringLiteral("Preview.preview.querySelector('svg').getBoundingClientRect().width"))
                .toDouble();
        EXPECT_GT(width, 8) << "a typeset formula, not an empty bar";
        EXPECT_LT(WebTest::evaluate(page, QStringLiteral("getContentWidth()")).toDouble(), 300)
            << "the box is as wide as the formula";
        EXPECT_EQ(WebTest::evaluate(page, QStringLiteral("getComputedStyle(Preview.preview).visibility")).toString(),
                  QStringLiteral("visible"));
        EXPECT_EQ(WebTest::evaluate(page, QStringLiteral("getComputedStyle(Preview.buffer).visibility")).toString(),
                  QStringLiteral("hidden"));
        // What shows: the box holds the formula's white strokes, not only its black background.
        EXPECT_TRUE(WebTest::waitUntil([&] { return mathBoxLightPixels(view->previewWebView()) > 20; }, 10000))
            << "an empty bar: " << mathBoxLightPixels(view->previewWebView()) << " light pixels";
    }
}

TEST_F(PasteFixture, ImagesOfAnArticleAreStoredSafelyAndFailuresStayRemote)
{
    const qint64 id = 1700000000001;
    makeArticle(id);
    const QString media = library + QStringLiteral("/docs/media/%1").arg(id);
    const QByteArray pngA = WebTest::pngBytes(3, 2), pngB = WebTest::pngBytes(4, 4);
    ImageServer server;
    server.answers["/p/pic.png"] = {"image/png", pngA};
    server.answers["/q/pic.png"] = {"image/png", pngB};
    server.answers["/r/pic.png"] = {"image/png", pngA};
    server.answers["/p/..%2F..%2Fx.png"] = {"image/png", pngB};
    server.answers["/page.png"] = {"text/html", "<html><body>not an image</body></html>"};
    server.answers["/noext"] = {"image/png", pngA};

    const QString html = QStringLiteral(
        "<p><img src=\"%1\" alt=\"A\"><img src=\"%1\" alt=\"again\"><img src=\"%2\" alt=\"B\"><img src=\"%3\" alt=\"C\">"
        "<img src=\"%4\" alt=\"up\"><img src=\"%5\" alt=\"page\"><img src=\"%6\" alt=\"gone\"><img src='%7' alt=\"q\"></p>")
        .arg(server.url("/p/pic.png"), server.url("/q/pic.png"), server.url("/r/pic.png"),
             server.url("/p/..%2F..%2Fx.png"), server.url("/page.png"), server.url("/missing.png"), server.url("/noext"));
    const Outcome outcome = paste(html);
    ASSERT_TRUE(outcome.inserted);
    const QString m = QStringLiteral("media/%1/").arg(id);
    EXPECT_EQ(storage.toPlainText(),
              QStringLiteral("![A](%1pic.png)![again](%1pic.png)![B](%1pic-1.png)![C](%1pic.png)![up](%1x.png)"
                             "![page](%2)![gone](%3)![q](%1noext.png)")
                  .arg(m, server.url("/page.png"), server.url("/missing.png")));
    EXPECT_EQ(outcome.downloaded, 5);
    EXPECT_EQ(server.requests.value("/p/pic.png"), 1); // one source given twice is fetched once
    EXPECT_EQ(VornTest::readFile(media + QStringLiteral("/pic.png")), pngA);
    EXPECT_EQ(VornTest::readFile(media + QStringLiteral("/pic-1.png")), pngB);
    EXPECT_EQ(QDir(media).entryList(QDir::Files | QDir::Hidden),
              (QStringList{QStringLiteral("noext.png"), QStringLiteral("pic-1.png"), QStringLiteral("pic.png"),
                           QStringLiteral("x.png")}));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/x.png")));
    EXPECT_FALSE(QFileInfo::exists(library + QStringLiteral("/docs/x.png")));
    EXPECT_TRUE(view->msgInfo().isEmpty());

    // Untitled documents download nothing: the sources stay remote.
    doc->setLibraryDocumentUUID(0);
    storage.setPlainText(QString());
    const Outcome untitled = paste(QStringLiteral("<img src=\"%1\">").arg(server.url("/q/pic.png")));
    EXPECT_EQ(storage.toPlainText(), QStringLiteral("![](%1)").arg(server.url("/q/pic.png")));
    EXPECT_EQ(untitled.downloaded, 0);
    EXPECT_EQ(server.requests.value("/q/pic.png"), 1);

    // No converter answer in time: nothing goes in and the message says so.
    KPLHTMLToMarkdownConverter *converter = KPLHTMLToMarkdownConverter::sharedConverter();
    converter->setTimeoutMs(0);
    storage.setPlainText(QStringLiteral("keep"));
    const Outcome late = paste(QStringLiteral("<p>late</p>"));
    converter->setTimeoutMs(10000);
    EXPECT_FALSE(late.inserted);
    EXPECT_EQ(storage.toPlainText(), QStringLiteral("keep"));
    EXPECT_FALSE(view->msgInfo().isEmpty());
}

// An editor pane in a stand-in window whose controller answers the pane.
struct PaneFixture : ::testing::Test {
    AppDelegateHolder app;
    std::unique_ptr<KPLDocument> doc;
    Controller controller;
    std::unique_ptr<QWidget> window;
    KPLEditorViewController *pane = nullptr;
    KPLMDTextView *view = nullptr;

    void SetUp() override
    {
        if (!librariesInstalled()) {
            GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh)";
        }
        const QString library = VornTest::homePath() + QStringLiteral("/Library");
        ASSERT_TRUE(QDir().mkpath(library + QStringLiteral("/docs")));
        app.makeWithMainLibrary(library);
        const QString file = VornTest::homePath() + QStringLiteral("/table.md");
        ASSERT_TRUE(VornTest::writeFile(file, "intro\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\nafter\n"));
        doc = std::make_unique<KPLDocument>();
        QString error;
        ASSERT_TRUE(doc->readFromURL(QUrl::fromLocalFile(file), KPLDocument::markdownTypeName(), &error)) << error.toStdString();
        window = std::make_unique<QWidget>();
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        controller.doc = doc.get();
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        pane = new KPLEditorViewController(window.get());
        controller.pane = pane;
        box->addWidget(pane);
        bool revealed = false;
        QObject::connect(pane, &KPLEditorViewController::revealed, [&] { revealed = true; });
        pane->setDoc(doc.get());
        window->resize(1200, 700);
        window->show();
        ASSERT_TRUE(WebTest::waitUntil([&] { return revealed; }, 60000));
        view = pane->textView();
    }

    QString text() const { return doc->textStorage()->toPlainText(); }
    QWebEnginePage &builderPage() { return *view->tableBuilderWebView()->page(); }

    void openAt(int caret)
    {
        view->setSelectedRange({caret, 0});
        view->showTableBuilderHelperAction(nullptr);
        ASSERT_TRUE(WebTest::waitUntil([&] { return view->isTableBuilderShowing(); }, 60000));
        ASSERT_TRUE(WebTest::waitUntil([&] {
            return WebTest::evaluate(builderPage(), QStringLiteral("$('#edit_table table').length")).toInt() == 1;
        }));
    }
    void run(const QString &script)
    {
        WebTest::evaluate(builderPage(), QStringLiteral("if (!currentCell()) { lastFocusCell = tableCells()[0]; } ") +
                                             script + QStringLiteral("; true"));
    }
};

TEST_F(PaneFixture, TableBuilderEditsTheTableAtTheCaretAndTheMathBoxFollowsItsPage)
{
    // The table between the blank lines becomes the selection; a row added under the header goes
    // back as Markdown.
    openAt(9);
    EXPECT_EQ(view->selectedRange(), (TextRange{7, 33}));
    const int width = view->tableBuilderContainerView()->width();
    EXPECT_EQ(width, qMin(int(0.9 * view->viewport()->width()), 900));
    run(QStringLiteral("addNewTableRow(); insertMarkdown()"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }));
    EXPECT_EQ(text(), QStringLiteral("intro\n\n| a | b |\n| --- | --- |\n|  |  |\n| 1 | 2 |\n\nafter\n"));

    // A right-aligned column.
    openAt(9);
    run(QStringLiteral("$('#edit_table .current').removeClass('current'); lastFocusCell = tableCells()[1];"
                       "alignTableColumnWith('r'); insertMarkdown()"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }));
    EXPECT_TRUE(text().contains(QStringLiteral("| --- | --: |"))) << text().toStdString();

    // The command toggles; a paragraph opens the default table; cancel keeps the edited table for
    // the next opening; inserting from a caret puts line breaks around the table.
    const QString before = text();
    const int end = int(before.size());
    openAt(end);
    view->showTableBuilderHelperAction(nullptr);
    EXPECT_FALSE(view->isTableBuilderShowing());
    openAt(end);
    EXPECT_EQ(WebTest::evaluate(builderPage(), QStringLiteral("$('#edit_table th').length")).toInt(), 3);
    // A table grown below the text enlarges the bottom space while the builder is open; closing
    // brings the default back.
    run(QStringLiteral("for (var i = 0; i < 12; i++) { addNewTableRow(); }"));
    EXPECT_TRUE(WebTest::waitUntil([&] { return PreviewAssetSnippets::theEditorBottomSpaceHeightDefaultHeight() > 420; }));
    run(QStringLiteral("tableCells()[0].textContent = 'kept'; closeBuilder()"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }));
    EXPECT_EQ(PreviewAssetSnippets::theEditorBottomSpaceHeightDefaultHeight(), 420);
    EXPECT_EQ(text(), before);
    openAt(end);
    EXPECT_EQ(WebTest::evaluate(builderPage(), QStringLiteral("tableCells()[0].textContent")).toString(),
              QStringLiteral("kept"));
    run(QStringLiteral("insertMarkdown()"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return text() != before; }));
    EXPECT_TRUE(text().startsWith(before + QStringLiteral("\n| kept |"))) << text().toStdString();
    EXPECT_TRUE(app.owners().services->markdownTableBuilderCacheString().isEmpty());

    // A cell's HTML shows as text, runs nothing, and goes back unchanged.
    const QString cell = QStringLiteral("<img src=x onerror=\"tableCallBack.insertMarkdown_('ran')\">");
    const QString withCell = QStringLiteral("x\n\n| h |\n| --- |\n| %1 |\n\n").arg(cell);
    doc->textStorage()->setPlainText(withCell);
    openAt(4);
    WebTest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(WebTest::evaluate(builderPage(), QStringLiteral("$('#edit_table img').length")).toInt(), 0);
    EXPECT_EQ(WebTest::evaluate(builderPage(), QStringLiteral("$('#edit_table td').first().text()")).toString(), cell);
    EXPECT_EQ(text(), withCell);
    EXPECT_TRUE(view->isTableBuilderShowing());
    run(QStringLiteral("insertMarkdown()"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }));
    EXPECT_TRUE(text().contains(QStringLiteral("| %1 |").arg(cell))) << text().toStdString();

    // The math box: 200 x 40 reported gives 260 x 120, centred on the text view.
    view->previewWebView();
    ASSERT_TRUE(WebTest::waitUntil([&] { return view->webViewIsLoaded(); }, 60000));
    view->showPreviewContainerViewIn(QRectF(0, 50, 0, 0), QStringLiteral("$x$"));
    QWidget *box = view->previewContainerView();
    WebTest::waitUntil([&] { return view->toolContainerFrame(box).size() != QSizeF(150, 60); });
    WebTest::evaluate(*view->previewWebView()->page(), QStringLiteral("previewCallBack.invokeCallback_([200, 40]); true"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return view->toolContainerFrame(box).size() == QSizeF(260, 120); }));
    EXPECT_DOUBLE_EQ(view->toolContainerFrame(box).x(), (view->viewport()->width() - 260) / 2.0);
    EXPECT_EQ(view->previewMarkdownString(), QStringLiteral("$x$"));
    // Bad reports change nothing.
    WebTest::evaluate(*view->previewWebView()->page(),
                      QStringLiteral("previewCallBack.invokeCallback_([0, 40]); previewCallBack.invokeCallback_(['9', 9]); true"));
    WebTest::waitUntil([] { return false; }, 200);
    EXPECT_EQ(view->toolContainerFrame(box).size(), QSizeF(260, 120));
    view->hidePreviewContainerView();
    EXPECT_FALSE(view->isPreviewContainerShowing());
}

// OK on a table left as it was writes nothing, whatever the table holds: the builder takes the
// table's own lines (under a line of text too, not the code block after it) and gives back each
// cell as written, escapes, entities and cells past the last column included.
TEST_F(PaneFixture, TableBuilderGivesBackAnUnchangedTableAsItWas)
{
    const struct {
        const char *text;
        const char *table; // the table's lines, which the builder selects
    } cases[] = {
        {"x\n\n| a | b |\n| --- | --- |\n| 1 | 2 | extra |\n\ny\n", "| a | b |\n| --- | --- |\n| 1 | 2 | extra |"},
        {"x\n\n| a | b |\n| --- | --- |\n| 1 | 2 |\n```\ncode\n```\n", "| a | b |\n| --- | --- |\n| 1 | 2 |"},
        {"x\n\n| code | text |\n| --- | --- |\n| `x \\| y` | \\*not em\\* &amp; |\n",
         "| code | text |\n| --- | --- |\n| `x \\| y` | \\*not em\\* &amp; |"},
        {"A line of text\n| a | b |\n| --- | --- |\n| 1 | 2 |\n\ny", "| a | b |\n| --- | --- |\n| 1 | 2 |"},
        {"|a|b|\n|:--|---:|\n|1|\n| wide cell   |  2 |", "|a|b|\n|:--|---:|\n|1|\n| wide cell   |  2 |"},
        {"x\n\n| one |\n---\n| [a|b](u) <b>x</b> |\n", "| one |\n---\n| [a|b](u) <b>x</b> |"},
    };
    for (const auto &c : cases) {
        const QString original = QString::fromUtf8(c.text);
        const QString table = QString::fromUtf8(c.table);
        SCOPED_TRACE(original.toStdString());
        doc->textStorage()->setPlainText(original);
        const int steps = doc->textStorage()->availableUndoSteps();
        openAt(int(original.indexOf(table) + table.size() - 1));
        EXPECT_EQ(view->selectedRange(), (TextRange{int(original.indexOf(table)), int(table.size())}));
        run(QStringLiteral("insertMarkdown()"));
        ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }));
        EXPECT_EQ(text(), original);
        EXPECT_EQ(doc->textStorage()->availableUndoSteps(), steps) << "nothing written";
    }
}

// What the user changed comes back as typed (a pipe kept in its cell); what they left keeps its
// Markdown: the other cells, the rows not touched, the delimiter line, a row's cells past the last
// column.
TEST_F(PaneFixture, TableBuilderKeepsTheMarkdownOfWhatTheUserLeft)
{
    const QString original = QStringLiteral("x\n\n| Name | Note |\n|:--|--:|\n| `x \\| y` | \\*a\\* &amp; b |\n"
                                            "|plain|2| extra |\n\ny\n");
    doc->textStorage()->setPlainText(original);
    openAt(5);
    // The cells show the rendered table: code, the escaped stars and the entity as text.
    EXPECT_EQ(WebTest::evaluate(builderPage(), QStringLiteral("tableCells()[3].textContent")).toString(),
              QStringLiteral("*a* & b"));
    run(QStringLiteral("tableCells()[4].textContent = 'plainer a|b'; insertMarkdown()"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }));
    EXPECT_EQ(text(), QStringLiteral("x\n\n| Name | Note |\n|:--|--:|\n| `x \\| y` | \\*a\\* &amp; b |\n"
                                     "| plainer a&#124;b | 2 | extra |\n\ny\n"));

    // A column added: every row is written again, each cell keeping its Markdown.
    doc->textStorage()->setPlainText(original);
    openAt(5);
    run(QStringLiteral("$('#edit_table .current').removeClass('current'); lastFocusCell = tableCells()[1];"
                       "addTableColumn(); insertMarkdown()"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !view->isTableBuilderShowing(); }));
    EXPECT_EQ(text(), QStringLiteral("x\n\n| Name | Note |  |\n| :-- | --: | --- |\n| `x \\| y` | \\*a\\* &amp; b |  |\n"
                                     "| plain | 2 |  | extra |\n\ny\n"));
}

} // namespace
