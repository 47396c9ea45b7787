// The PDF and image export sheets in the real web engine, off-screen: each test runs whole sheet
// cycles (page, readiness, print or picture, post-processing) and checks what the user gets.
#include <gtest/gtest.h>

#include "app/SharedServices.h"
#include "tests/support/TestSupport.h"
#include "tests/platform/web/WebTestHelpers.h"

#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/QueuedFilePanel.h"
#include "core/MyPreferences.h"
#include "export/KPLSaveToImageWindowController.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "platform/NotificationCenter.h"
#include "platform/StorageRoot.h"
#include "platform/pdf/PdfDocument.h"
#include "platform/web/WebPageRenderer.h"
#include "platform/web/WebPageSource.h"
#include "render/MarkdownWrap.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QWebEngineView>

namespace {

constexpr int kCycleMs = 60000;

using RecordingPresenter = RecordingAlertPresenter;

QString home(const QString &relative)
{
    return QDir(VornTest::homePath()).filePath(relative);
}

// The application's delegate with recorded alerts and a queued save panel, the settings of a
// first run, and the tags the sheet under test posts.
class ExportSheetsWebTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        delegate.owners().services->setAlertPresenter(presenter);
        delegate.owners().services->setFilePanel(panel);
        prefs = MyPreferences::sharedInstance();
        prefs->setExportPDFPaperSizeType(0);
        prefs->setExportPDFLayoutType(0);
        prefs->setExportPDFMarginsType(0);
        prefs->setIsCreateTableOfContentsForPDF(true);
        prefs->setSaveAsImageSizeSettingTag(0);
    }
    // Records the tags `sheet` ends with.
    template <typename Sheet>
    void watch(Sheet &sheet)
    {
        QObject::connect(&sheet, &Sheet::buttonClicked, &observer, [this](int tag) { tags << tag; });
    }

    bool open(KPLDocument &document, const QString &relative, const QByteArray &text)
    {
        const QString path = home(relative);
        VornTest::writeFile(path, text);
        QString error;
        return document.readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error);
    }

    // Runs `start` and waits for the sheet's next cycle; answers whether it ended well.
    template <typename Sheet, typename Signal>
    std::optional<bool> cycle(Sheet &sheet, Signal finished, const std::function<void()> &start)
    {
        std::optional<bool> ok;
        const QMetaObject::Connection c = QObject::connect(&sheet, finished, [&ok](bool r) { ok = r; });
        start();
        WebTest::waitUntil([&] { return ok.has_value(); }, kCycleMs);
        QObject::disconnect(c);
        return ok;
    }

    // Answers the save panel with `path`, presses save and waits for the answer to be handled.
    void saveTo(const QString &path, const std::function<void()> &press)
    {
        const qsizetype before = tags.size() + presenter->count();
        panel->queueSaveAnswer(path);
        press();
        WebTest::waitUntil([&] { return tags.size() + presenter->count() > before; }, 10000);
    }

    AppDelegateHolder delegate = AppDelegateHolder::made();
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    MyPreferences *prefs = nullptr;
    QObject observer;
    QList<int> tags;
};

QString outlineShape(const QList<PdfDocument::OutlineItem> &items)
{
    QStringList parts;
    for (const PdfDocument::OutlineItem &item : items) {
        parts << item.title + (item.children.isEmpty() ? QString() : "(" + outlineShape(item.children) + ")");
    }
    return parts.join(",");
}

const QByteArray kHeadings = "[TOC]\n\n# A\n\nText[^1].\n\n## B\n\n### C\n\n## D\n\n[^1]: The note.\n";

// The engine writes each "link://" anchor of the PDF render variant as one link annotation with
// that address; the in-file links are built on that. Should an update drop it, this fails.
TEST_F(ExportSheetsWebTest, PrintedPagesKeepOneAddressLinkPerAnchor)
{
    WebPageSource source;
    source.baseFolder = VornTest::homePath();
    source.documentRoot = VornTest::homePath();
    source.html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>" +
                  MarkdownWrap::markdownToHtml(QString::fromUtf8(kHeadings), MarkdownRenderTypePDF, nullptr) +
                  "</body></html>";
    const QString path = home("printed.pdf");
    const WebPageRenderer::Result result = WebPageRenderer::renderToFile(source, path, WebPageRenderer::FileFormat::Pdf);
    ASSERT_TRUE(result.ok()) << result.error.toStdString();
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(path));
    QStringList addresses;
    for (const PdfDocument::Link &link : pdf.allLinks()) {
        addresses << link.uri;
    }
    // 4 [TOC] entries, 4 heading markers, a footnote reference and its back-reference.
    EXPECT_EQ(addresses.size(), 10) << addresses.join(" ").toStdString();
    EXPECT_EQ(addresses.filter(QRegularExpression("^link://")).size(), 10);
    EXPECT_EQ(addresses.filter("link://positionMark-").size(), 4);
}

