// Preview pages in a real off-screen web engine: what they load, what they may not reach, where
// their links go.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"

#include <QFile>
#include <QWebEngineView>

using WebTest::evaluate;
using WebTest::evaluateWhenSet;

namespace {

class PreviewPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = VornTest::homePath() + QStringLiteral("/site");
        VornTest::writeFile(root + "/assets/style.css", "h1 { color: rgb(1, 2, 3); }");
        VornTest::writeFile(root + "/assets/tool.js", "window.toolLoaded = 'yes';");
        VornTest::writeFile(root + "/assets/data.txt", "resource text");
        VornTest::writeFile(root + "/docs/media/9/pic.png", WebTest::pngBytes(11, 7));
        VornTest::writeFile(root + "/docs/notes.txt", "private notes");
        VornTest::writeFile(root + "/docs/disguised.png", "private notes");
        VornTest::writeFile(root + "/elsewhere/pic.png", WebTest::pngBytes(3, 3));
        QFile::link(root + "/elsewhere/pic.png", root + "/docs/media/escape.png");
        source.baseFolder = root + "/docs";
        source.resourceRoots = {root + "/assets"};
        source.documentRoot = root + "/docs";
    }

    // The page's body after the document's own head; `extra` goes into the body.
    WebPageSource withBody(const QString &body, const QString &head = QString()) const
    {
        WebPageSource s = source;
        s.html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>"
                                "<link rel=\"stylesheet\" href=\"%1/assets/style.css\">%2</head><body>%3</body></html>")
                     .arg(root, head, body);
        return s;
    }

    QString root;
    WebPageSource source;
};

// How an image element ended up: its natural width once loaded, 0 when it failed.
static int imageWidth(WebPage &page, const QString &id)
{
    return evaluateWhenSet(page, QStringLiteral(
        "(function(){var i=document.getElementById('%1'); return i.complete ? i.naturalWidth : null;})()").arg(id))
        .toInt();
}

TEST_F(PreviewPageTest, LoadsItsImagesStylesAndScriptsFromTheAllowedRootsOnly)
{
    WebTest::LoopbackServer server;
    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(WebTest::loadAndWait(page, withBody(QStringLiteral(
        "<h1>Title ü</h1>"
        "<img id=relative src=\"media/9/pic.png\">"
        "<img id=absolute src=\"%1/docs/media/9/pic.png\">"
        "<img id=outside src=\"%1/elsewhere/pic.png\">"
        "<img id=escape src=\"media/escape.png\">"
        "<img id=disguised src=\"disguised.png\">"
        "<img id=remote src=\"%2\">"
        "<script src=\"%1/assets/tool.js\"></script>").arg(root, server.url("/remote.png").toString()))));

    EXPECT_EQ(imageWidth(page, "relative"), 11);
    EXPECT_EQ(imageWidth(page, "absolute"), 11);
    EXPECT_EQ(imageWidth(page, "remote"), 7);
    EXPECT_EQ(imageWidth(page, "outside"), 0);
    EXPECT_EQ(imageWidth(page, "escape"), 0);
    EXPECT_EQ(imageWidth(page, "disguised"), 0);
    EXPECT_EQ(evaluate(page, "getComputedStyle(document.querySelector('h1')).color").toString(), "rgb(1, 2, 3)");
    EXPECT_EQ(evaluate(page, "document.querySelector('h1').textContent").toString(), QString::fromUtf8("Title ü"));
    EXPECT_EQ(evaluate(page, "window.toolLoaded").toString(), "yes");
    EXPECT_EQ(evaluate(page, "typeof qt").toString(), "undefined"); // no channel on preview pages
    EXPECT_EQ(page.url().path(), root + "/docs/" + WebPageSource::pageFileName());
}

