/*
 * Exports a document, or a list of library documents joined into one body, as a PDF that the sheet
 * shows and then saves, prints or shares. loadHTMLContent copies its input on the main thread,
 * builds the page on a worker and goes on through startRender and the renderer to pagePrinted,
 * which writes the file, loads it into the view and reports the end of the cycle. A changed paper
 * choice takes a shorter way: showPDFToView prints the loaded page again and joins that path at
 * pagePrinted. Starting either way raises m_cycle, and results that carry an older number are
 * dropped. Save, Print and Share all read the one working file in the Caches folder, and m_hasPDF
 * tells them whether it holds a finished PDF.
 */
#include "export/KPLSaveToPDFWindowController.h"

#include "app/FilePanelInterface.h"
#include "app/SharedServices.h"
#include "export/KPLExportProgress.h"
#include "export/KPLPDFPaperSize.h"

#include "app/AppOwners.h"
#include "app/AtomicFileReplacement.h"
#include "app/KPLAlertPresenter.h"
#include "app/StorageLocations.h"
#include "app/KPLDocument.h"
#include "app/KPLShareMenu.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "librarydb/LibraryDocumentFile.h"
#include "platform/Dispatch.h"
#include "platform/Folder.h"
#include "platform/ResourceFolder.h"
#include "platform/SaveFileWriter.h"
#include "platform/web/WebPageSource.h"
#include "render/KPLDocumentPageBuilder.h"
#include "render/KPLMarkdownToHTMLInfo.h"
#include "render/MarkdownWrap.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

namespace {

// Goes between two library documents: the empty block forces a page break after itself, so the
// next document starts on a new page.
const QString kPageBreak = QStringLiteral("\n<div style=\"page-break-after: always;\"></div>\n");
// Pages are drawn for the printer at this resolution at most.
constexpr int kMaxPrintDpi = 300;

using LocalizedText::loc;

// The stored setting shown by the layout menu: 0 portrait, anything else landscape.
int shownLayoutTag(qint64 stored)
{
    return stored == 0 ? 0 : 1;
}

// The stored setting shown by the margins menu: a tag of the menu, any other positive value prints
// as "small", anything below 0 as the paper's own.
int shownMarginsTag(qint64 stored)
{
    // A stored 2 selects tag 2, a stored 7 selects 1 and a stored -3 selects 0.
    if (stored >= 0 && stored <= 3) {
        return int(stored);
    }
    return stored > 0 ? 1 : 0;
}

// Looks the item up by its data, not its position; a tag the menu lacks leaves the selection as it
// is. Selecting from code does not emit activated, so restoring a choice never starts a print.
void selectTag(QComboBox *box, int tag)
{
    const int index = box->findData(tag);
    if (index >= 0) {
        box->setCurrentIndex(index);
    }
}

} // namespace

// The renderer and the PDF document exist before the window is loaded, so the code that cancels or
// closes them needs no null check. Both are children of the controller and are deleted with it.
KPLSaveToPDFWindowController::KPLSaveToPDFWindowController(QObject *parent)
    : KPLBasePublishingWindowController(parent)
{
    m_renderer = new WebPageRenderer(this);
    m_pdfDocument = new QPdfDocument(this);
}

KPLSaveToPDFWindowController::~KPLSaveToPDFWindowController()
{
    // Stops a running render while the controller's members still exist.
    m_renderer->cancel();
}

// ---- What the main window uses ------------------------------------------------------------------

void KPLSaveToPDFWindowController::setDoc(KPLDocument *doc)
{
    KPLBasePublishingWindowController::setDoc(doc);
    m_exportType = 0;
    if (isWindowLoaded()) {
        // setupData also ends the busy state of an earlier cycle. If the window is not loaded yet,
        // windowDidLoad starts the first cycle instead.
        setupData();
        clearPDF();
        loadHTMLContent();
    }
}

// Switches the sheet to joined library documents; setDoc switches it back to a single one. The
// list and base folder are kept, so a later rebuild, such as after a click on the contents box,
// uses them again.
void KPLSaveToPDFWindowController::setupExportLibraryDocs(const QList<QUrl> &docs, const QUrl &baseURL)
{
    m_libraryDocs = docs;
    m_webBaseURL = baseURL;
    m_exportType = 1;
    if (isWindowLoaded()) {
        clearPDF();
        loadHTMLContent();
    }
}

// ---- The window ---------------------------------------------------------------------------------

