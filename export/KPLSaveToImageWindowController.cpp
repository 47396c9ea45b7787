/*
 * Turns the current document's preview page into a JPEG of a chosen width and offers it for
 * saving, copying or sharing. A full run goes from a snapshot of the document to its HTML, made
 * asynchronously, then to the renderer, and ends in pictureMade, which fills m_picture and m_jpeg.
 * A size change takes the picture again from the page the renderer already holds, if it can.
 * Starting a run or cancelling raises m_cycle, and results that carry an older number are dropped.
 * An empty m_jpeg means there is nothing to offer, and the controls follow from that and m_busy.
 */
#include "export/KPLSaveToImageWindowController.h"

#include "export/KPLExportProgress.h"

#include "app/AppOwners.h"
#include "app/AtomicFileReplacement.h"
#include "app/FilePanelInterface.h"
#include "app/KPLDocument.h"
#include "app/KPLShareMenu.h"
#include "app/KPLAlertPresenter.h"
#include "app/SharedServices.h"
#include "app/StorageLocations.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/Folder.h"
#include "platform/ResourceFolder.h"
#include "platform/web/WebPage.h"
#include "platform/web/WebPageSource.h"
#include "render/KPLDocumentPageBuilder.h"

#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

constexpr int kJpegQuality = 99;
constexpr int kSheetWidth = 800;

using LocalizedText::loc;

// Encodes in memory, since the same bytes serve the save, the clipboard and the shared file. A
// failed write gives an empty array, which callers read as having no picture.
QByteArray jpegBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJpegQuality);
    if (!writer.write(image)) {
        return {};
    }
    return bytes;
}

} // namespace

KPLSaveToImageWindowController::KPLSaveToImageWindowController(QObject *parent)
    : KPLBasePublishingWindowController(parent)
{
    // Both are made here and not with the window, so the destructor and the cancel action can use
    // m_renderer without a null check.
    m_renderer = new WebPageRenderer(this);
    m_page = new WebPage(WebPage::Kind::Preview, this);
}

// m_page is a child of this object and goes in the QObject destructor, after this body has run;
// deleting the view here gives the needed order. If the window was never loaded there is no view,
// and deleting null does nothing.
KPLSaveToImageWindowController::~KPLSaveToImageWindowController()
{
    m_renderer->cancel();
    // The view must go before the page it shows.
    delete m_webView;
}

void KPLSaveToImageWindowController::setDoc(KPLDocument *doc)
{
    KPLBasePublishingWindowController::setDoc(doc);
    // Before the window is loaded the document is just stored; windowDidLoad then starts the first
    // run.
    if (isWindowLoaded()) {
        loadHTMLContent();
    }
}

// Maps the stored size setting to a page width in pixels. Tag 1 has no case of its own: it shares
// 400 with unknown tags, so a setting of 1 or 9 both give 400.
int KPLSaveToImageWindowController::pageWidthForSizeTag(qint64 tag)
{
    switch (tag) {
    case 2:
        return 540;
    case 3:
        return 740;
    default:
        return 400;
    }
}

// Read from the preferences on each call and not cached, so a new size must be stored before the
// view or the renderer asks for its width.
int KPLSaveToImageWindowController::pageWidth()
{
    return pageWidthForSizeTag(prfs()->saveAsImageSizeSettingTag());
}

// ---- The window ---------------------------------------------------------------------------------

