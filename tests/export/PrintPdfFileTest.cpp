// Printing the exported PDF: its pages, or the range the print dialog chose, go to the printer.
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/pdf/PdfDocument.h"

#include <QDir>
#include <QPrinter>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(VORN_SOURCE_DIR "/tests/export/data/") + QLatin1String(name);
}

TEST(PrintPdfFileTest, PrintsEveryPageOrTheChosenRange)
{
    struct Case {
        int from, to;
        int pages;
    } cases[] = {{0, 0, 2}, {2, 2, 1}, {1, 9, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "-" << c.to);
        const QString out = QDir(VornTest::homePath()).filePath("printed.pdf");
        QFile::remove(out);
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out);
        printer.setFromTo(c.from, c.to);
        QString error;
        ASSERT_TRUE(KPLSaveToPDFWindowController::printPDFFile(fixture("two-pages.pdf"), &printer, &error))
            << error.toStdString();
        PdfDocument printed;
        ASSERT_TRUE(printed.open(out));
        EXPECT_EQ(printed.pageCount(), c.pages);
    }
}

TEST(PrintPdfFileTest, AFileThatIsNoPdfIsReported)
{
    const QString path = QDir(VornTest::homePath()).filePath("notes.pdf");
    ASSERT_TRUE(VornTest::writeFile(path, "plain text"));
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(VornTest::homePath()).filePath("out.pdf"));
    QString error;
    EXPECT_FALSE(KPLSaveToPDFWindowController::printPDFFile(path, &printer, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