void KPLSaveToPDFWindowController::windowDidLoad()
{
    KPLBasePublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(780, 720);

    m_tranPaperSize = new QLabel(w);
    m_puPaperSize = new QComboBox(w);
    m_tranLayout = new QLabel(w);
    m_puLayout = new QComboBox(w);
    m_tranMargins = new QLabel(w);
    m_puMargins = new QComboBox(w);
    m_checkboxIsCreateTOC = new QCheckBox(w);
    auto *choices = new QHBoxLayout;
    // The element type is spelled out because the list mixes labels and combo boxes, from which
    // the compiler could not deduce a common pointer type.
    for (QWidget *widget : std::initializer_list<QWidget *>{m_tranPaperSize, m_puPaperSize, m_tranLayout, m_puLayout,
                                                             m_tranMargins, m_puMargins}) {
        choices->addWidget(widget);
    }
    choices->addStretch(1);
    choices->addWidget(m_checkboxIsCreateTOC);

    m_pdfView = new QPdfView(w);
    // The view stays bound to this one document object. Closing and loading the object is enough
    // to change what is shown, so the view is not touched again.
    m_pdfView->setDocument(m_pdfDocument);
    m_pdfView->setPageMode(QPdfView::PageMode::MultiPage);
    m_pdfView->setZoomMode(QPdfView::ZoomMode::FitToWidth);

    m_progressCreatingPDF = new QProgressBar(w);
    // An equal minimum and maximum makes Qt show a moving busy bar without a percentage.
    m_progressCreatingPDF->setRange(0, 0);
    m_progressCreatingPDF->setMaximumWidth(120);
    m_lbCreatingPDF = new QLabel(w);
    m_lbMessage = new QLabel(w);
    m_lbMessage->setWordWrap(true);
    // Messages can contain file paths and error texts, so characters such as < or & must appear as
    // they are and not be read as markup.
    m_lbMessage->setTextFormat(Qt::PlainText);
    // Has to exist before translateUI runs, which sets its title without a null check.
    m_progress = new KPLExportProgress(m_progressCreatingPDF, m_lbCreatingPDF, QString(), this);
    connect(m_renderer, &WebPageRenderer::progressed, m_progress, &KPLExportProgress::showStep);
    auto *status = new QHBoxLayout;
    status->addWidget(m_progressCreatingPDF);
    status->addWidget(m_lbCreatingPDF);
    status->addWidget(m_lbMessage, 1);

    m_btnSentToAction = new QPushButton(w);
    m_shareMenu = new KPLShareMenu(m_btnSentToAction);
    // The button opens its menu as soon as it is pressed.
    m_btnSentToAction->setMenu(m_shareMenu);
    m_btnPrint = new QPushButton(w);
    m_tranCancel = new QPushButton(w);
    m_btnSaveAs = new QPushButton(w);
    m_btnSaveAs->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSentToAction);
    buttons->addStretch(1);
    buttons->addWidget(m_btnPrint);
    buttons->addWidget(m_tranCancel);
    buttons->addWidget(m_btnSaveAs);

    auto *layout = new QVBoxLayout(w);
    layout->addLayout(choices);
    layout->addWidget(m_pdfView, 1);
    layout->addLayout(status);
    layout->addLayout(buttons);

    // Fills the menus, so it has to come before setupData, which can only select items that are
    // already there.
    translateUI();

    const QPointer<KPLSaveToPDFWindowController> self(this);
    // Listens to clicked, which setChecked does not emit, so showing the stored setting in
    // setupData does not start a rebuild.
    connect(m_checkboxIsCreateTOC, &QCheckBox::clicked, this, [this] { checkboxIsCreatePDFTOCAction(m_checkboxIsCreateTOC); });
    for (QComboBox *box : {m_puPaperSize, m_puLayout, m_puMargins}) {
        // activated reports picks by the user only, not the index changes made while the menus are
        // filled or restored.
        connect(box, &QComboBox::activated, this, [this, box] { reCreatePDFTOCAction(box); });
    }
    connect(m_btnSaveAs, &QPushButton::clicked, this, [this] { saveAsPDFAction(m_btnSaveAs); });
    connect(m_btnPrint, &QPushButton::clicked, this, [this] { printPDFAction(m_btnPrint); });
    connect(m_tranCancel, &QPushButton::clicked, this, [this] { cancelButtonAction(m_tranCancel); });
    // The provider has no receiver object that would disconnect it, so it holds a guarded pointer
    // and returns an empty path once the controller is gone.
    m_shareMenu->setFileProvider([self](QString *error) { return self ? self->shareFilePath(error) : QString(); });
    connect(m_shareMenu, &KPLShareMenu::failed, this, [this](const QString &message) {
        if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
            owners.services->alertPresenter()->showErrorAlertWithMessage(message, window());
        }
    });

    m_checkboxIsCreateTOC->setVisible(true);
    setupData();
    // With nothing to export yet, the sheet waits; setDoc or setupExportLibraryDocs then starts
    // the first cycle.
    if (doc() || !m_libraryDocs.isEmpty()) {
        loadHTMLContent();
    }
}