void KPLSaveToImageWindowController::windowDidLoad()
{
    KPLBasePublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(kSheetWidth, 640);

    m_tranSaveAsImgSize = new QLabel(w);
    m_popUpSizeChoose = new QComboBox(w);
    auto *sizes = new QHBoxLayout;
    sizes->addStretch(1);
    sizes->addWidget(m_tranSaveAsImgSize);
    sizes->addWidget(m_popUpSizeChoose);
    sizes->addStretch(1);

    m_webView = new QWebEngineView(w);
    // The view doesn't take ownership of a page set this way; m_page stays a child of this
    // controller.
    m_webView->setPage(m_page);
    auto *page = new QHBoxLayout;
    page->addStretch(1);
    page->addWidget(m_webView);
    page->addStretch(1);

    m_lbMessage = new QLabel(w);
    m_lbMessage->setWordWrap(true);
    // Messages can carry error texts from elsewhere; plain text keeps a label from reading markup
    // in them.
    m_lbMessage->setTextFormat(Qt::PlainText);
    m_progressBar = new QProgressBar(w);
    m_progressBar->setMaximumWidth(120);
    m_lbProgress = new QLabel(w);
    m_progress = new KPLExportProgress(m_progressBar, m_lbProgress, QString(), this);
    connect(m_renderer, &WebPageRenderer::progressed, m_progress, &KPLExportProgress::showStep);
    auto *status = new QHBoxLayout;
    status->addWidget(m_progressBar);
    status->addWidget(m_lbProgress, 1);

    m_btnSentToAction = new QPushButton(w);
    m_shareMenu = new KPLShareMenu(m_btnSentToAction);
    m_btnSentToAction->setMenu(m_shareMenu); // opens as soon as it is pressed
    m_tranCancel = new QPushButton(w);
    m_tranCopyAsImg = new QPushButton(w);
    m_tranSaveAsImg = new QPushButton(w);
    m_tranSaveAsImg->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSentToAction);
    buttons->addStretch(1);
    buttons->addWidget(m_tranCancel);
    buttons->addWidget(m_tranCopyAsImg);
    buttons->addWidget(m_tranSaveAsImg);

    auto *layout = new QVBoxLayout(w);
    layout->addLayout(sizes);
    layout->addLayout(page, 1);
    layout->addLayout(status);
    layout->addWidget(m_lbMessage);
    layout->addLayout(buttons);

    translateUI();
    const QPointer<KPLSaveToImageWindowController> self(this);
    // activated fires on a choice by the user, not on setCurrentIndex, so filling the menu below
    // starts no second run.
    connect(m_popUpSizeChoose, &QComboBox::activated, this, [this] { popUpSizeChooseAction(m_popUpSizeChoose); });
    connect(m_tranSaveAsImg, &QPushButton::clicked, this, [this] { saveAsImageAction(m_tranSaveAsImg); });
    connect(m_tranCopyAsImg, &QPushButton::clicked, this, [this] { copyAsImageAction(m_tranCopyAsImg); });
    connect(m_tranCancel, &QPushButton::clicked, this, [this] { cancelButtonAction(m_tranCancel); });
    // The provider is a stored function without a context object to disconnect it, unlike the
    // connections around it, so it checks for itself that the controller still exists.
    m_shareMenu->setFileProvider([self](QString *error) { return self ? self->shareFilePath(error) : QString(); });
    connect(m_shareMenu, &KPLShareMenu::failed, this, [this](const QString &message) { fail(message); });

    if (doc()) {
        loadHTMLContent();
    }
    setupPopUpSizeItems();
    setupWebViewWidth();
    // Needed when there is no document: no run has then set the buttons and the progress row to
    // their idle state.
    updateControls();
}

void KPLSaveToImageWindowController::translateUI()
{
    m_tranCancel->setText(KPLMnemonicSafe(loc("Publish/tranCancel")));
    m_tranSaveAsImgSize->setText(loc("Publish/tranSaveAsImgSize"));
    m_tranCopyAsImg->setText(KPLMnemonicSafe(loc("Publish/tranCopyAsImg")));
    m_tranSaveAsImg->setText(KPLMnemonicSafe(loc("Publish/tranSaveAsImg")));
    m_btnSentToAction->setText(KPLMnemonicSafe(loc("Share")));
    m_progress->setTitle(loc("Making the picture..."));
}

void KPLSaveToImageWindowController::setupPopUpSizeItems()
{
    m_popUpSizeChoose->clear();
    // Each item carries its size tag as data; the lookup below and popUpSizeChooseAction go by
    // that tag, not by position or text.
    m_popUpSizeChoose->addItem(loc("Publish/tranImgSizeMenuItemPhone"), 1);
    m_popUpSizeChoose->addItem(loc("Publish/tranImgSizeMenuItemPhonePlus"), 2);
    m_popUpSizeChoose->addItem(loc("Publish/tranImgSizeMenuItemComputer"), 3);
    // A size not in the menu renders at the phone width, which the menu then shows.
    const int index = m_popUpSizeChoose->findData(int(prfs()->saveAsImageSizeSettingTag()));
    m_popUpSizeChoose->setCurrentIndex(index >= 0 ? index : 0);
}