TEST_F(ExportSheetsWebTest, PdfSheetPrintsWithOutlineReprintsOnPicksAndSavesOverAnExistingFile)
{
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/headings.md", kHeadings));
    KPLSaveToPDFWindowController sheet;
    watch(sheet);
    sheet.setDoc(&document);
    const auto finished = &KPLSaveToPDFWindowController::pdfCycleFinished;
    ASSERT_EQ(cycle(sheet, finished, [&] { sheet.window()->show(); }), true) << sheet.messageText().toStdString();

    // Fresh settings: A4 portrait, an outline that nests as the headings do, jumps only.
    const QString working = sheet.pdfSaveURL().toLocalFile();
    EXPECT_EQ(sheet.puPaperSize()->currentText(), "A4");
    EXPECT_EQ(sheet.loadCount(), 1);
    EXPECT_EQ(sheet.printCount(), 1);
    EXPECT_TRUE(sheet.wasPageReady());
    EXPECT_TRUE(sheet.btnSaveAs()->isEnabled());
    EXPECT_TRUE(sheet.btnSentToAction()->isEnabled());
    {
        PdfDocument pdf;
        ASSERT_TRUE(pdf.open(working));
        EXPECT_NEAR(pdf.pageSize(0).width(), 595, 1);
        EXPECT_NEAR(pdf.pageSize(0).height(), 842, 1);
        EXPECT_EQ(outlineShape(pdf.outline()), "A(B(C),D)");
        const QList<PdfDocument::Link> links = pdf.allLinks();
        EXPECT_EQ(links.size(), 6);
        for (const PdfDocument::Link &link : links) {
            EXPECT_TRUE(link.uri.isEmpty() && link.destination.isValid()) << link.uri.toStdString();
        }
    }

    // A pick prints the loaded page again: landscape, then Letter.
    sheet.puLayout()->setCurrentIndex(sheet.puLayout()->findData(1));
    ASSERT_EQ(cycle(sheet, finished, [&] { sheet.reCreatePDFTOCAction(sheet.puLayout()); }), true);
    sheet.puPaperSize()->setCurrentIndex(sheet.puPaperSize()->findData(4));
    ASSERT_EQ(cycle(sheet, finished, [&] { sheet.reCreatePDFTOCAction(sheet.puPaperSize()); }), true);
    EXPECT_EQ(prefs->exportPDFLayoutType(), 1);
    EXPECT_EQ(prefs->exportPDFPaperSizeType(), 4);
    EXPECT_EQ(sheet.loadCount(), 1);
    EXPECT_EQ(sheet.printCount(), 3);
    {
        PdfDocument pdf;
        ASSERT_TRUE(pdf.open(working));
        EXPECT_NEAR(pdf.pageSize(0).width(), 792, 1);
        EXPECT_NEAR(pdf.pageSize(0).height(), 612, 1);
    }

    // The outline checkbox loads the page again; without the outline the jumps stay.
    ASSERT_EQ(cycle(sheet, finished, [&] { sheet.checkboxIsCreateTOC()->click(); }), true);
    EXPECT_FALSE(prefs->isCreateTableOfContentsForPDF());
    EXPECT_EQ(sheet.loadCount(), 2);
    {
        PdfDocument pdf;
        ASSERT_TRUE(pdf.open(working));
        EXPECT_FALSE(pdf.hasOutline());
        EXPECT_EQ(pdf.allLinks().size(), 6);
    }

    // Sharing hands on a copy named after the document, in a folder made afresh each time.
    QString error;
    const QString shared = sheet.shareFilePath(&error);
    EXPECT_TRUE(shared.endsWith("/Library/Caches/vorn_pdfs/headings.pdf")) << shared.toStdString();
    EXPECT_EQ(VornTest::readFile(shared), VornTest::readFile(working));
    ASSERT_TRUE(VornTest::writeFile(QFileInfo(shared).absolutePath() + "/stale.pdf", "old"));
    EXPECT_EQ(sheet.shareFilePath(&error), shared);
    EXPECT_EQ(QDir(QFileInfo(shared).absolutePath()).entryList(QDir::Files), QStringList{"headings.pdf"});

    // A target that can't be written: "Error:" and the sheet stays.
    saveTo(home("missing/folder/out.pdf"), [&] { sheet.saveAsPDFAction(sheet.btnSaveAs()); });
    ASSERT_EQ(presenter->count(), 1);
    EXPECT_TRUE(presenter->texts(QStringLiteral(" "))[0].startsWith("Error: ")) << presenter->texts(QStringLiteral(" "))[0].toStdString();
    EXPECT_TRUE(tags.isEmpty());

    // Saving onto a file the panel agreed to replace replaces it and closes with the cancel tag.
    const QString out = home("out/headings.pdf");
    ASSERT_TRUE(VornTest::writeFile(out, "an older file"));
    saveTo(out, [&] { sheet.saveAsPDFAction(sheet.btnSaveAs()); });
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_EQ(VornTest::readFile(out), VornTest::readFile(working));
    EXPECT_EQ(panel->savePanelsShown().last().proposedName, "headings.pdf");
    EXPECT_EQ(panel->savePanelsShown().last().allowedFileTypes, QStringList{"pdf"});
}