// Needs the controls from windowDidLoad. It empties and refills the three menus, which loses their
// selection, so selectStoredChoices has to follow.
void KPLSaveToPDFWindowController::translateUI()
{
    m_tranCancel->setText(KPLMnemonicSafe(loc("Publish/tranCancel")));
    m_lbCreatingPDF->setText(loc("Publish/tranCreatingPDF"));
    m_progress->setTitle(loc("Publish/tranCreatingPDF"));
    m_checkboxIsCreateTOC->setText(KPLMnemonicSafe(loc("Publish/tranCBTOC")));
    m_btnSaveAs->setText(KPLMnemonicSafe(loc("Publish/tranSaveAs")));
    m_btnPrint->setText(KPLMnemonicSafe(loc("Publish/tranPrint")));
    m_btnSentToAction->setText(KPLMnemonicSafe(loc("Share")));
    m_tranLayout->setText(loc("Publish/PDF/tranLayout"));
    m_tranMargins->setText(loc("Publish/PDF/tranMargins"));
    m_tranPaperSize->setText(loc("Publish/PDF/tranPaperSize"));

    // The data of each item is the value that goes into the settings, so the order and wording of
    // the items can change without affecting stored choices.
    m_puLayout->clear();
    m_puLayout->addItem(loc("Publish/PDF/tranPortrait"), 0);
    m_puLayout->addItem(loc("Publish/PDF/tranLandscape"), 1);
    m_puMargins->clear();
    m_puMargins->addItem(loc("Publish/PDF/tranDefault"), 0);
    m_puMargins->addItem(loc("Publish/PDF/tranSmall"), 1);
    m_puMargins->addItem(loc("Publish/PDF/tranMiddle"), 2);
    m_puMargins->addItem(loc("Publish/PDF/tranBig"), 3);
    buildPaperSizePuItems();
}

void KPLSaveToPDFWindowController::buildPaperSizePuItems()
{
    m_puPaperSize->clear();
    const QList<KPLPDFPaperSize> &papers = KPLPDFPaperSize::paperList();
    for (qsizetype i = 0; i < papers.size(); ++i) {
        // The data is the paper's index in paperList, and that index is what the settings store.
        // Reordering the list would therefore change the meaning of choices already stored.
        m_puPaperSize->addItem(KPLLocalizedString(papers[i].name), int(i));
    }
}

void KPLSaveToPDFWindowController::setupData()
{
    hideCreatingPDFInfo();
    m_checkboxIsCreateTOC->setChecked(prfs()->isCreateTableOfContentsForPDF());
    selectStoredChoices();
}

void KPLSaveToPDFWindowController::selectStoredChoices()
{
    if (!isWindowLoaded() || !m_puPaperSize) {
        return;
    }
    // A stored index outside the list shows (and prints) A4, the first paper.
    const qint64 paper = prfs()->exportPDFPaperSizeType();
    selectTag(m_puPaperSize, KPLPDFPaperSize::isValidIndex(paper) ? int(paper) : 0);
    selectTag(m_puLayout, shownLayoutTag(prfs()->exportPDFLayoutType()));
    selectTag(m_puMargins, shownMarginsTag(prfs()->exportPDFMarginsType()));
}

// Reads the settings and not the menus, so a pick must be stored before the layout is asked for.
QPageLayout KPLSaveToPDFWindowController::currentPageLayout()
{
    return KPLPDFPaperSize::pageLayout(prfs()->exportPDFPaperSizeType(), prfs()->exportPDFLayoutType(),
                                       prfs()->exportPDFMarginsType());
}

