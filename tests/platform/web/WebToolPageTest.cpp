// Tool pages: named channel objects reached through globals that queue calls until the channel is
// up, and page functions called with JSON arguments.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "platform/web/WebChannelObject.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

using WebTest::evaluate;
using WebTest::evaluateWhenSet;

namespace {

class ToolPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        table = new WebChannelObject(QStringLiteral("tableCallBack"), &page);
        for (const char *method : {"invokeCallback_", "insertMarkdown_", "closeBuilder_"}) {
            const QString name = QString::fromLatin1(method);
            table->addMethod(name, [this, name](const QVariantList &args) {
                calls.append(name + QLatin1Char(' ')
                             + QString::fromUtf8(QJsonDocument(QJsonArray::fromVariantList(args)).toJson(QJsonDocument::Compact)));
            });
        }
        page.addChannelObject(table);
        folder = VornTest::homePath() + QStringLiteral("/docs");
        VornTest::writeFile(folder + "/keep.txt", "x");
    }

    WebPageSource tool(const QString &head, const QString &body) const
    {
        WebPageSource s;
        s.baseFolder = folder;
        s.documentRoot = folder;
        s.html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">%1</head><body>%2</body></html>")
                     .arg(head, body);
        return s;
    }

    WebPage page{WebPage::Kind::Tool};
    QPointer<WebChannelObject> table;
    QStringList calls;
    QString folder;
};

TEST_F(ToolPageTest, ReplaysCallsMadeBeforeTheChannelIsUpInOrder)
{
    ASSERT_TRUE(WebTest::loadAndWait(page, tool(
        QStringLiteral("<script>tableCallBack.insertMarkdown_('| a |'); tableCallBack.invokeCallback_([550, 260]);</script>"),
        QStringLiteral("<script>document.addEventListener('DOMContentLoaded', function () {"
                       " tableCallBack.insertMarkdown_('second'); });"
                       "function closeBuilder() { tableCallBack.closeBuilder_('<table></table>'); return 'closed'; }</script>"))));
    WebTest::waitUntil([&] { return calls.size() >= 3; });
    bool answered = false;
    page.callFunction(QStringLiteral("closeBuilder"), {}, [&](const QVariant &v) {
        answered = v.toString() == QLatin1String("closed");
    });
    WebTest::waitUntil([&] { return calls.size() >= 4 && answered; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(calls, QStringList({R"(insertMarkdown_ ["| a |"])", "invokeCallback_ [[550,260]]",
                                  R"(insertMarkdown_ ["second"])", R"(closeBuilder_ ["<table></table>"])"}));
}

TEST_F(ToolPageTest, ExposesOnlyTheNamedMethods)
{
    ASSERT_TRUE(WebTest::loadAndWait(page, tool(QString(), QStringLiteral("<p>tool</p>"))));
    EXPECT_EQ(evaluate(page, "Object.keys(tableCallBack).sort().join(' ')").toString(),
              "closeBuilder_ insertMarkdown_ invokeCallback_");
    EXPECT_EQ(evaluate(page, "tableCallBack.deleteLater = 1; typeof tableCallBack.deleteLater").toString(), "undefined");
    // Even a page script that opens the channel itself reaches nothing else.
    evaluate(page, "new QWebChannel(qt.webChannelTransport, function (ch) {"
                   " var o = ch.objects.tableCallBack; o.invoke('setParent', []); o.invoke('closeBuilder_', ['direct']);"
                   " if (o.deleteLater) { o.deleteLater(); } window.done = true; });");
    evaluateWhenSet(page, "window.done");
    WebTest::waitUntil([&] { return !calls.isEmpty(); });
    WebTest::waitUntil([] { return false; }, 200);
    EXPECT_TRUE(table) << "the page deleted a channel object";
    EXPECT_EQ(calls, QStringList({R"(closeBuilder_ ["direct"])"}));
}

TEST_F(ToolPageTest, PassesFunctionArgumentsAsValuesNotScriptText)
{
    ASSERT_TRUE(WebTest::loadAndWait(page, tool(QString(), QStringLiteral(
        "<script>function toGFMMarkdown(html, flag) { return 'md:' + html + ':' + flag; }</script>"))));
    const QString tricky = QStringLiteral("<b>'\"</script>\\n`${x}` ü\u2028");
    QVariant result;
    bool answered = false;
    page.callFunction(QStringLiteral("toGFMMarkdown"), {tricky, true}, [&](const QVariant &v) {
        result = v;
        answered = true;
    });
    ASSERT_TRUE(WebTest::waitUntil([&] { return answered; }));
    EXPECT_EQ(result.toString(), "md:" + tricky + ":true");
    answered = false;
    page.callFunction(QStringLiteral("noSuchFunction"), {}, [&](const QVariant &v) {
        result = v;
        answered = true;
    });
    ASSERT_TRUE(WebTest::waitUntil([&] { return answered; }));
    EXPECT_FALSE(result.isValid() && !result.isNull());
}

} // namespace
