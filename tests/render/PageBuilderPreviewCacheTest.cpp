#include "tests/render/FakePageDocument.h"
#include "tests/support/TestSupport.h"

#include "core/MyPreferences.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/PreviewPage.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <gtest/gtest.h>

namespace {

class PageBuilderPreviewCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MyPreferences::sharedInstance()->setPreviewCSSName(QStringLiteral("vorn-default"));
        doc.file = QUrl::fromLocalFile(VornTest::homePath() + QStringLiteral("/note.md"));
    }

    template <typename Pred>
    bool waitFor(Pred pred)
    {
        QDeadlineTimer deadline(10000);
        while (!pred() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return pred();
    }

    // The preview page of the document as it stands, as the document asks for it.
    QString preview() { return builder.markdownPreviewHtml(doc.text, doc.snapshot()); }
    void previewAsync(std::function<void(const QString &)> done)
    {
        builder.markdownPreviewHtmlAsync(doc.text, doc.snapshot(), std::move(done));
    }

    FakePageDocument doc;
    KPLDocumentPageBuilder builder;
};

TEST_F(PageBuilderPreviewCacheTest, PageIsBuiltOnceUntilMarkedStale)
{
    doc.text = QStringLiteral("first");
    const QString page = preview();
    EXPECT_TRUE(page.contains(QStringLiteral("<p>first</p>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<br /><br /><br /><br /><br />")));
    doc.text = QStringLiteral("second");
    EXPECT_EQ(preview(), page);
    builder.setIsReRenderMarkdownPreviewHtml(true);
    EXPECT_TRUE(preview().contains(QStringLiteral("<p>second</p>")));
    EXPECT_FALSE(builder.isReRenderMarkdownPreviewHtml());
}

// The builder reads no document: a page shows the text and the snapshot it was handed (line-break
// rule, folder type, style sheet folder); a raw text's paragraph separators become newlines.
TEST_F(PageBuilderPreviewCacheTest, PagesAreBuiltFromTheTextAndSnapshotHandedOver)
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsTranslateNewlineToBRtags(false);
    prefs->setPreviewCSSName(QStringLiteral("Mine"));
    KPLDocumentPageSnapshot snapshot;
    snapshot.floderType = 11;
    snapshot.externalNewlinesToBR = 1;
    snapshot.userStyleSheetFolder = VornTest::homePath() + QStringLiteral("/sheets");
    const QChar separator(QChar::ParagraphSeparator);
    const QString text = QStringLiteral("one\ntwo") + separator + separator + QStringLiteral("![a](/img/a.png)");

    QString html;
    builder.markdownPreviewHtmlAsync(text, snapshot, [&html](const QString &page) { html = page; });
    ASSERT_TRUE(waitFor([&] { return !html.isEmpty(); }));
    EXPECT_TRUE(html.contains(QStringLiteral("one<br")));
    EXPECT_TRUE(html.contains(QStringLiteral("two</p>")));
    EXPECT_TRUE(html.contains(QStringLiteral("src=\"img/a.png\"")));
    EXPECT_TRUE(html.contains(snapshot.userStyleSheetFolder + QStringLiteral("/Mine.css\">")));

    snapshot.externalNewlinesToBR = 2;
    builder.setIsReRenderMarkdownPreviewHtml(true);
    EXPECT_FALSE(builder.markdownPreviewHtml(QStringLiteral("one\ntwo"), snapshot).contains(QStringLiteral("one<br")));
    prefs->setPreviewCSSName(QStringLiteral("vorn-default"));
}

TEST_F(PageBuilderPreviewCacheTest, ResultOfAnOlderRequestNeverReplacesANewerPage)
{
    const quint64 older = builder.nextPreviewSequence();
    const quint64 newer = builder.nextPreviewSequence();
    EXPECT_TRUE(builder.storePreviewHtml(QStringLiteral("newer page"), newer));
    EXPECT_FALSE(builder.storePreviewHtml(QStringLiteral("older page"), older));
    EXPECT_EQ(builder.cachedMarkdownPreviewHtml(), QStringLiteral("newer page"));
    // The stale flag set while a page was being built survives its arrival.
    builder.setIsReRenderMarkdownPreviewHtml(true);
    const quint64 latest = builder.nextPreviewSequence();
    builder.setIsReRenderMarkdownPreviewHtml(true);
    EXPECT_TRUE(builder.storePreviewHtml(QStringLiteral("latest page"), latest));
    EXPECT_TRUE(builder.isReRenderMarkdownPreviewHtml());
}