// The working file has a fixed name and is overwritten by each successful cycle. The result is
// empty when there are no owners or no Caches folder, and callers have to test for that.
QUrl KPLSaveToPDFWindowController::pdfSaveURL()
{
    const AppOwners owners = appOwners();
    const QUrl caches = owners.isEmpty() ? QUrl() : owners.storage->applicationCacheDirURL();
    if (caches.isEmpty()) {
        return {};
    }
    return QUrl::fromLocalFile(QDir(caches.toLocalFile()).filePath(QStringLiteral("untitled.pdf")));
}

QString KPLSaveToPDFWindowController::messageText() const
{
    return m_lbMessage ? m_lbMessage->text() : QString();
}

void KPLSaveToPDFWindowController::setMessage(const QString &text)
{
    if (m_lbMessage) {
        m_lbMessage->setText(text);
    }
}

// ---- Busy state ---------------------------------------------------------------------------------

void KPLSaveToPDFWindowController::showCreatingPDFInfo()
{
    // The flag is set before updateControls, which reads it to lock the menus and show the
    // progress line.
    m_busy = true;
    if (m_progress) {
        m_progress->start();
    }
    updateControls();
}

void KPLSaveToPDFWindowController::hideCreatingPDFInfo()
{
    m_busy = false;
    if (m_progress) {
        m_progress->stop();
    }
    updateControls();
}

QString KPLSaveToPDFWindowController::progressText() const
{
    return m_progress ? m_progress->text() : QString();
}

void KPLSaveToPDFWindowController::updateControls()
{
    // The Save button is the last of the controls used here to be created, so once it exists the
    // others do too. Before the window is loaded the call does nothing.
    if (!m_btnSaveAs) {
        return;
    }
    // Save, Print and Share only with a PDF to offer; the paper menus only between prints.
    const bool offer = m_hasPDF && !m_busy;
    m_btnSaveAs->setEnabled(offer);
    m_btnPrint->setEnabled(offer);
    m_btnSentToAction->setEnabled(offer);
    // The contents box is not in this list and stays usable during a cycle; a click on it starts a
    // new cycle that replaces the running one.
    for (QComboBox *box : {m_puPaperSize, m_puLayout, m_puMargins}) {
        box->setEnabled(!m_busy);
    }
    m_progressCreatingPDF->setVisible(m_busy);
    m_lbCreatingPDF->setVisible(m_busy);
}

void KPLSaveToPDFWindowController::clearPDF()
{
    // The document is closed before its file is removed, because some platforms refuse to delete a
    // file that is still open.
    m_pdfDocument->close();
    m_hasPDF = false;
    const QString path = pdfSaveURL().toLocalFile();
    if (!path.isEmpty()) {
        QFile::remove(path);
    }
    updateControls();
}

// ---- The cycle: page, print, post-processing, view ------------------------------------------------

QString KPLSaveToPDFWindowController::joinedLibraryBody(const QList<QUrl> &docs, KPLMarkdownToHTMLInfo *info)
{
    QString joined;
    bool first = true;
    for (const QUrl &url : docs) {
        const std::optional<QByteArray> bytes = LibraryDocumentFile::read(url.toLocalFile());
        if (!bytes) {
            continue;
        }
        // A new decoder for each file keeps a decoding error in one document from counting against
        // the next.
        QStringDecoder utf8(QStringConverter::Utf8);
        const QString text = utf8(*bytes);
        if (utf8.hasError()) {
            continue; // not UTF-8: left out, and so is its page break
        }
        // The break is written ahead of a document that is really added. With three documents of
        // which the second cannot be read, the body is the first, one break and the third; there
        // is no break at the start or the end.
        if (!first) {
            joined += kPageBreak;
        }
        joined += MarkdownWrap::markdownToHtml(text, MarkdownRenderTypePDF, info);
        first = false;
    }
    return joined;
}

