// The table builder page in the real web engine: rows added and cells typed become the GFM table
// the page sends to the editor through tableCallBack.insertMarkdown_.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "platform/ResourceFolder.h"
#include "platform/web/WebChannelObject.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"
#include "render/PreviewAssetSnippets.h"

#include <QFileInfo>
#include <QPointer>

namespace {

TEST(TableBuilderWebTest, AddedRowsAndTypedCellsBecomeTheTableMarkdown)
{
    const QString assets = PreviewAssetSnippets::previewAssetFullPath();
    if (!QFileInfo::exists(assets + QStringLiteral("/other/to-markdown.js")) ||
        !QFileInfo::exists(assets + QStringLiteral("/vornjs/jquery.min.js"))) {
        GTEST_SKIP() << "the preview libraries are not installed (tools/setup.sh)";
    }
    WebPage page{WebPage::Kind::Tool};
    QStringList markdown;
    QPointer<WebChannelObject> table = new WebChannelObject(QStringLiteral("tableCallBack"), &page);
    table->addMethod(QStringLiteral("insertMarkdown_"),
                     [&](const QVariantList &args) { markdown << args.value(0).toString(); });
    table->addMethod(QStringLiteral("closeBuilder_"), [](const QVariantList &) {});
    table->addMethod(QStringLiteral("invokeCallback_"), [](const QVariantList &) {});
    page.addChannelObject(table);

    WebPageSource source;
    source.baseFolder = VornTest::homePath();
    source.documentRoot = VornTest::homePath();
    source.resourceRoots = {assets};
    source.html = PreviewAssetSnippets::tableBuilderHTMLTemplate().replace(
        QStringLiteral("{{customScripts}}"), PreviewAssetSnippets::tableBuilderScriptsString());
    ASSERT_TRUE(WebTest::loadAndWait(page, source));

    // Add a row below the header, type into the header and the new row, then press OK.
    WebTest::evaluate(page, QStringLiteral(
        "var first = document.querySelector('#edit_table th');"
        "first.focus(); if (!first.classList.contains('current')) { $(first).trigger('focus'); }"
        "addNewTableRow();"
        "var heads = document.querySelectorAll('#edit_table th');"
        "['Name', 'Kind', 'Size'].forEach(function (t, i) { heads[i].textContent = t; });"
        "var cells = document.querySelectorAll('#edit_table tbody tr:first-child td');"
        "['vorn', 'app', '42'].forEach(function (t, i) { cells[i].textContent = t; });"
        "insertMarkdown(); 'ok';"));
    ASSERT_TRUE(WebTest::waitUntil([&] { return !markdown.isEmpty(); }));

    const QStringList lines = markdown.first().trimmed().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << markdown.first().toStdString(); // header, rule, typed row, empty row
    for (const char *word : {"Name", "Kind", "Size"}) {
        EXPECT_TRUE(lines[0].contains(QLatin1String(word))) << lines[0].toStdString();
    }
    EXPECT_TRUE(lines[1].contains(QStringLiteral("---")));
    for (const char *word : {"vorn", "app", "42"}) {
        EXPECT_TRUE(lines[2].contains(QLatin1String(word))) << lines[2].toStdString();
    }
    EXPECT_TRUE(lines[0].startsWith(QLatin1Char('|')));
}

} // namespace