// Output of a poppler tool run on a file; empty when it could not run.
QString poppler(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(30000)) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Links to local files are printed with the page's own scheme and the author's folder: the PDF
// gets their file: addresses instead, or no link where there is no file; jumps inside the page
// and web links stay. The sheet prints the document's text without the editor's attachment
// characters, and a pasted picture (no alternative text) is in the PDF.
TEST_F(ExportSheetsWebTest, PdfLinksToLocalFilesOpenTheFilesAndPicturesWithoutTextShow)
{
    ASSERT_TRUE(VornTest::writeFile(home("notes/other.md"), "# Other\n"));
    ASSERT_TRUE(VornTest::writeFile(home("notes/sub dir/page.md"), "# Page\n"));
    ASSERT_TRUE(VornTest::writeFile(home("notes/pic.png"), WebTest::pngBytes(60, 40)));
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/links.md",
                     "# Links\n\n[Other](other.md) and [Spaced](<sub dir/page.md#part>) and [Gone](gone.md) and "
                     "[Jump](#target) and [Web](https://example.org/).\n\n![](pic.png)\n\n"
                     "<p id=\"target\">Target.</p>\n"));
    {
        // An inline picture's attachment character, right after its link.
        QTextCursor cursor(document.textStorage());
        cursor.setPosition(int(document.textStorageString().indexOf("![](pic.png)") + 12));
        cursor.insertText(QString(QChar(QChar::ObjectReplacementCharacter)));
    }
    KPLSaveToPDFWindowController sheet;
    watch(sheet);
    sheet.setDoc(&document);
    ASSERT_EQ(cycle(sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&] { sheet.window()->show(); }), true)
        << sheet.messageText().toStdString();
    EXPECT_FALSE(sheet.loadedBody().contains(QChar(QChar::ObjectReplacementCharacter)));
    const QString working = sheet.pdfSaveURL().toLocalFile();

    const QString urls = poppler("pdfinfo", {"-url", working});
    ASSERT_FALSE(urls.isEmpty()) << "pdfinfo (poppler-utils) is installed by tools/setup.sh";
    EXPECT_FALSE(urls.contains("vornpage")) << urls.toStdString();
    EXPECT_FALSE(urls.contains("gone.md")) << urls.toStdString();
    EXPECT_TRUE(urls.contains(QString::fromLatin1(QUrl::fromLocalFile(home("notes/other.md")).toEncoded()))) << urls.toStdString();
    EXPECT_TRUE(urls.contains(QString::fromLatin1(QUrl::fromLocalFile(home("notes/sub dir/page.md")).toEncoded()) + "#part"))
        << urls.toStdString();
    EXPECT_TRUE(urls.contains("https://example.org/")) << urls.toStdString();

    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(working));
    QStringList addresses;
    for (const PdfDocument::Link &link : pdf.allLinks()) {
        addresses << link.uri;
    }
    // Other, Spaced, Jump (a jump, no address) and Web; Gone is text.
    EXPECT_EQ(addresses.size(), 4) << addresses.join(" ").toStdString();
    EXPECT_EQ(addresses.filter(QRegularExpression("^$")).size(), 1) << addresses.join(" ").toStdString();

    // The jump is a named destination of the file, as qpdf reads it.
    QProcess qpdf;
    qpdf.start("qpdf", {"--json=1", "--json-key=objects", working});
    ASSERT_TRUE(qpdf.waitForFinished(30000));
    const QJsonObject objects = QJsonDocument::fromJson(qpdf.readAllStandardOutput()).object().value("objects").toObject();
    int jumps = 0;
    int named = 0;
    for (const QJsonValue &value : objects) {
        const QJsonObject object = value.toObject();
        jumps += object.value("/Subtype").toString() == "/Link" && object.value("/Dest").toString() == "/target";
        named += object.contains("/target");
    }
    EXPECT_EQ(jumps, 1);
    EXPECT_EQ(named, 1);

    const QString images = poppler("pdfimages", {"-list", working});
    EXPECT_TRUE(images.contains(QRegularExpression("\\b60\\s+40\\b"))) << images.toStdString();
}