void KPLSaveToPDFWindowController::loadHTMLContent()
{
    // Taking a new number makes results still on their way from the worker or the renderer stale,
    // since cancelling the renderer does not stop a page build on the worker.
    const quint64 cycle = ++m_cycle;
    m_renderer->cancel();
    KPLDocument *document = doc();
    const int kind = m_exportType;
    if (kind == 0 && !document) {
        // Cleared first because clearPDF ends in updateControls, which would otherwise keep the
        // progress line visible and the menus locked.
        m_busy = false;
        clearPDF();
        return;
    }
    m_notice.clear();
    setMessage(QString());
    clearPDF();
    showCreatingPDFInfo();

    // What the worker needs, copied here.
    KPLDocumentPageSnapshot snapshot;
    QString text;
    QString title;
    if (document) {
        // The snapshot is taken here so that the worker never touches the document, which may be
        // edited or closed meanwhile. In a library export an open document still supplies it, and
        // a given base URL then replaces its folders.
        snapshot = document->pageSnapshot();
    } else if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
        snapshot.userStyleSheetFolder = owners.storage->applicationThemesDirectoryPreviewCSS().toLocalFile();
    }
    if (kind == 0) {
        text = document->documentPureMarkdownString();
        title = document->documentTitleRemoveMark();
    } else if (!m_webBaseURL.isEmpty()) {
        snapshot.baseFolder = m_webBaseURL.toLocalFile();
        snapshot.documentRoot = snapshot.baseFolder;
    }
    // A page without a folder of its own gets the Caches folder, or the temporary folder when
    // there are no owners.
    if (snapshot.baseFolder.isEmpty()) {
        const AppOwners owners = appOwners();
        snapshot.baseFolder = owners.isEmpty() ? QDir::tempPath() : owners.storage->applicationCacheDirURL().toLocalFile();
    }
    const QList<QUrl> docs = m_libraryDocs;
    const QPointer<KPLSaveToPDFWindowController> self(this);
    Dispatch::globalAsync([self, cycle, kind, text, title, snapshot, docs] {
        KPLMarkdownToHTMLInfo info;
        const QString body = kind == 0 ? MarkdownWrap::markdownToHtml(text, MarkdownRenderTypePDF, &info)
                                       : joinedLibraryBody(docs, &info);
        const QString page = KPLDocumentPageBuilder::makeHTML(snapshot, body, title, &info, true, false, true);
        // The guarded pointer is tested back on the main thread, where the controller lives, so it
        // cannot be deleted between the test and the call.
        Dispatch::mainAsync([self, cycle, page, body, snapshot] {
            if (self) {
                self->startRender(cycle, page, body, snapshot.baseFolder, snapshot.documentRoot,
                                  snapshot.userStyleSheetFolder);
            }
        });
    });
}

void KPLSaveToPDFWindowController::startRender(quint64 cycle, const QString &html, const QString &body,
                                               const QString &baseFolder, const QString &documentRoot,
                                               const QString &styleSheetFolder)
{
    // Another cycle or a cancel came while the page was being built, so this page is dropped
    // before it can disturb the renderer.
    if (cycle != m_cycle) {
        return;
    }
    m_isCreatePDF = true;
    // Kept because the outline needs the body after printing, and a reprint with another paper
    // reads it again without building the page anew.
    m_loadedBody = body;
    ++m_loads;
    WebPageSource source;
    source.html = html;
    source.baseFolder = baseFolder;
    source.documentRoot = documentRoot;
    for (const QString &root : {ResourceFolder::path(), styleSheetFolder}) {
        if (!root.isEmpty()) {
            source.resourceRoots << root;
        }
    }
    m_renderer->cancel();
    // The printable width is in points, 72 to the inch, and the viewport is in CSS pixels, 96 to
    // the inch: 540 points give 540 * 96 / 72 = 720 pixels.
    const QPageLayout layout = currentPageLayout();
    m_renderer->setPageLayout(layout);
    // The page is laid out as wide as the paper's printable width (in CSS pixels), so that what
    // its paper layout fits to the width fits the paper.
    m_renderer->setViewportWidth(qRound(layout.paintRect(QPageLayout::Point).width() * 96.0 / 72.0));
    const QPointer<KPLSaveToPDFWindowController> self(this);
    m_renderer->render(source, WebPageRenderer::Pdf, [self, cycle](const WebPageRenderer::Result &result) {
        if (self) {
            self->pagePrinted(cycle, result);
        }
    });
}

// Prints the page the renderer already holds with the stored layout, without the worker or a new
// load. It needs a page that was loaded before, which reCreatePDFTOCAction ensures by waiting for
// the first PDF.
void KPLSaveToPDFWindowController::showPDFToView()
{
    const quint64 cycle = ++m_cycle;
    m_notice.clear();
    setMessage(QString());
    clearPDF();
    showCreatingPDFInfo();
    const QPointer<KPLSaveToPDFWindowController> self(this);
    m_renderer->reprint(currentPageLayout(), [self, cycle](const WebPageRenderer::Result &result) {
        if (self) {
            self->pagePrinted(cycle, result);
        }
    });
}