void KPLSaveToImageWindowController::setupWebViewWidth()
{
    if (m_webView) {
        // The shown page gets the picture's width, so its lines wrap where the picture's do.
        m_webView->setFixedWidth(pageWidth());
    }
}

QString KPLSaveToImageWindowController::messageText() const
{
    return m_lbMessage ? m_lbMessage->text() : QString();
}

void KPLSaveToImageWindowController::setMessage(const QString &text)
{
    if (m_lbMessage) {
        m_lbMessage->setText(text);
    }
}

// Derives the state of the controls from m_jpeg and m_busy, so it has to run after either changes.
void KPLSaveToImageWindowController::updateControls()
{
    // This button is the last control windowDidLoad makes; once it exists, the others used below
    // do too.
    if (!m_tranSaveAsImg) {
        return;
    }
    const bool offer = !m_jpeg.isEmpty() && !m_busy;
    m_tranSaveAsImg->setEnabled(offer);
    m_tranCopyAsImg->setEnabled(offer);
    m_btnSentToAction->setEnabled(offer);
    m_popUpSizeChoose->setEnabled(!m_busy);
    // Started and stopped on a change of state alone: a run calls this several times while busy,
    // and the progress must not begin again each time.
    if (m_busy && !m_progress->isRunning()) {
        m_progress->start();
    } else if (!m_busy && m_progress->isRunning()) {
        m_progress->stop();
    }
    m_progressBar->setVisible(m_busy);
    m_lbProgress->setVisible(m_busy);
}

QString KPLSaveToImageWindowController::progressText() const
{
    return m_progress ? m_progress->text() : QString();
}

// Picture, bytes and cut mark belong together and are dropped together, so a new run never offers
// the previous picture.
void KPLSaveToImageWindowController::clearPicture()
{
    m_picture = QImage();
    m_jpeg.clear();
    m_cut = false;
    updateControls();
}

// ---- The cycle: page, picture --------------------------------------------------------------------

void KPLSaveToImageWindowController::loadHTMLContent()
{
    // Raised before anything else, so results still on their way become stale. If run 4 waits for
    // its HTML when a new document starts run 5, startRender later gets 4, sees 5 and returns.
    const quint64 cycle = ++m_cycle;
    m_renderer->cancel();
    clearPicture();
    setMessage(QString());
    KPLDocument *document = doc();
    if (!document) {
        // An earlier run may have left this set, and its result, now stale, won't clear it.
        m_busy = false;
        updateControls();
        return;
    }
    m_busy = true;
    updateControls();
    // The HTML and the folders handed to startRender come from this one snapshot, even if the
    // document changes while the worker runs.
    const KPLDocumentPageSnapshot snapshot = document->pageSnapshot();
    QString baseFolder = snapshot.baseFolder;
    // A document without a base folder gets the Caches folder, or the temporary folder when the
    // app's owners are gone.
    if (baseFolder.isEmpty()) {
        const AppOwners owners = appOwners();
        baseFolder = owners.isEmpty() ? QDir::tempPath() : owners.storage->applicationCacheDirURL().toLocalFile();
    }
    // The preview page of the document's current text, built on a worker.
    document->setIsReRenderMarkdownPreviewHtml(true);
    const QPointer<KPLSaveToImageWindowController> self(this);
    document->markdownPreviewHtmlAsync(snapshot, [self, cycle, snapshot, baseFolder](const QString &html) {
        if (self) {
            self->startRender(cycle, html, baseFolder, snapshot.documentRoot, snapshot.userStyleSheetFolder);
        }
    });
}