// A table of 14 columns, code lines of 200 columns (plain and highlighted) and a collapsed
// section: wider than any paper or picture, and partly hidden in the preview.
QByteArray wideDocument()
{
    QByteArray header = "| Region |";
    QByteArray rule = "|---|";
    QByteArray row = "| North |";
    for (const char *month : {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}) {
        header += QByteArray(" ") + month + " |";
        rule += "---|";
        row += " 1000 |";
    }
    // The last column in colours of its own, to be found in a picture however small it is drawn.
    header += " <span style=\"color:#ff0000\">Totals</span> |";
    rule += "---|";
    row += " <span style=\"color:#0000ff\">99999</span> |";
    QByteArray line = "./configure --prefix=/usr/local --enable-shared";
    for (int i = 0; line.size() < 190; ++i) {
        line += " --with-option" + QByteArray::number(i) + "=value";
    }
    return "# Wide\n\n" + header + "\n" + rule + "\n" + row + "\n\n```\n" + line + " plaintail\n```\n\n```sh\n" + line +
           " shelltail\n```\n\n<details>\n<summary>Build options</summary>\n\nFolded paragraph words.\n\n</details>\n";
}

const QStringList kWideDocumentEnds = {"Totals", "99999", "plaintail", "shelltail", "Folded paragraph words"};

TEST_F(ExportSheetsWebTest, PdfHoldsEveryColumnOfAWideTableEveryWordOfLongCodeLinesAndCollapsedSections)
{
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/wide.md", wideDocument()));
    KPLSaveToPDFWindowController sheet;
    sheet.setDoc(&document);
    const auto finished = &KPLSaveToPDFWindowController::pdfCycleFinished;
    ASSERT_EQ(cycle(sheet, finished, [&] { sheet.window()->show(); }), true) << sheet.messageText().toStdString();
    const QString working = sheet.pdfSaveURL().toLocalFile();
    for (const int layout : {0, 1}) { // portrait, then landscape
        if (layout == 1) {
            sheet.puLayout()->setCurrentIndex(sheet.puLayout()->findData(1));
            ASSERT_EQ(cycle(sheet, finished, [&] { sheet.reCreatePDFTOCAction(sheet.puLayout()); }), true);
        }
        const QString text = poppler("pdftotext", {working, "-"}).simplified();
        ASSERT_FALSE(text.isEmpty()) << "pdftotext (poppler-utils) is installed by tools/setup.sh";
        for (const QString &end : kWideDocumentEnds) {
            EXPECT_TRUE(text.contains(end)) << "layout " << layout << ": " << end.toStdString() << " in "
                                            << text.toStdString();
        }
    }
}