void KPLSaveToPDFWindowController::pagePrinted(quint64 cycle, const WebPageRenderer::Result &result)
{
    // m_isCreatePDF is false from a cancel until the next page load begins, so a print that ends
    // after the sheet was dismissed changes nothing.
    if (cycle != m_cycle || !m_isCreatePDF) {
        return;
    }
    m_pageReady = result.ready;
    // Loading is tested before printing so that the message names the step that failed. The
    // renderer's own error comes first and the general text stands in when it is empty.
    if (!result.loaded) {
        failCycle(result.error.isEmpty() ? loc("The page could not be loaded.") : result.error);
        return;
    }
    if (!result.ok() || result.pdf.isEmpty()) {
        failCycle(result.error.isEmpty() ? loc("The page could not be printed.") : result.error);
        return;
    }
    ++m_prints;
    QString error;
    // Writes the file and may leave a notice about the outline in m_notice, which is shown at the
    // end of this method.
    if (!createPDFDocument(result.pdf, &error)) {
        failCycle(error);
        return;
    }
    const QString path = pdfSaveURL().toLocalFile();
    // Loaded only after the outline and links are done, so the view shows the finished file and
    // nothing rewrites it while it is open.
    if (m_pdfDocument->load(path) != QPdfDocument::Error::None) {
        failCycle(loc("The PDF could not be shown."));
        return;
    }
    // Set before hideCreatingPDFInfo, whose updateControls enables Save, Print and Share only if
    // the PDF is there and the busy flag is off.
    m_hasPDF = true;
    if (!result.ready) {
        // Put in front of an outline notice, with a space between them only if there is one. The
        // PDF still counts as made.
        m_notice.prepend(loc("The page's math, charts or images came no closer to ready for 20 seconds; the PDF shows the page as it stood.") +
                         (m_notice.isEmpty() ? QString() : QStringLiteral(" ")));
    }
    hideCreatingPDFInfo();
    setMessage(m_notice);
    emit pdfCycleFinished(true);
}

// Returns false only if the working file cannot be written. A failed outline leaves a usable PDF,
// so it becomes a notice and the result stays true.
bool KPLSaveToPDFWindowController::createPDFDocument(const QByteArray &pdf, QString *error)
{
    const bool isAddTOC = prfs()->isCreateTableOfContentsForPDF();
    const QString path = pdfSaveURL().toLocalFile();
    if (path.isEmpty()) {
        *error = loc("The Caches folder could not be made.");
        return false;
    }
    m_pdfDocument->close();
    QFile::remove(path);
    QString reason;
    if (!SaveFileWriter::write(path, pdf, &reason)) {
        *error = KPLLocalizedString(QStringLiteral("The file “%1” could not be saved: %2")).arg(path, reason);
        return false;
    }
    // From here on the paper menus accept picks. Nothing in this file resets the flag, so a later
    // failed cycle does not lock them again.
    m_isPDFFirstCreated = true;
    // The outline's headings come from the body the page was built from.
    QString fixError;
    // The document's title is the file's; joined library documents have none of their own.
    const QString title = m_exportType == 0 && doc() ? doc()->documentTitleRemoveMark() : QString();
    // The call is made with or without an outline, since it also handles the links; without one it
    // gets an empty body.
    if (!fixPDFLinksWithURL(path, isAddTOC, isAddTOC ? m_loadedBody : QString(), &fixError, title)) {
        m_notice = loc("The outline and the links inside the PDF could not be made: %1").arg(fixError);
    }
    return true;
}

void KPLSaveToPDFWindowController::failCycle(const QString &reason)
{
    // Removes what the failed cycle may have written, so no action can offer a partial file. The
    // busy state ends afterwards, which frees the menus for another try.
    clearPDF();
    m_notice.clear();
    hideCreatingPDFInfo();
    setMessage(loc("Error:") + QLatin1Char(' ') + reason);
    if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
        owners.services->alertPresenter()->showErrorAlertWithMessage(reason, window());
    }
    emit pdfCycleFinished(false);
}

// ---- Actions -------------------------------------------------------------------------------------

void KPLSaveToPDFWindowController::checkboxIsCreatePDFTOCAction(QObject *)
{
    prfs()->setIsCreateTableOfContentsForPDF(m_checkboxIsCreateTOC->isChecked());
    // Builds and loads the page again instead of reprinting it. This also works in the middle of a
    // cycle, because the new one cancels the render and outdates the old number.
    loadHTMLContent();
}

