#pragma once

#include "platform/pdf/PdfDocument.h"
#include "platform/web/WebPageRenderer.h"
#include "publish/KPLBasePublishingWindowController.h"

#include <QHash>
#include <QList>
#include <QPageLayout>
#include <QString>
#include <QUrl>

class KPLExportProgress;
class KPLMarkdownToHTMLInfo;
class KPLShareMenu;
class QCheckBox;
class QComboBox;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPrinter;
class QProgressBar;
class QPushButton;

// The PDF export sheet. It renders the document (or several library documents joined with page
// breaks) in the PDF render variant, whose headings, table-of-contents entries and footnotes carry
// "link://" anchors; loads the page off-screen and waits until it is ready (math, charts, images;
// 20 s, then it prints the page as it stands and says so); prints it in the chosen paper, layout
// and margins into "untitled.pdf" in the Caches folder; turns the anchors into jumps inside the
// file and adds an outline of the headings; and shows the result. From there the user saves a
// copy, prints it or shares it. A failed load, print or save is shown as an error; no PDF is then
// offered.
//
// The window that begins the sheet ends it when it emits buttonClicked
// (tag 11, also after a successful save). Main thread only; the page is built on a worker.
class KPLSaveToPDFWindowController : public KPLBasePublishingWindowController
{
    Q_OBJECT
public:
    explicit KPLSaveToPDFWindowController(QObject *parent = nullptr);
    ~KPLSaveToPDFWindowController() override;

    // ---- What the main window uses ----
    void setDoc(KPLDocument *doc) override;
    void setupExportLibraryDocs(const QList<QUrl> &docs, const QUrl &baseURL);

    // ---- State ----
    // 0: the document's text; 1: the library document files in libraryDocs().
    int exportType() const { return m_exportType; }
    const QList<QUrl> &libraryDocs() const { return m_libraryDocs; }
    QUrl webBaseURL() const { return m_webBaseURL; }
    // A finished page load is to produce the PDF (cleared by Cancel).
    bool isCreatePDF() const { return m_isCreatePDF; }
    // A PDF was printed at least once by this sheet.
    bool isPDFFirstCreated() const { return m_isPDFFirstCreated; }
    // A PDF is shown and may be saved, printed and shared.
    bool hasPDF() const { return m_hasPDF; }
    bool isBusy() const { return m_busy; }
    // Counts of this sheet's page loads and prints, and whether the last loaded page was ready.
    int loadCount() const { return m_loads; }
    int printCount() const { return m_prints; }
    bool wasPageReady() const { return m_pageReady; }
    // The rendered body of the page loaded last.
    const QString &loadedBody() const { return m_loadedBody; }
    // The message under the PDF ("Error: ..." or a notice); empty when there is none.
    QString messageText() const;
    // The progress line while a PDF is made: the step, how far it has come and the time so far.
    QString progressText() const;
    // The layout the next print uses, from the settings.
    QPageLayout currentPageLayout();

    // ---- Controls ----
    QCheckBox *checkboxIsCreateTOC() const { return m_checkboxIsCreateTOC; }
    QComboBox *puLayout() const { return m_puLayout; }
    QComboBox *puMargins() const { return m_puMargins; }
    QComboBox *puPaperSize() const { return m_puPaperSize; }
    QPushButton *btnSaveAs() const { return m_btnSaveAs; }
    QPushButton *btnPrint() const { return m_btnPrint; }
    QPushButton *btnSentToAction() const { return m_btnSentToAction; }
    QPdfView *pdfView() const { return m_pdfView; }
    KPLShareMenu *shareMenu() const { return m_shareMenu; }

    // ---- Steps ----
    void translateUI();
    void buildPaperSizePuItems();
    // Shows the stored choices in the controls.
    void setupData();
    // "untitled.pdf" in the Caches folder; empty when that folder can't be made.
    QUrl pdfSaveURL();
    // Builds the page on a worker and hands it to the renderer: a new cycle.
    void loadHTMLContent();
    // Prints the loaded page again with the layout of the settings.
    void showPDFToView();
    void showCreatingPDFInfo();
    void hideCreatingPDFInfo();

    // ---- Actions ----
    Q_INVOKABLE void checkboxIsCreatePDFTOCAction(QObject *sender);
    // A pick in the paper, layout or margins menu: stored and printed again (only after the first
    // PDF; before, the menu shows the stored choice again).
    Q_INVOKABLE void reCreatePDFTOCAction(QObject *sender);
    Q_INVOKABLE void saveAsPDFAction(QObject *sender);
    Q_INVOKABLE void printPDFAction(QObject *sender);
    void cancelButtonAction(QObject *sender = nullptr) override;
    // The file the share menu hands on: for a document, a copy named after its title in the
    // "vorn_pdfs" folder of the Caches folder (made afresh), else "untitled.pdf" itself.
    QString shareFilePath(QString *error);