// A heading of a collapsed section is printed and in the outline, with its jump; a heading the page
// hides is neither, and takes no outline entry that leads nowhere.
TEST_F(ExportSheetsWebTest, PdfOutlineHoldsTheHeadingsOfCollapsedSectionsAndNoneThatAreNotLaidOut)
{
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/sections.md",
                     "# Read me\n\n<details>\n<summary>Building</summary>\n\n## Options\n\nFolded words.\n\n</details>\n\n"
                     "<div style=\"display:none\">\n\n## Ghost\n\n</div>\n\n## Usage\n\nLast words.\n"));
    KPLSaveToPDFWindowController sheet;
    sheet.setDoc(&document);
    ASSERT_EQ(cycle(sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&] { sheet.window()->show(); }), true)
        << sheet.messageText().toStdString();
    const QString working = sheet.pdfSaveURL().toLocalFile();
    const QString text = poppler("pdftotext", {working, "-"}).simplified();
    EXPECT_TRUE(text.contains("Options Folded words.")) << text.toStdString();
    EXPECT_FALSE(text.contains("Ghost")) << text.toStdString();
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(working));
    EXPECT_EQ(outlineShape(pdf.outline()), "Read me(Options,Usage)");
    std::function<void(const QList<PdfDocument::OutlineItem> &)> everyJumps = [&](const auto &items) {
        for (const PdfDocument::OutlineItem &item : items) {
            EXPECT_TRUE(item.destination.isValid()) << item.title.toStdString();
            everyJumps(item.children);
        }
    };
    everyJumps(pdf.outline());
}

TEST_F(ExportSheetsWebTest, JoinedLibraryDocumentsGetAPageEachAndPicksWaitForTheFirstPdf)
{
    const QString docs = home("Library/docs");
    VornTest::writeFile(docs + "/100002.md", "# Two\n\nThe second document.\n");
    VornTest::writeFile(docs + "/100003.md", "# Caf\xe9\n\nNot UTF-8.\n");
    KPLDocument first;
    ASSERT_TRUE(open(first, "Library/docs/100001.md", "# One\n\nThe first document.\n"));
    KPLSaveToPDFWindowController sheet;
    watch(sheet);
    sheet.setDoc(&first);
    sheet.setupExportLibraryDocs({QUrl::fromLocalFile(docs + "/100001.md"), QUrl::fromLocalFile(docs + "/100002.md"),
                                  QUrl::fromLocalFile(docs + "/100003.md")},
                                 QUrl::fromLocalFile(docs));
    const auto finished = &KPLSaveToPDFWindowController::pdfCycleFinished;
    ASSERT_EQ(cycle(sheet, finished, [&] {
                  sheet.window()->show();
                  // Before the first PDF a pick is not taken: the menu shows the stored choice.
                  sheet.puLayout()->setCurrentIndex(sheet.puLayout()->findData(1));
                  sheet.reCreatePDFTOCAction(sheet.puLayout());
                  EXPECT_EQ(sheet.puLayout()->currentData().toInt(), 0);
              }),
              true);
    EXPECT_EQ(prefs->exportPDFLayoutType(), 0);
    EXPECT_EQ(sheet.exportType(), 1);
    PdfDocument pdf;
    ASSERT_TRUE(pdf.open(sheet.pdfSaveURL().toLocalFile()));
    EXPECT_EQ(pdf.pageCount(), 2); // no blank third page for the file that was left out
    EXPECT_LT(pdf.pageSize(0).width(), pdf.pageSize(0).height());
    EXPECT_EQ(outlineShape(pdf.outline()), "One,Two");
}