void KPLSaveToPDFWindowController::reCreatePDFTOCAction(QObject *sender)
{
    // Before the first PDF, and while a print runs, a pick is not taken: the menus show the stored
    // choices again.
    if (!m_isPDFFirstCreated || m_busy) {
        selectStoredChoices();
        return;
    }
    // Only the setting of the menu that was used is written, and it is written before
    // showPDFToView, which takes its layout from the settings.
    if (sender == m_puLayout) {
        prfs()->setExportPDFLayoutType(m_puLayout->currentData().toInt());
    } else if (sender == m_puMargins) {
        prfs()->setExportPDFMarginsType(m_puMargins->currentData().toInt());
    } else if (sender == m_puPaperSize) {
        prfs()->setExportPDFPaperSizeType(m_puPaperSize->currentData().toInt());
    }
    showPDFToView();
}

void KPLSaveToPDFWindowController::saveAsPDFAction(QObject *)
{
    const AppOwners owners = appOwners();
    if (!m_hasPDF || owners.isEmpty()) {
        return;
    }
    const QString title = m_exportType == 0 && doc() ? doc()->documentTitleRemoveMark() : QString();
    FilePanelInterface::SaveOptions options = FilePanelInterface::saveOptionsForTitle(title, QStringLiteral("pdf"));
    options.purpose = FilePanelInterface::Purpose::Export;
    if (m_exportType == 0 && doc()) {
        options.directory = doc()->folderForFilePanels();
    }
    const QPointer<KPLSaveToPDFWindowController> self(this);
    // The panel answers later, perhaps after the controller is gone, hence the guarded pointer. An
    // empty path ends the save without a message and leaves the sheet open.
    owners.services->filePanel()->runSavePanel(window(), options, [self](const QString &path) {
        if (!self || path.isEmpty()) {
            return;
        }
        QString error;
        const QString source = self->pdfSaveURL().toLocalFile();
        // m_hasPDF is tested again because the PDF may have been cleared while the panel was open.
        // In that case the copy is not tried and error stays empty, which selects the message
        // below.
        if (!self->m_hasPDF || !AtomicFileReplacement::copyFile(source, path, &error)) {
            if (error.isEmpty()) {
                error = loc("There is no PDF to save.");
            }
            if (const AppOwners owners = self->appOwners(); !owners.isEmpty()) {
                owners.services->alertPresenter()->alertWithMessage(loc("Error:"), error);
            }
            return;
        }
        // A successful save ends the sheet in the same way as the Cancel button.
        self->cancelButtonAction(nullptr);
    });
}