    // ---- The page ----
    // The library document files rendered and joined: each file that reads as UTF-8, in order,
    // with a page break between two bodies (none after the last one read).
    static QString joinedLibraryBody(const QList<QUrl> &docs, KPLMarkdownToHTMLInfo *info);

    // ---- Links and outline of the printed PDF ----
    struct HeadingRecord {
        QString title;
        QString mark;  // the link target of the heading's marker
        int level = 1; // 1 to 6
    };
    // Rewrites the PDF at `path` in place: the heading markers' link annotations are removed,
    // table-of-contents entries and links to a heading by its place jump 60 pt above their
    // heading's marker, footnote references and their back-references 30 pt above each other,
    // "link://" links that name nothing printed become text, links to local files (printed with
    // the page's own scheme and the file's path) open the file's file: address, or are taken away
    // when there is no such file, links to library notes ("vornlib:") become text, with
    // `isAddTOC` and markup given the outline of the markup's headings that were printed (their
    // marker is on a page) is added, and `title` (when not empty) becomes the document's title.
    // False with `error` set when the file can't be read or written (it is then left as it was).
    static bool fixPDFLinksWithURL(const QString &path, bool isAddTOC, const QString &html, QString *error = nullptr,
                                   const QString &title = QString());
    // What follows "link://" in `url`; a null string for any other address.
    static QString pdfLinkFragmentByURL(const QString &url);
    static QString strippingHTMLWithString(const QString &string);
    // The headings of the page's markup that carry a marker, in document order.
    static QList<HeadingRecord> headingRecordsWithHTML(const QString &html);
    // The outline of the headings: each heading goes below the nearest earlier heading of a lower
    // level (a heading with none goes to the top level); an item jumps 60 pt above its marker.
    static QList<PdfDocument::OutlineItem> outlineWithHeadingRecords(
        const QList<HeadingRecord> &records, const QHash<QString, PdfDocument::Destination> &markers);

    // Prints the pages of the PDF file on `printer`; false with `error` set when it can't.
    static bool printPDFFile(const QString &path, QPrinter *printer, QString *error = nullptr);

signals:
    // A cycle (or a print of the loaded page) ended: the PDF is shown (`ok`), or an error is.
    void pdfCycleFinished(bool ok);

protected:
    void windowDidLoad() override;

private:
    void startRender(quint64 cycle, const QString &html, const QString &body, const QString &baseFolder,
                     const QString &documentRoot, const QString &styleSheetFolder);
    void pagePrinted(quint64 cycle, const WebPageRenderer::Result &result);
    // Writes and post-processes the printed PDF; false with `error` set when it can't be stored.
    bool createPDFDocument(const QByteArray &pdf, QString *error);
    void failCycle(const QString &reason);
    void clearPDF();
    void updateControls();
    void selectStoredChoices();
    void setMessage(const QString &text);

    // state
    bool m_isCreatePDF = false;
    QList<QUrl> m_libraryDocs;
    QUrl m_webBaseURL;
    int m_exportType = 0;
    bool m_isPDFFirstCreated = false;
    bool m_hasPDF = false;
    bool m_busy = false;
    bool m_pageReady = false;
    int m_loads = 0;
    int m_prints = 0;
    quint64 m_cycle = 0; // a new cycle or a cancel makes results of the old one stale
    QString m_loadedBody; // the rendered body of the loaded page (the outline's headings)
    QString m_notice;

    WebPageRenderer *m_renderer = nullptr;
    QPdfDocument *m_pdfDocument = nullptr;

    // controls
    QCheckBox *m_checkboxIsCreateTOC = nullptr;
    QComboBox *m_puLayout = nullptr;
    QComboBox *m_puMargins = nullptr;
    QComboBox *m_puPaperSize = nullptr;
    QPushButton *m_btnSaveAs = nullptr;
    QPushButton *m_btnPrint = nullptr;
    QPushButton *m_btnSentToAction = nullptr;
    QPushButton *m_tranCancel = nullptr;
    QProgressBar *m_progressCreatingPDF = nullptr;
    KPLExportProgress *m_progress = nullptr;
    QLabel *m_lbCreatingPDF = nullptr;
    QLabel *m_lbMessage = nullptr;
    QLabel *m_tranLayout = nullptr;
    QLabel *m_tranMargins = nullptr;
    QLabel *m_tranPaperSize = nullptr;
    QPdfView *m_pdfView = nullptr;
    KPLShareMenu *m_shareMenu = nullptr;
};