TEST_F(ExportSheetsWebTest, APdfThatCantBeStoredIsShownAsAnErrorAndNothingIsOffered)
{
    // A file where the Caches folder should be: the working PDF can't be written.
    ASSERT_TRUE(VornTest::writeFile(StorageRoot::dataRoot() + "/Library/Caches", "in the way"));
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/short.md", "# Short\n"));
    KPLSaveToPDFWindowController sheet;
    watch(sheet);
    sheet.setDoc(&document);
    ASSERT_EQ(cycle(sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&] { sheet.window()->show(); }), false);
    EXPECT_FALSE(sheet.hasPDF());
    EXPECT_FALSE(sheet.btnSaveAs()->isEnabled());
    EXPECT_FALSE(sheet.btnPrint()->isEnabled());
    EXPECT_FALSE(sheet.btnSentToAction()->isEnabled());
    EXPECT_TRUE(sheet.messageText().startsWith("Error: ")) << sheet.messageText().toStdString();
    ASSERT_EQ(presenter->count(), 1);
    EXPECT_TRUE(presenter->texts(QStringLiteral(" "))[0].startsWith("Error: "));
    QString error;
    EXPECT_TRUE(sheet.shareFilePath(&error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ExportSheetsWebTest, ImageSheetTakesTheWholePageAtTheChosenWidthThenSavesAndCopiesIt)
{
    QByteArray text = "# A long document\n\n";
    for (int i = 0; i < 60; ++i) {
        text += "Paragraph " + QByteArray::number(i) + " of a document long enough to need several tiles.\n\n";
    }
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/long note.md", text));
    KPLSaveToImageWindowController sheet;
    watch(sheet);
    sheet.setDoc(&document);
    const auto finished = &KPLSaveToImageWindowController::pictureFinished;
    ASSERT_EQ(cycle(sheet, finished, [&] {
                  sheet.window()->show();
                  EXPECT_FALSE(sheet.tranSaveAsImg()->isEnabled()); // nothing to save before the picture exists
              }),
              true)
        << sheet.messageText().toStdString();

    // Nothing chosen yet: the phone width.
    EXPECT_EQ(sheet.picture().width(), 400);
    EXPECT_EQ(sheet.webView()->width(), 400);
    EXPECT_TRUE(sheet.jpegData().startsWith("\xff\xd8\xff"));
    EXPECT_TRUE(sheet.tranSaveAsImg()->isEnabled());
    const int phoneHeight = sheet.picture().height();

    // The computer width: taken again without loading the page again.
    sheet.popUpSizeChoose()->setCurrentIndex(sheet.popUpSizeChoose()->findData(3));
    ASSERT_EQ(cycle(sheet, finished, [&] { sheet.popUpSizeChooseAction(sheet.popUpSizeChoose()); }), true);
    EXPECT_EQ(prefs->saveAsImageSizeSettingTag(), 3);
    EXPECT_EQ(sheet.picture().width(), 740);
    EXPECT_GT(sheet.picture().height(), 2000);
    EXPECT_LT(sheet.picture().height(), phoneHeight);
    EXPECT_EQ(sheet.webView()->width(), 740);
    EXPECT_EQ(sheet.loadCount(), 1);
    EXPECT_FALSE(sheet.isPictureCut());
    // The page's first lines are drawn: dark text on a light page near the top.
    const QImage top = sheet.picture().copy(0, 0, 740, 200);
    int dark = 0;
    for (int y = 0; y < top.height(); y += 2) {
        for (int x = 0; x < top.width(); x += 2) {
            dark += qGray(top.pixel(x, y)) < 100;
        }
    }
    EXPECT_GT(dark, 50);

    QString error;
    const QString shared = sheet.shareFilePath(&error);
    EXPECT_TRUE(shared.endsWith("/Library/Caches/vorn_images/long note.jpg")) << shared.toStdString();
    EXPECT_EQ(VornTest::readFile(shared), sheet.jpegData());

    // A failed save is shown and the sheet stays; a save over an existing file writes the bytes.
    saveTo(home("missing/folder/out.jpg"), [&] { sheet.saveAsImageAction(sheet.tranSaveAsImg()); });
    ASSERT_EQ(presenter->count(), 1);
    EXPECT_TRUE(presenter->texts(QStringLiteral(" "))[0].startsWith("Error: "));
    EXPECT_TRUE(sheet.messageText().startsWith("Error: "));
    EXPECT_TRUE(tags.isEmpty());
    const QString out = home("out/long note.jpg");
    ASSERT_TRUE(VornTest::writeFile(out, "an older file"));
    saveTo(out, [&] { sheet.saveAsImageAction(sheet.tranSaveAsImg()); });
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_EQ(VornTest::readFile(out), sheet.jpegData());
    EXPECT_EQ(QImage(out).width(), 740);
    EXPECT_EQ(panel->savePanelsShown().last().proposedName, "long note.jpg");

    // The larger phone width, then a copy: JPEG bytes and the image, and the sheet closes.
    sheet.popUpSizeChoose()->setCurrentIndex(sheet.popUpSizeChoose()->findData(2));
    ASSERT_EQ(cycle(sheet, finished, [&] { sheet.popUpSizeChooseAction(sheet.popUpSizeChoose()); }), true);
    EXPECT_EQ(sheet.picture().width(), 540);
    sheet.copyAsImageAction(sheet.tranCopyAsImg());
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->data("image/jpeg"), sheet.jpegData());
    EXPECT_EQ(qvariant_cast<QImage>(copied->imageData()).width(), 540);
    EXPECT_EQ(tags, (QList<int>{11, 11}));
    EXPECT_EQ(sheet.loadCount(), 1);
}