void KPLSaveToImageWindowController::startRender(quint64 cycle, const QString &html, const QString &baseFolder,
                                                 const QString &documentRoot, const QString &styleSheetFolder)
{
    if (cycle != m_cycle) {
        return;
    }
    WebPageSource source;
    // The preview page, but nothing may be cut at the picture's width: code and tables fit it.
    source.html = KPLDocumentPageBuilder::fixedWidthPage(html);
    source.baseFolder = baseFolder;
    source.documentRoot = documentRoot;
    for (const QString &root : {ResourceFolder::path(), styleSheetFolder}) {
        // Either folder can be empty; an empty string must not become a resource root.
        if (!root.isEmpty()) {
            source.resourceRoots << root;
        }
    }
    ++m_loads;
    // The page is loaded twice: here for the user to look at, and by the renderer below for the
    // picture.
    m_page->loadPage(source);
    m_renderer->cancel();
    m_renderer->setViewportWidth(pageWidth());
    const QPointer<KPLSaveToImageWindowController> self(this);
    m_renderer->render(source, WebPageRenderer::Image, [self, cycle](const WebPageRenderer::Result &result) {
        if (self) {
            self->pictureMade(cycle, result);
        }
    });
}

// Takes the picture again at the current width without building the HTML or loading the page anew,
// which makes a size change cheaper than a full run.
void KPLSaveToImageWindowController::makeWebViewToImage()
{
    if (!m_renderer->hasLoadedPage() || m_renderer->isBusy()) {
        // No page to take again (it failed, or is still on its way): start over.
        loadHTMLContent();
        return;
    }
    // A retake is a run of its own, so a second size change makes the first one's result stale.
    const quint64 cycle = ++m_cycle;
    clearPicture();
    setMessage(QString());
    m_busy = true;
    updateControls();
    const QPointer<KPLSaveToImageWindowController> self(this);
    m_renderer->retakeImage(pageWidth(), [self, cycle](const WebPageRenderer::Result &result) {
        if (self) {
            self->pictureMade(cycle, result);
        }
    });
}

void KPLSaveToImageWindowController::pictureMade(quint64 cycle, const WebPageRenderer::Result &result)
{
    if (cycle != m_cycle) {
        return;
    }
    // Cleared before the error paths, because fail updates the controls from it.
    m_busy = false;
    if (!result.ok() || result.image.isNull()) {
        fail(result.error.isEmpty() ? loc("The picture of the page could not be made.") : result.error);
        emit pictureFinished(false);
        return;
    }
    QImage image = result.image;
    // A high-density screen can give more pixels than the page is wide. With a page width of 400
    // and an image of 800 by 3000, the ratio is reset to 1 and the image scaled to 400 by 1500, so
    // one picture pixel is one page pixel.
    image.setDevicePixelRatio(1);
    const int width = pageWidth();
    if (image.width() != width) {
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    }
    m_jpeg = jpegBytes(image);
    m_picture = image;
    if (m_jpeg.isEmpty()) {
        // The image was already stored above; clearing keeps m_picture and m_jpeg in step when
        // encoding fails.
        clearPicture();
        fail(loc("The picture of the page could not be made."));
        emit pictureFinished(false);
        return;
    }
    m_cut = result.cut;
    QString notice;
    if (m_cut) {
        notice = loc("The page is longer than %1 pixels; the picture ends there.")
                     .arg(QLocale().toString(WebPageRenderer::kMaxImageHeight));
    }
    // A cut or unready page still counts as a success with a notice. Both notices can apply, and
    // the space is added just when the first one is there.
    if (!result.ready) {
        notice += (notice.isEmpty() ? QString() : QStringLiteral(" ")) +
                  loc("The page's math, charts or images came no closer to ready for 20 seconds; the picture shows the page as it stood.");
    }
    setMessage(notice);
    updateControls();
    emit pictureFinished(true);
}

// Leaves m_jpeg alone, so after a failed save or copy the picture is still offered. The message
// line keeps the reason readable once the alert is closed.
void KPLSaveToImageWindowController::fail(const QString &reason)
{
    updateControls();
    setMessage(loc("Error:") + QLatin1Char(' ') + reason);
    if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
        owners.services->alertPresenter()->showErrorAlertWithMessage(reason, window());
    }
}

// ---- Actions -------------------------------------------------------------------------------------

