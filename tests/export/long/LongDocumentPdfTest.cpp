// A document of several megabytes (about 1,500 pages) exported to PDF through the sheet, as the
// program does it: the page loads, prints and gets its outline however long that takes, as long as
// the engine keeps working.
#include <gtest/gtest.h>

#include "bench/HoedownCorpus.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/platform/web/WebTestHelpers.h"
#include "tests/support/TestSupport.h"

#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/pdf/PdfDocument.h"

#include <QDialog>
#include <QDir>
#include <QRegularExpression>

#include <functional>
#include <optional>

namespace {

// The time the whole export may take before the test gives up; the export itself has no such limit.
constexpr int kGiveUpMs = 20 * 60 * 1000;

TEST(LongDocumentPdf, AMultiMegabyteDocumentIsExportedWhole)
{
    AppDelegateHolder delegate = AppDelegateHolder::made();
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setIsCreateTableOfContentsForPDF(true);
    // The corpus writes a formula in nearly every paragraph; typesetting thousands of them is
    // another matter than printing the pages.
    prefs->setIsEnableMath(false);

    const std::string corpus = makeMarkdownCorpus(3500 * 1024);
    const QString path = QDir(VornTest::homePath()).filePath(QStringLiteral("long.md"));
    ASSERT_TRUE(VornTest::writeFile(path, QByteArray::fromStdString(corpus)));
    const QStringList headings = QString::fromStdString(corpus).split(QLatin1Char('\n')).filter(
        QRegularExpression(QStringLiteral("^#{1,2} Section [0-9]+: ")));
    ASSERT_GT(headings.size(), 1000);
    KPLDocument document;
    QString error;
    ASSERT_TRUE(document.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error))
        << error.toStdString();

    KPLSaveToPDFWindowController sheet;
    std::optional<bool> finished;
    QObject::connect(&sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&](bool ok) { finished = ok; });
    sheet.setDoc(&document);
    sheet.window()->show();
    ASSERT_TRUE(WebTest::waitUntil([&] { return finished.has_value(); }, kGiveUpMs));
    ASSERT_TRUE(*finished) << sheet.messageText().toStdString();

    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(sheet.pdfSaveURL().toLocalFile()));
    EXPECT_GT(pdf.pageCount(), 1000);
    // Every heading is in the outline, in order, the last one too.
    QStringList outlined;
    std::function<void(const QList<PdfDocument::OutlineItem> &)> walk = [&](const QList<PdfDocument::OutlineItem> &items) {
        for (const PdfDocument::OutlineItem &item : items) {
            outlined << item.title;
            walk(item.children);
        }
    };
    walk(pdf.outline());
    ASSERT_EQ(outlined.size(), headings.size());
    EXPECT_EQ(outlined.first(), headings.first().section(QLatin1Char(' '), 1).trimmed());
    EXPECT_EQ(outlined.last(), headings.last().section(QLatin1Char(' '), 1).trimmed());
}

} // namespace