// Where each of `words` is laid out in the page `view` shows: its box in page coordinates,
// whether it lies within the page's width, and whether a box around it cuts it off (a scrolling
// block); null for a word the page does not lay out. Taken once the page has loaded. The engine
// gives the boxes inside a scaled (zoomed) element in that element's own units: they are scaled
// back to the page's (near enough to tell inside from beyond the width).
QJsonObject wordLayout(QWebEngineView &view, const QStringList &words)
{
    const QString script = QStringLiteral(R"(document.readyState !== 'complete' ? null : JSON.stringify((function (words) {
        var out = {}, width = document.documentElement.clientWidth;
        function zoomOf(e) {
            var z = 1;
            for (; e; e = e.parentElement) z *= parseFloat(getComputedStyle(e).zoom) || 1;
            return z;
        }
        function pageBox(r, z) { return {left: r.left * z, right: r.right * z, top: r.top * z, width: r.width * z, height: r.height * z}; }
        words.forEach(function (word) {
            var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT), node;
            while ((node = walker.nextNode())) {
                var at = node.data.indexOf(word);
                if (at < 0) continue;
                var range = document.createRange();
                range.setStart(node, at);
                range.setEnd(node, at + word.length);
                var box = pageBox(range.getBoundingClientRect(), zoomOf(node.parentElement));
                if (box.width === 0 || box.height === 0) continue;
                var cut = false;
                for (var e = node.parentElement; e && e !== document.documentElement; e = e.parentElement) {
                    var frame = pageBox(e.getBoundingClientRect(), zoomOf(e));
                    if (getComputedStyle(e).overflowX !== 'visible' && (box.right > frame.right + 0.5 || box.left < frame.left - 0.5)) cut = true;
                }
                out[word] = {x: box.left + scrollX, y: box.top + scrollY, w: box.width, h: box.height,
                             inside: box.left >= 0 && box.right <= width + 0.5, cut: cut,
                             scaled: zoomOf(node.parentElement) !== 1};
                break;
            }
        });
        return out;
    })(%1)))").arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact)));
    const QVariant answer = WebTest::evaluateWhenSet(*view.page(), script);
    return QJsonDocument::fromJson(answer.toString().toUtf8()).object();
}

// The picture of the page at the phone width holds the whole table, both code lines to their last
// word and the collapsed section: the sheet's view lays each out inside the width, uncut, and the
// picture has ink there.
TEST_F(ExportSheetsWebTest, PictureHoldsEveryColumnOfAWideTableEveryWordOfLongCodeLinesAndCollapsedSections)
{
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/wide.md", wideDocument()));
    KPLSaveToImageWindowController sheet;
    sheet.setDoc(&document);
    ASSERT_EQ(cycle(sheet, &KPLSaveToImageWindowController::pictureFinished, [&] { sheet.window()->show(); }), true)
        << sheet.messageText().toStdString();
    const QImage picture = sheet.picture().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(picture.width(), 400);
    const QJsonObject layout = wordLayout(*sheet.webView(), kWideDocumentEnds);
    for (const QString &word : kWideDocumentEnds) {
        ASSERT_TRUE(layout.contains(word)) << word.toStdString() << " is not laid out";
        const QJsonObject box = layout.value(word).toObject();
        EXPECT_TRUE(box.value("inside").toBool()) << word.toStdString() << " is laid out beyond the width";
        EXPECT_FALSE(box.value("cut").toBool()) << word.toStdString() << " is cut off by a scrolling block";
        // Ink where the word is; in a table scaled to the width (whose boxes the engine gives in
        // the table's own units), ink of the word's colour anywhere.
        const bool scaled = box.value("scaled").toBool();
        const QRect rect = scaled ? picture.rect()
                                  : QRectF(box.value("x").toDouble(), box.value("y").toDouble(), box.value("w").toDouble(),
                                           box.value("h").toDouble()).toAlignedRect().intersected(picture.rect());
        int ink = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const QRgb p = picture.pixel(x, y);
                if (!scaled) {
                    ink += qGray(p) < 128;
                } else if (word == "Totals") {
                    ink += qRed(p) > qGreen(p) + 80 && qRed(p) > qBlue(p) + 80;
                } else {
                    ink += qBlue(p) > qRed(p) + 80 && qBlue(p) > qGreen(p) + 80;
                }
            }
        }
        EXPECT_GT(ink, 10) << word.toStdString() << " has no ink in the picture";
    }
}