TEST_F(PreviewPageTest, PageScriptsCannotReadTextFilesNorConnectElsewhere)
{
    WebTest::LoopbackServer server;
    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(WebTest::loadAndWait(page, withBody(QStringLiteral("<p>x</p>"))));
    // Same-origin reads go through XMLHttpRequest (the engine's fetch() does not take our scheme).
    const QString xhr = QStringLiteral(
        "window.results = window.results || {};"
        "(function(key, url){ var x = new XMLHttpRequest(); x.open('GET', url);"
        "  x.onload = function(){ results[key] = x.status === 200 ? 'read: ' + x.responseText : 'status ' + x.status; };"
        "  x.onerror = function(){ results[key] = 'failed'; };"
        "  try { x.send(); } catch (e) { results[key] = 'failed'; } })('%1', '%2');");
    const QString fetch = QStringLiteral(
        "window.results = window.results || {};"
        "(function(key, url){ fetch(url, {mode: 'no-cors'}).then(function(){ results[key] = 'sent'; },"
        "  function(){ results[key] = 'failed'; }); })('%1', '%2');");
    const struct {
        QString probe;
        QString key;
        QString url;
        QString expected;
    } cases[] = {
        {xhr, "sameOrigin", root + "/assets/data.txt", "read: resource text"},
        {xhr, "textFile", root + "/docs/notes.txt", "failed"},
        {xhr, "disguised", root + "/docs/disguised.png", "failed"},
        {xhr, "outside", root + "/elsewhere/pic.png", "failed"},
        {xhr, "remoteXhr", server.url("/xhr").toString(), "failed"},
        {fetch, "remoteFetch", server.url("/steal?text=secret").toString(), "failed"},
    };
    for (const auto &c : cases) {
        evaluate(page, c.probe.arg(c.key, c.url));
        EXPECT_EQ(evaluateWhenSet(page, "results['" + c.key + "']").toString(), c.expected) << c.key.toStdString();
    }
    evaluate(page, QStringLiteral("navigator.sendBeacon('%1', 'secret'); try { new WebSocket('%2'); } catch (e) {}")
                       .arg(server.url("/beacon").toString(), server.url("/ws").toString().replace("http:", "ws:")));
    WebTest::waitUntil([] { return false; }, 200);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PreviewPageTest, StaysOnItsPageAndHandsClickedLinksToTheLinkHandler)
{
    WebTest::LoopbackServer server;
    WebPage page(WebPage::Kind::Preview);
    QWebEngineView view;
    WebTest::showOffscreen(view, page);
    QList<QUrl> clicked;
    page.setLinkHandler([&](const QUrl &url) { clicked.append(url); });
    QList<QUrl> refused;
    QObject::connect(&page, &WebPage::navigationRefused, [&](const QUrl &url) { refused.append(url); });
    ASSERT_TRUE(WebTest::loadAndWait(page, withBody(QStringLiteral(
        "<p><a id=web href=\"%1\">web</a></p><p><a id=file href=\"other%20note.md#part\">file</a></p>"
        "<p><a id=blank target=_blank href=\"%1\">new window</a></p><p><a id=anchor href=\"#toc_0\">anchor</a></p>"
        "<h2 id=toc_0 style=\"margin-top: 3000px\">Part</h2>")
        .arg(server.url("/clicked").toString()))));
    const QUrl pageUrl = page.url();

    // Script navigations (the engine reports them as link clicks) and new windows go nowhere.
    evaluate(page, QStringLiteral("window.opened = String(window.open('%1')); location.href = '%2';"
                                  "document.getElementById('web').click();")
                       .arg(server.url("/opened").toString(), server.url("/away").toString()));
    WebTest::waitUntil([] { return false; }, 300);
    EXPECT_EQ(page.url(), pageUrl);
    EXPECT_EQ(evaluate(page, "window.opened").toString(), "null");
    EXPECT_TRUE(clicked.isEmpty());
    WebTest::waitUntil([&] { return refused.size() >= 2; }, 3000);
    EXPECT_TRUE(refused.contains(server.url("/away")));
    EXPECT_TRUE(refused.contains(server.url("/clicked"))) << "a script's click is no user's";
    const qsizetype refusedByScripts = refused.size();

    // The user's clicks on links reach the handler instead of navigating; in-page anchors scroll.
    for (const char *id : {"web", "file", "blank", "anchor"}) {
        WebTest::clickElement(view, QString::fromLatin1(id));
    }
    WebTest::waitUntil([&] { return clicked.size() >= 2 && page.scrollPosition().y() > 1000; }, 3000);
    WebTest::waitUntil([] { return false; }, 200);
    ASSERT_EQ(clicked.size(), 2) << "a link that opens a new window opens nothing";
    EXPECT_EQ(clicked[0], server.url("/clicked"));
    EXPECT_EQ(clicked[1].toLocalFile(), root + "/docs/other note.md");
    EXPECT_EQ(clicked[1].fragment(), "part");
    EXPECT_GT(page.scrollPosition().y(), 1000);
    EXPECT_EQ(page.url().adjusted(QUrl::RemoveFragment), pageUrl);
    EXPECT_EQ(refused.size(), refusedByScripts) << "links handed on are not refused";
    EXPECT_EQ(server.requestCount(), 0);
}