TEST_F(PageBuilderPreviewCacheTest, WorkerBuildsFromTheTextTakenAtTheRequestAndOnlyTheLatestWins)
{
    // Many requests while the text changes; pages arrive in any order, the stored page ends up
    // being the one of the last request, and no older page is delivered after a newer one.
    QStringList delivered;
    const int requests = 40;
    for (int i = 0; i < requests; ++i) {
        doc.text = QStringLiteral("version %1\n\n").arg(i) + QString(QStringLiteral("word ")).repeated((requests - i) * 200);
        builder.setIsReRenderMarkdownPreviewHtml(true);
        previewAsync([&delivered](const QString &html) { delivered.append(html); });
    }
    doc.text = QStringLiteral("changed after the last request");
    ASSERT_TRUE(waitFor([&] { return builder.cachedMarkdownPreviewHtml().contains(QStringLiteral("version 39")); }));
    QCoreApplication::processEvents();
    int last = -1;
    for (const QString &html : delivered) {
        const int at = html.indexOf(QStringLiteral("version "));
        const int n = html.mid(at + 8, html.indexOf(QLatin1Char('<'), at) - at - 8).toInt();
        EXPECT_GT(n, last);
        last = n;
    }
    EXPECT_EQ(last, requests - 1);
    EXPECT_FALSE(builder.cachedMarkdownPreviewHtml().contains(QStringLiteral("changed after")));
    // A fresh cache answers at once.
    QString immediate;
    previewAsync([&immediate](const QString &html) { immediate = html; });
    EXPECT_EQ(immediate, builder.cachedMarkdownPreviewHtml());
}

TEST_F(PageBuilderPreviewCacheTest, ResultForADestroyedBuilderIsDropped)
{
    auto *own = new KPLDocumentPageBuilder;
    bool called = false;
    doc.text = QStringLiteral("text");
    own->markdownPreviewHtmlAsync(doc.text, doc.snapshot(), [&called](const QString &) { called = true; });
    delete own;
    QDeadlineTimer deadline(500);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_FALSE(called);
}

} // namespace

// In dark appearance the live preview shows the built-in light style sheets as the dark one; the
// user's own sheets, exports and the pages of the light appearance keep the chosen sheet, and a
// stored page serves only requests of its own appearance.
TEST_F(PageBuilderPreviewCacheTest, DarkPreviewsGetTheDarkStyleSheetAndNothingElseDoes)
{
    const struct {
        const char *chosen;
        bool dark;
        const char *shown;
    } names[] = {{"vorn-default", true, "vorn-dark"}, {"vorn-serif", true, "vorn-dark"},
                 {"vorn-clean", true, "vorn-dark"},   {"vorn-dark", true, "vorn-dark"},
                 {"vorn-default", false, "vorn-default"}, {"Mine", true, "Mine"},
                 {"vorn-missing", true, "vorn-missing"}};
    for (const auto &n : names) {
        EXPECT_EQ(KPLDocumentPageBuilder::previewStyleSheetName(QLatin1String(n.chosen), n.dark), QLatin1String(n.shown))
            << n.chosen << (n.dark ? " dark" : " light");
    }

    doc.text = QStringLiteral("text");
    KPLDocumentPageSnapshot dark = doc.snapshot();
    dark.darkPreview = true;
    EXPECT_TRUE(KPLDocumentPageBuilder::makeHTML(dark, doc.text, QString(), nullptr, false, false, true)
                    .contains(QStringLiteral("/previewCSS/vorn-dark.css\">")));
    // An export made while the appearance is dark keeps the chosen sheet.
    EXPECT_FALSE(KPLDocumentPageBuilder::makeHTML(dark, doc.text, QString(), nullptr, false, false, false)
                     .contains(QStringLiteral("#1e1f22")));

    QString shown;
    builder.markdownPreviewPageAsync(doc.text, dark,
                                     [&](const std::shared_ptr<const PreviewPage> &page) { shown = page->html(); });
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    EXPECT_TRUE(shown.contains(QStringLiteral("/previewCSS/vorn-dark.css\">")));
    // The image export asks for the light page: the dark one stored is not it.
    QString light;
    previewAsync([&](const QString &html) { light = html; });
    ASSERT_TRUE(waitFor([&] { return !light.isEmpty(); }));
    EXPECT_TRUE(light.contains(QStringLiteral("/previewCSS/vorn-default.css\">")));
}