void KPLSaveToImageWindowController::popUpSizeChooseAction(QObject *)
{
    const int tag = m_popUpSizeChoose->currentData().toInt();
    // Choosing the current size again does nothing while a picture exists; without one, as after a
    // failure, it serves as a retry.
    if (tag == prfs()->saveAsImageSizeSettingTag() && !m_jpeg.isEmpty()) {
        return;
    }
    // Must come before the two calls below, which read the width back from the preferences.
    prfs()->setSaveAsImageSizeSettingTag(tag);
    setupWebViewWidth();
    if (doc()) {
        makeWebViewToImage();
    }
}

void KPLSaveToImageWindowController::saveAsImageAction(QObject *)
{
    const AppOwners owners = appOwners();
    if (m_jpeg.isEmpty() || owners.isEmpty()) {
        return;
    }
    FilePanelInterface::SaveOptions options =
        FilePanelInterface::saveOptionsForTitle(doc() ? doc()->documentTitleRemoveMark() : QString(), QStringLiteral("jpg"));
    options.purpose = FilePanelInterface::Purpose::Export;
    if (doc()) {
        options.directory = doc()->folderForFilePanels();
    }
    const QPointer<KPLSaveToImageWindowController> self(this);
    // The panel's callback saves the picture as it was when the panel opened, even if a new run
    // clears m_jpeg meanwhile.
    const QByteArray jpeg = m_jpeg;
    owners.services->filePanel()->runSavePanel(window(), options, [self, jpeg](const QString &path) {
        // An empty path means no file was chosen; the sheet then stays open. It also stays open
        // after a failed write and ends after a successful one.
        if (!self || path.isEmpty()) {
            return;
        }
        QString error;
        if (!AtomicFileReplacement::writeData(jpeg, path, &error)) {
            self->fail(error);
            return;
        }
        self->cancelButtonAction(nullptr);
    });
}

void KPLSaveToImageWindowController::copyAsImageAction(QObject *)
{
    if (m_jpeg.isEmpty()) {
        return;
    }
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard) {
        fail(loc("The picture could not be copied."));
        return;
    }
    auto *data = new QMimeData;
    // Offers the picture in two forms: the JPEG bytes for programs that take that type, and the
    // decoded image for those that paste plain images. The clipboard takes ownership of the data
    // object.
    data->setData(QStringLiteral("image/jpeg"), m_jpeg);
    data->setImageData(m_picture);
    clipboard->setMimeData(data);
    cancelButtonAction(nullptr);
}

// Writes the picture to a fresh folder and returns its path; an empty path means failure, with the
// reason in error if the caller passed one.
QString KPLSaveToImageWindowController::shareFilePath(QString *error)
{
    const AppOwners owners = appOwners();
    if (m_jpeg.isEmpty() || owners.isEmpty()) {
        if (error) {
            *error = loc("There is no picture to share yet.");
        }
        return {};
    }
    const QString caches = owners.storage->applicationCacheDirURL().toLocalFile();
    if (caches.isEmpty()) {
        if (error) {
            *error = loc("The Caches folder could not be made.");
        }
        return {};
    }
    const QString folder = QDir(caches).filePath(QStringLiteral("vorn_images"));
    const QFileInfo folderInfo(folder);
    // Tested before isDir, which follows links: for a link to a folder, the recursive removal
    // would empty the folder it points to. Removing it as a file takes away just the link.
    if (folderInfo.isSymLink()) {
        QFile::remove(folder);
    } else if (folderInfo.isDir()) {
        // Pictures shared earlier under other titles go with the folder, so it doesn't grow.
        QDir(folder).removeRecursively();
    }
    Folder::makeIfMissing(folder);

    const QString path = QDir(folder).filePath(
        KPLShareMenu::shareFileName(doc() ? doc()->documentTitleRemoveMark() : QString(), QStringLiteral("jpg")));
    if (!AtomicFileReplacement::writeData(m_jpeg, path, error)) {
        return {};
    }
    return path;
}

void KPLSaveToImageWindowController::cancelButtonAction(QObject *)
{
    emit buttonClicked(11);
    // Saving and copying end here too. The HTML request can't be called back, so the new number
    // makes its result stale.
    ++m_cycle;
    m_renderer->cancel();
    if (m_busy) {
        // The dropped result returns before it would clear this, so it is cleared here; otherwise
        // the size menu would stay disabled and the progress would run on.
        m_busy = false;
        updateControls();
    }
}