// Scripts that navigate right after the user's own input: on a key press, and on a timer the user's
// click starts. Only the link the user activated reaches the handler, once.
TEST_F(PreviewPageTest, ScriptNavigationsAfterTheUsersInputAreNotHandedOnAsClicks)
{
    WebTest::LoopbackServer server;
    WebPage page(WebPage::Kind::Preview);
    QWebEngineView view;
    WebTest::showOffscreen(view, page);
    QList<QUrl> clicked;
    page.setLinkHandler([&](const QUrl &url) { clicked.append(url); });
    ASSERT_TRUE(WebTest::loadAndWait(page, withBody(QStringLiteral(
        "<p><a id=web href=\"%1\">web</a> <a id=note href=\"note.md\">note</a></p><p id=plain>plain text</p>"
        "<script>window.keys = 0; window.timers = 0;"
        "document.addEventListener('keydown', function () { ++keys; location.href = '%2'; });"
        "document.addEventListener('click', function () {"
        "  setTimeout(function () { ++timers; location.href = '%3'; }, 150); });</script>")
        .arg(server.url("/clicked").toString(), server.url("/keydown").toString(), server.url("/timer").toString()))));
    const QUrl pageUrl = page.url();
    view.setFocus();
    const auto settle = [] { WebTest::waitUntil([] { return false; }, 400); };

    // A key press in the page (not on a link): its script's navigation goes nowhere.
    WebTest::clickElement(view, QStringLiteral("plain"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return evaluate(page, "timers").toInt() == 1; }, 3000));
    WebTest::pressKey(view, Qt::Key_A, QStringLiteral("a"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return evaluate(page, "keys").toInt() == 1; }, 3000));
    settle();
    EXPECT_TRUE(clicked.isEmpty());

    // A click on a link: the link goes on, the timer's navigation that follows does not.
    WebTest::clickElement(view, QStringLiteral("web"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return evaluate(page, "timers").toInt() == 2; }, 3000));
    settle();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0], server.url("/clicked"));

    // Enter on a focused link: the key's own navigation comes first and is refused; the link goes on.
    evaluate(page, "document.getElementById('note').focus()");
    WebTest::pressKey(view, Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return evaluate(page, "keys").toInt() == 2; }, 3000));
    ASSERT_TRUE(WebTest::waitUntil([&] { return evaluate(page, "timers").toInt() == 3; }, 3000));
    settle();
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked[1].toLocalFile(), root + "/docs/note.md");

    EXPECT_EQ(page.url(), pageUrl);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(PreviewPageTest, ScriptDialogsShowNothing)
{
    WebPage page(WebPage::Kind::Preview);
    QWebEngineView view;
    WebTest::showOffscreen(view, page);
    ASSERT_TRUE(WebTest::loadAndWait(page, withBody(QStringLiteral("<p>x</p>"))));
    EXPECT_EQ(evaluate(page, "alert('a'); [confirm('b'), prompt('c', 'd')].join(',')").toString(), "false,");
}

TEST_F(PreviewPageTest, EachPageHasAnOriginOfItsOwn)
{
    WebPage first(WebPage::Kind::Preview);
    WebPage second(WebPage::Kind::Preview);
    ASSERT_TRUE(WebTest::loadAndWait(first, withBody(QStringLiteral("<p>first</p>"))));
    ASSERT_TRUE(WebTest::loadAndWait(second, withBody(QStringLiteral("<p>second</p>"))));
    EXPECT_NE(first.originHost(), second.originHost());
    // The second page cannot pull files through the first page's origin.
    QUrl foreign = first.url();
    foreign.setPath(root + "/docs/media/9/pic.png");
    evaluate(second, QStringLiteral("var i = document.createElement('img'); i.id = 'foreign'; i.src = '%1';"
                                    "document.body.appendChild(i);").arg(foreign.toString()));
    EXPECT_EQ(imageWidth(second, "foreign"), 0);
}

TEST_F(PreviewPageTest, ServesLargePagesFromMemory)
{
    const QString filler = QStringLiteral("<p>%1</p>").arg(QString(1000, QLatin1Char('x')));
    WebPage page(WebPage::Kind::Preview);
    ASSERT_TRUE(WebTest::loadAndWait(page, withBody(filler.repeated(3000) + QStringLiteral("<p id=last>end</p>"))));
    EXPECT_EQ(evaluate(page, "document.getElementById('last').textContent").toString(), "end");
}

} // namespace