// Collects the sheet's progress lines, each once, while waiting for `done`.
template <typename Sheet>
QStringList progressLinesUntil(const Sheet &sheet, const std::function<bool()> &done, int timeoutMs)
{
    QStringList lines;
    WebTest::waitUntil([&] {
        const QString line = sheet.progressText();
        if (!line.isEmpty() && (lines.isEmpty() || lines.last() != line)) {
            lines << line;
        }
        return done();
    }, timeoutMs);
    return lines;
}

TEST_F(ExportSheetsWebTest, ALongExportShowsItsStepsAsItGoesAndCancelStopsIt)
{
    QByteArray text;
    for (int i = 0; i < 4000; ++i) {
        text += "Paragraph " + QByteArray::number(i) + " of a document long enough to take the engine a while to "
                "print, which is why its sheet shows how far it has come.\n\n";
    }
    KPLDocument document;
    ASSERT_TRUE(open(document, "notes/long.md", text));
    KPLSaveToPDFWindowController sheet;
    watch(sheet);
    sheet.setDoc(&document);
    std::optional<bool> finished;
    QObject::connect(&sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&](bool ok) { finished = ok; });
    sheet.window()->show();
    const QStringList lines = progressLinesUntil(
        sheet, [&] { return finished.has_value() || sheet.progressText().contains("Printing the pages"); }, kCycleMs);
    ASSERT_FALSE(finished.has_value()) << "the PDF was made before its printing was seen";
    ASSERT_FALSE(lines.isEmpty());
    for (const QString &line : lines) {
        EXPECT_TRUE(line.startsWith("Creating PDF... ")) << line.toStdString();
        EXPECT_TRUE(QRegularExpression(" · [0-9]+:[0-9]{2}$").match(line).hasMatch()) << line.toStdString();
    }
    EXPECT_TRUE(lines.filter(QRegularExpression("^Creating PDF\\.\\.\\. Loading the page: [0-9]+ % · ")).size() > 0)
        << lines.join(" | ").toStdString();
    EXPECT_TRUE(lines.last().startsWith("Creating PDF... Printing the pages · ")) << lines.last().toStdString();

    // Cancel while the pages print: the sheet is told to close, and no PDF comes of it.
    sheet.cancelButtonAction(nullptr);
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_FALSE(sheet.isBusy());
    EXPECT_TRUE(sheet.progressText().isEmpty());
    WebTest::waitUntil([] { return false; }, 2000);
    EXPECT_FALSE(finished.has_value());
    EXPECT_FALSE(sheet.hasPDF());

    // The same sheet makes the next PDF at once, whatever the cancelled print still does.
    KPLDocument small;
    ASSERT_TRUE(open(small, "notes/small.md", kHeadings));
    EXPECT_EQ(cycle(sheet, &KPLSaveToPDFWindowController::pdfCycleFinished, [&] { sheet.setDoc(&small); }), true)
        << sheet.messageText().toStdString();
    EXPECT_TRUE(sheet.hasPDF());

    // The picture of a long page tells how many of its tiles are taken.
    KPLSaveToImageWindowController imageSheet;
    watch(imageSheet);
    imageSheet.setDoc(&document);
    std::optional<bool> pictured;
    QObject::connect(&imageSheet, &KPLSaveToImageWindowController::pictureFinished, [&](bool ok) { pictured = ok; });
    imageSheet.window()->show();
    const QStringList pictureLines = progressLinesUntil(imageSheet, [&] { return pictured.has_value(); }, kCycleMs);
    ASSERT_EQ(pictured, true) << imageSheet.messageText().toStdString();
    EXPECT_TRUE(pictureLines.filter(QRegularExpression("^Making the picture\\.\\.\\. Taking the picture: [0-9]+ % · ")).size() > 0)
        << pictureLines.join(" | ").toStdString();
    EXPECT_TRUE(imageSheet.progressText().isEmpty());
}

} // namespace