void KPLSaveToPDFWindowController::printPDFAction(QObject *)
{
    if (!m_hasPDF) {
        return;
    }
    auto *printer = new QPrinter(QPrinter::HighResolution);
    if (m_pdfDocument->pageCount() > 0) {
        // Offers the paper size of the first page as the starting choice in the dialog.
        printer->setPageSize(QPageSize(m_pdfDocument->pagePointSize(0), QPageSize::Point));
    }
    auto *dialog = new QPrintDialog(printer, window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The dialog uses the printer but does not own it, so the printer is deleted when the dialog
    // is. The connection names no receiver, so it also runs if the controller is gone by then.
    connect(dialog, &QObject::destroyed, [printer] { delete printer; });
    const QPointer<KPLSaveToPDFWindowController> self(this);
    connect(dialog, &QDialog::finished, this, [self, printer](int result) {
        if (!self || result != QDialog::Accepted) {
            return;
        }
        QString error;
        const AppOwners owners = self->appOwners();
        // The print comes first in the condition, so it runs whether or not there are owners; they
        // are needed only to show an error.
        if (!printPDFFile(self->pdfSaveURL().toLocalFile(), printer, &error) && !owners.isEmpty()) {
            owners.services->alertPresenter()->alertWithMessage(loc("Error:"), error);
        }
    });
    dialog->open();
}

// Opens the file in a document of its own, so printing does not disturb the one on view. Pages are
// drawn as images, one sheet for each page.
bool KPLSaveToPDFWindowController::printPDFFile(const QString &path, QPrinter *printer, QString *error)
{
    QPdfDocument document;
    if (document.load(path) != QPdfDocument::Error::None || document.pageCount() < 1) {
        if (error) {
            *error = loc("The PDF could not be read.");
        }
        return false;
    }
    // Puts the origin at the corner of the paper instead of the printable area, which matches the
    // full rectangle used for placing the pages.
    printer->setFullPage(true);
    int first = printer->fromPage();
    int last = printer->toPage();
    // A printer without a chosen range reports 0 for both ends, which means the whole document.
    if (first < 1 || last < 1) {
        first = 1;
        last = document.pageCount();
    }
    // For a document of 5 pages, a range of 2 to 9 prints pages 2 to 5.
    last = qMin(last, document.pageCount());
    QPainter painter;
    if (!painter.begin(printer)) {
        if (error) {
            *error = loc("The printer could not be started.");
        }
        return false;
    }
    // The limit holds down the memory for each image. On a 1200 dpi printer a page of 595 by 842
    // points is rendered at 300 dpi, as 2479 by 3508 pixels, a sixteenth of the pixels at full
    // resolution. The paper rectangle keeps the printer's own resolution, so the image is scaled
    // up when drawn.
    const int dpi = qMin(printer->resolution(), kMaxPrintDpi);
    const QRectF paper = printer->pageLayout().fullRectPixels(printer->resolution());
    for (int page = first; page <= last; ++page) {
        // Starting the painter has already opened the first sheet, so a new one is asked for only
        // from the second page on.
        if (page > first && !printer->newPage()) {
            break;
        }
        // Print ranges count from 1 and QPdfDocument counts from 0.
        const QSizeF points = document.pagePointSize(page - 1);
        const QSize pixels(qMax(1, qRound(points.width() * dpi / 72.0)), qMax(1, qRound(points.height() * dpi / 72.0)));
        const QImage image = document.render(page - 1, pixels);
        if (image.isNull()) {
            continue;
        }
        // The page fills the paper, keeping its proportions, centred.
        QSizeF drawn = QSizeF(image.size()).scaled(paper.size(), Qt::KeepAspectRatio);
        // On paper of 2000 by 3000 a square page is drawn 2000 by 2000, so it starts 0 from the
        // left and (3000 - 2000) / 2 = 500 from the top.
        const QRectF target(paper.x() + (paper.width() - drawn.width()) / 2,
                            paper.y() + (paper.height() - drawn.height()) / 2, drawn.width(), drawn.height());
        painter.drawImage(target, image);
    }
    if (!painter.end()) {
        if (error) {
            *error = loc("The pages could not be printed.");
        }
        return false;
    }
    return true;
}

QString KPLSaveToPDFWindowController::shareFilePath(QString *error)
{
    const QString path = pdfSaveURL().toLocalFile();
    // The file itself is checked too, since it lies in the Caches folder and may have been removed
    // since it was made.
    if (!m_hasPDF || path.isEmpty() || !QFileInfo::exists(path)) {
        if (error) {
            *error = loc("There is no PDF to share yet.");
        }
        return {};
    }
    const AppOwners owners = appOwners();
    // Joined library documents have no title to name a copy after, so the working file itself is
    // shared.
    if (m_exportType != 0 || !doc() || owners.isEmpty()) {
        return path;
    }
    // A copy named after the document, in a folder made afresh for each share.
    const QString folder = QDir(owners.storage->applicationCacheDirURL().toLocalFile()).filePath(QStringLiteral("vorn_pdfs"));
    const QFileInfo folderInfo(folder);
    // The link test comes first because isDir follows links: a link in place of the folder is
    // removed as such, and the contents of the folder it points to are not deleted.
    if (folderInfo.isSymLink()) {
        QFile::remove(folder);
    } else if (folderInfo.isDir()) {
        QDir(folder).removeRecursively();
    }
    Folder::makeIfMissing(folder);

    const QString copy = QDir(folder).filePath(KPLShareMenu::shareFileName(doc()->documentTitleRemoveMark(),
                                                                           QStringLiteral("pdf")));
    // If the copy fails, the working file is shared under its plain name instead of giving up. The
    // folder was emptied above because QFile::copy does not overwrite an existing file.
    return QFile::copy(path, copy) ? copy : path;
}

// Also called after a successful save. The signal goes out first; then the new number and the
// cleared flag make sure that a result still under way is ignored. The working file is left in
// place.
void KPLSaveToPDFWindowController::cancelButtonAction(QObject *)
{
    emit buttonClicked(11);
    m_isCreatePDF = false;
    ++m_cycle;
    m_renderer->cancel();
    if (m_busy) {
        hideCreatingPDFInfo();
    }
}
