#include "upload/KPLLocalImagesUploadWindowController.h"

#include "app/SharedServices.h"
#include "upload/core/ImagesUploadJob.h"
#include "upload/core/MarkdownLinkTargets.h"
#include "upload/KPLImagesUploadRecord.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/KPLLocalImagesRowDelegate.h"
#include "upload/KPLLocalMediaCheck.h"
#include "upload/KPLUploadSheetDialog.h"
#include "app/AppDelegatePointer.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/SharedWindows.h"
#include "app/KPLDialogButtonTag.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/Dispatch.h"
#include "platform/UrlOpener.h"
#include "render/KPLPageImageInliner.h"
#include "render/MarkdownWrap.h"

#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListView>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

struct KPLLocalImagesUploadWindowController::Batch {
    KPLImagesUploadServiceItemPtr account;
    ImagesUploadJob *job = nullptr; // a child of the controller
};

namespace {

QString accountTitle(const KPLImagesUploadServiceItem &item)
{
    return QStringLiteral("%1 (%2)").arg(item.name(), item.apiURL());
}

// The few entities HTML writes into an attribute, read back.
QString attributeText(QString text)
{
    if (text.contains(QLatin1Char('&'))) {
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
        text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
        text.replace(QStringLiteral("&#x27;"), QStringLiteral("'"));
        text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    return text;
}

} // namespace

KPLLocalImagesUploadWindowController::KPLLocalImagesUploadWindowController(QObject *parent)
    : QObject(parent), m_model(new KPLLocalImagesTableModel(this))
{
}

KPLLocalImagesUploadWindowController::~KPLLocalImagesUploadWindowController()
{
    delete m_window.data();
}

AppDelegate *KPLLocalImagesUploadWindowController::appDelegate() const
{
    return AppDelegatePointer::runningApplication();
}

MyPreferences *KPLLocalImagesUploadWindowController::prfs()
{
    if (!m_prfs) {
        m_prfs = MyPreferences::sharedInstance();
    }
    return m_prfs;
}

KPLImagesUploadServiceManager *KPLLocalImagesUploadWindowController::serviceManager() const
{
    if (m_serviceManager) {
        return m_serviceManager;
    }
    const AppOwners owners = AppOwners::of(appDelegate());
    return owners.isEmpty() ? nullptr : owners.services->imagesUploadServiceManager();
}

KPLDocument *KPLLocalImagesUploadWindowController::doc() const
{
    return m_doc.data();
}

bool KPLLocalImagesUploadWindowController::isWindowLoaded() const
{
    return m_window != nullptr;
}

void KPLLocalImagesUploadWindowController::setDoc(KPLDocument *doc)
{
    endBatchLeftRunning();
    m_doc = doc;
    if (isWindowLoaded()) {
        setupData();
    }
}

QWidget *KPLLocalImagesUploadWindowController::window()
{
    if (!m_window) {
        QPointer<KPLLocalImagesUploadWindowController> self(this);
        m_window = new KPLUploadSheetDialog([self] {
            if (self) {
                self->cancelButtonAction(nullptr);
            }
        });
        windowDidLoad();
    }
    return m_window;
}

void KPLLocalImagesUploadWindowController::windowDidLoad()
{
    QDialog *dialog = m_window;
    dialog->setObjectName(QStringLiteral("KPLLocalImagesUploadWindowController"));
    dialog->resize(720, 480);

    m_tranImgServices = new QLabel(dialog);
    m_tranImgServices->setObjectName(QStringLiteral("tranImgServices"));
    m_puUploadServices = new QComboBox(dialog);
    m_puUploadServices->setObjectName(QStringLiteral("puUploadServices"));
    m_puUploadServices->setIconSize(QSize(14, 14));
    m_puUploadServices->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_tranNewService = new QPushButton(dialog);
    m_tranNewService->setObjectName(QStringLiteral("tranNewService"));

    m_tableViewMediaList = new QListView(dialog);
    m_tableViewMediaList->setObjectName(QStringLiteral("tableViewMediaList"));
    m_tableViewMediaList->setModel(m_model);
    m_tableViewMediaList->setUniformItemSizes(true);
    m_tableViewMediaList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_rowDelegate = new KPLLocalImagesRowDelegate(m_tableViewMediaList);
    m_tableViewMediaList->setItemDelegate(m_rowDelegate);

    m_uploadProgressIndicator = new QProgressBar(dialog);
    m_uploadProgressIndicator->setObjectName(QStringLiteral("uploadProgressIndicator"));
    m_uploadProgressIndicator->setTextVisible(false);
    m_uploadProgressIndicator->setMaximumWidth(80);
    m_btnUploadImages = new QPushButton(dialog);
    m_btnUploadImages->setObjectName(QStringLiteral("btnUploadImages"));
    m_btnUploadImages->setDefault(true);
    m_tranCopyMD = new QPushButton(dialog);
    m_tranCopyMD->setObjectName(QStringLiteral("tranCopyMD"));
    m_tranCopyHTML = new QPushButton(dialog);
    m_tranCopyHTML->setObjectName(QStringLiteral("tranCopyHTML"));
    m_tranNewDoc = new QPushButton(dialog);
    m_tranNewDoc->setObjectName(QStringLiteral("tranNewDoc"));
    m_tranClose = new QPushButton(dialog);
    m_tranClose->setObjectName(QStringLiteral("tranClose"));

    auto *top = new QHBoxLayout;
    top->addWidget(m_tranImgServices);
    top->addWidget(m_puUploadServices, 1);
    top->addWidget(m_tranNewService);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_uploadProgressIndicator);
    bottom->addWidget(m_btnUploadImages);
    bottom->addStretch(1);
    bottom->addWidget(m_tranCopyMD);
    bottom->addWidget(m_tranCopyHTML);
    bottom->addWidget(m_tranNewDoc);
    bottom->addWidget(m_tranClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->addLayout(top);
    layout->addWidget(m_tableViewMediaList, 1);
    layout->addLayout(bottom);

    connect(m_puUploadServices, &QComboBox::activated, this, [this] { puUploadServicesItemChangedAction(m_puUploadServices); });
    connect(m_tranNewService, &QPushButton::clicked, this, [this] { addNewImageUploadServiceAction(m_tranNewService); });
    connect(m_btnUploadImages, &QPushButton::clicked, this, [this] { uploadsImagesAction(m_btnUploadImages); });
    connect(m_tranCopyMD, &QPushButton::clicked, this, [this] { copyMarkdownAction(m_tranCopyMD); });
    connect(m_tranCopyHTML, &QPushButton::clicked, this, [this] { copyHTMLAction(m_tranCopyHTML); });
    connect(m_tranNewDoc, &QPushButton::clicked, this, [this] { newMarkdownDocumentAction(m_tranNewDoc); });
    connect(m_tranClose, &QPushButton::clicked, this, [this] { cancelButtonAction(m_tranClose); });
    connect(m_rowDelegate, &KPLLocalImagesRowDelegate::buttonClicked, this, [this](int row, int tag) {
        if (tag == KPLLocalImagesRowDelegate::RemoveButtonTag) {
            removeUploadedImageAction(row);
        } else if (tag == KPLLocalImagesRowDelegate::OpenButtonTag) {
            openUploadedImageAction(row);
        } else if (tag == KPLLocalImagesRowDelegate::CopyButtonTag) {
            copyUploadedImageAction(row);
        }
    });

    translateUI();
    setupData();
}

void KPLLocalImagesUploadWindowController::translateUI()
{
    if (!m_window) {
        return;
    }
    m_window->setWindowTitle(KPLLocalizedString(QStringLiteral("Upload Local Images to...")));
    m_tranImgServices->setText(KPLLocalizedString(QStringLiteral("Publish/tranImgServices")));
    m_tranNewService->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranNewService")));
    m_btnUploadImages->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranUpload")));
    m_tranCopyMD->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranCopyMD")));
    m_tranCopyHTML->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranCopyHTML")));
    m_tranNewDoc->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranNewDoc")));
    m_tranClose->setText(KPLLocalizedTitle(QStringLiteral("Publish/tranClose")));
}

// ---- Setting up --------------------------------------------------------------------------------------

void KPLLocalImagesUploadWindowController::updateUploadButton()
{
    // Upload works with an account chosen and an image not uploaded to it yet.
    bool imagesLeft = false;
    for (const KPLLocalImageRow &row : m_model->rows()) {
        imagesLeft = imagesLeft || !isUploaded(row);
    }
    if (m_btnUploadImages) {
        m_btnUploadImages->setEnabled(!m_batch && selectedService() && imagesLeft);
    }
}

void KPLLocalImagesUploadWindowController::setUploading(bool uploading)
{
    updateUploadButton();
    if (m_btnUploadImages && uploading) {
        m_btnUploadImages->setEnabled(false);
    }
    if (m_puUploadServices) {
        m_puUploadServices->setEnabled(!uploading && !m_services.isEmpty());
    }
    if (m_uploadProgressIndicator) {
        m_uploadProgressIndicator->setRange(0, uploading ? 0 : 1);
        m_uploadProgressIndicator->setVisible(uploading);
    }
}

void KPLLocalImagesUploadWindowController::setupData()
{
    KPLDocument *document = doc();
    m_mediaBase = document ? document->mediaSaveURL(nullptr, nullptr).toLocalFile() : QString();
    clearAndReadUploadedImagesData();
    QString preselect = m_uploadedImagesData.value(QLatin1String(KPLImagesUploadRecord::kSelectedItemKey)).toString();
    if (preselect.isEmpty()) {
        preselect = prfs() ? prfs()->lastSelectedImageUploadedService() : QString();
    }
    rebuildServicesPopUp(preselect);
    if (!m_batch) {
        setUploading(false);
    }
    setupUploadedImagesData();

    QList<KPLLocalImageRow> rows;
    if (document && !m_mediaBase.isEmpty()) {
        const QString html = MarkdownWrap::markdownToHtml(document->documentPureMarkdownString());
        for (const QVariantMap &media : allMediasWithHtml(html, m_mediaBase)) {
            KPLLocalImageRow row;
            row.localURL = media.value(QStringLiteral("filenameEncoded")).toString();
            row.displayImagePath = media.value(QStringLiteral("path")).toString();
            row.remoteURL = m_documentAllPublishedMedia.value(row.localURL);
            rows.append(row);
        }
    }
    m_model->setRows(rows);
    updateUploadButton();
}

void KPLLocalImagesUploadWindowController::rebuildServicesPopUp(const QString &preselectHash)
{
    KPLImagesUploadServiceManager *manager = serviceManager();
    m_services = manager ? manager->serviceItems() : QList<KPLImagesUploadServiceItemPtr>();
    if (!m_puUploadServices) {
        // No window yet: the selection is the preselected account, else the first.
        m_selectedIndexWithoutWindow = 0;
        for (int i = 0; i < m_services.size(); ++i) {
            if (KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*m_services[i]) == preselectHash) {
                m_selectedIndexWithoutWindow = i;
                break;
            }
        }
        return;
    }
    const QSignalBlocker blocker(m_puUploadServices);
    m_puUploadServices->clear();
    int selected = -1;
    for (int i = 0; i < m_services.size(); ++i) {
        const KPLImagesUploadServiceItem &item = *m_services[i];
        const QImage icon = item.displayImage();
        m_puUploadServices->addItem(icon.isNull() ? QIcon() : QIcon(QPixmap::fromImage(icon.scaled(14, 14, Qt::KeepAspectRatio,
                                                                                                    Qt::SmoothTransformation))),
                                    accountTitle(item));
        if (selected < 0 && KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(item) == preselectHash) {
            selected = i;
        }
    }
    if (selected >= 0) {
        m_puUploadServices->setCurrentIndex(selected);
    }
}

KPLImagesUploadServiceItemPtr KPLLocalImagesUploadWindowController::selectedService() const
{
    const int index = m_puUploadServices ? m_puUploadServices->currentIndex() : m_selectedIndexWithoutWindow;
    return index >= 0 && index < m_services.size() ? m_services[index] : nullptr;
}

void KPLLocalImagesUploadWindowController::updateMediaUI()
{
    QStringList remote;
    for (const KPLLocalImageRow &row : m_model->rows()) {
        remote.append(m_documentAllPublishedMedia.value(row.localURL));
    }
    m_model->setRemoteURLs(remote);
    updateUploadButton();
}

QList<QVariantMap> KPLLocalImagesUploadWindowController::allMediasWithHtml(const QString &html, const QString &mediaBase)
{
    QList<QVariantMap> medias;
    if (mediaBase.isEmpty()) {
        return medias;
    }
    const QStringList roots{mediaBase};
    static const QRegularExpression images(QStringLiteral("(<img\\s[\\s\\S]*?src\\s*?=\\s*?['\"](.*?)['\"][\\s\\S]*?>)+?"),
                                           QRegularExpression::CaseInsensitiveOption);
    for (auto it = images.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString source = match.captured(2);
        if (source.isEmpty() || source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://"))) {
            continue;
        }
        QString decoded;
        if (!KPLPageImageInliner::percentDecode(attributeText(source), &decoded) || decoded.isEmpty()) {
            continue;
        }
        const QString path = KPLLocalMediaCheck::allowedFile(QDir::cleanPath(mediaBase + QLatin1Char('/') + decoded), roots, true);
        if (path.isEmpty()) {
            continue;
        }
        medias.append({{QStringLiteral("html"), match.captured(1)},
                       {QStringLiteral("path"), path},
                       {QStringLiteral("filename"), decoded},
                       {QStringLiteral("filenameEncoded"), source}});
    }
    return medias;
}

// ---- The upload record ---------------------------------------------------------------------------------

QString KPLLocalImagesUploadWindowController::uploadedImagesDataMetaDataPath()
{
    return KPLImagesUploadRecord::recordPath(doc(), appDelegate());
}

void KPLLocalImagesUploadWindowController::clearAndReadUploadedImagesData()
{
    m_uploadedImagesData = KPLImagesUploadRecord::read(uploadedImagesDataMetaDataPath());
}

bool KPLLocalImagesUploadWindowController::saveUploadedImagesData(QString *error)
{
    if (m_uploadedImagesData.isEmpty()) {
        return true;
    }
    return KPLImagesUploadRecord::write(uploadedImagesDataMetaDataPath(), m_uploadedImagesData, error);
}

QString KPLLocalImagesUploadWindowController::currentSelectedImagesUploadServiceHash() const
{
    const KPLImagesUploadServiceItemPtr item = selectedService();
    return item ? KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(*item) : QString();
}

void KPLLocalImagesUploadWindowController::setupUploadedImagesData()
{
    m_documentAllPublishedMedia.clear();
    const QString hash = currentSelectedImagesUploadServiceHash();
    if (hash.isEmpty()) {
        return;
    }
    for (const QVariant &entry : m_uploadedImagesData.value(hash).toList()) {
        const QVariantMap pair = entry.toMap();
        const QString local = pair.value(QLatin1String(KPLImagesUploadRecord::kLocalURLKey)).toString();
        const QString remote = pair.value(QLatin1String(KPLImagesUploadRecord::kRemoteURLKey)).toString();
        if (!local.isEmpty() && !remote.isEmpty()) {
            m_documentAllPublishedMedia.insert(local, remote);
        }
    }
}

bool KPLLocalImagesUploadWindowController::updateUploadedImagesDataFromUI(const KPLImagesUploadServiceItem &account,
                                                                         QString *error)
{
    const QString hash = KPLImagesUploadServiceManager::imagesUploadServiceHashWithServiceItem(account);
    QVariantList section;
    for (const KPLLocalImageRow &row : m_model->rows()) {
        if (!row.remoteURL.isEmpty()) {
            section.append(QVariantMap{{QLatin1String(KPLImagesUploadRecord::kLocalURLKey), row.localURL},
                                       {QLatin1String(KPLImagesUploadRecord::kRemoteURLKey), row.remoteURL}});
        }
    }
    m_uploadedImagesData.insert(QLatin1String(KPLImagesUploadRecord::kSelectedItemKey), hash);
    m_uploadedImagesData.insert(hash, section);
    return saveUploadedImagesData(error);
}

void KPLLocalImagesUploadWindowController::selectServiceAtIndex(int index)
{
    if (m_batch || index < 0 || index >= m_services.size()) {
        return;
    }
    if (m_puUploadServices) {
        m_puUploadServices->setCurrentIndex(index);
    } else {
        m_selectedIndexWithoutWindow = index;
    }
    puUploadServicesItemChangedAction(m_puUploadServices);
}

// ---- Changing the account --------------------------------------------------------------------------

void KPLLocalImagesUploadWindowController::puUploadServicesItemChangedAction(QObject *)
{
    if (m_batch) {
        return; // a batch keeps its account
    }
    setupUploadedImagesData();
    updateMediaUI();
    const QString hash = currentSelectedImagesUploadServiceHash();
    if (!hash.isEmpty() && prfs()) {
        prfs()->setLastSelectedImageUploadedService(hash);
    }
}

// ---- Uploading -----------------------------------------------------------------------------------

void KPLLocalImagesUploadWindowController::alertError(const QString &title, const QString &text)
{
    if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
        owners.services->alertPresenter()->alertWithMessage(title, text);
    }
}

void KPLLocalImagesUploadWindowController::uploadsImagesAction(QObject *)
{
    if (m_batch) {
        return;
    }
    const KPLImagesUploadServiceItemPtr account = selectedService();
    if (!account) {
        return;
    }
    auto *job = new ImagesUploadJob(account, this);
    for (const KPLLocalImageRow &row : m_model->rows()) {
        if (!isUploaded(row)) {
            job->addFile({row.localURL, row.displayImagePath, QString()});
        }
    }
    if (job->files().isEmpty()) {
        delete job;
        return;
    }
    if (m_tokens) {
        job->setTokenCache(m_tokens);
    }
    job->setOneTokenForTheBatch(true);
    const QStringList roots{m_mediaBase};
    job->setReader([roots](const ImagesUploadJob::File &file) {
        // The file is checked again: it may have changed since the list was made.
        const QString path = KPLLocalMediaCheck::allowedFile(file.path, roots, true);
        QFile in(path);
        if (path.isEmpty() || !in.open(QIODevice::ReadOnly)) {
            return ImagesUploadJob::Read{
                QByteArray(), QString(),
                KPLLocalizedString(QStringLiteral("The image %@ can't be read.")).replace(QStringLiteral("%@"), file.path)};
        }
        return ImagesUploadJob::Read{in.readAll(), QFileInfo(path).fileName(), QString()};
    });
    connect(job, &ImagesUploadJob::fileFinished, this,
            [this](int, const QString &localURL, const QString &url, const QString &error) {
                uploadDidComplete(localURL, url, error);
            });
    connect(job, &ImagesUploadJob::finished, this, &KPLLocalImagesUploadWindowController::batchDidEnd);
    m_batch = std::make_unique<Batch>();
    m_batch->account = account;
    m_batch->job = job;
    setUploading(true);
    job->start();
}

void KPLLocalImagesUploadWindowController::uploadDidComplete(const QString &localURL, const QString &url,
                                                            const QString &error)
{
    if (!m_batch || !error.isEmpty() || url.isEmpty()) {
        return;
    }
    m_documentAllPublishedMedia.insert(localURL, url);
    if (m_batch->account->serviceType() != KPLImagesUploadServiceTypeGooglePhotos) {
        updateMediaUI();
    }
}

void KPLLocalImagesUploadWindowController::batchDidEnd()
{
    if (!m_batch) {
        return;
    }
    const std::unique_ptr<Batch> batch = std::move(m_batch);
    batch->job->deleteLater(); // it may be the sender
    if (!batch->job->tokenError().isEmpty()) {
        setUploading(false);
        alertError(KPLLocalizedString(QStringLiteral("Error!")), batch->job->tokenError());
        emit uploadBatchDidFinish();
        return;
    }
    updateMediaUI();
    QString recordError;
    QString errors = batch->job->errorText();
    if (!updateUploadedImagesDataFromUI(*batch->account, &recordError)) {
        errors += recordError + QLatin1Char(' ');
    }
    setUploading(false);
    if (!errors.isEmpty()) {
        alertError(KPLLocalizedString(QStringLiteral("Error:")), errors);
    }
    emit uploadBatchDidFinish();
}

void KPLLocalImagesUploadWindowController::endBatchLeftRunning()
{
    if (!m_batch) {
        return;
    }
    // The sheet was closed while its batch ran and is shown again: the batch belongs to the
    // document it started on, so what went up is recorded for that one and the rest is stopped
    // before the next showing reads its own document and record.
    const std::unique_ptr<Batch> batch = std::move(m_batch);
    batch->job->cancel();
    batch->job->deleteLater();
    updateMediaUI();
    QString ignored;
    updateUploadedImagesDataFromUI(*batch->account, &ignored);
    setUploading(false);
}

// ---- The document with remote images -------------------------------------------------------------

QString KPLLocalImagesUploadWindowController::markdownWithRemoteImages()
{
    KPLDocument *document = doc();
    if (!document) {
        return QString();
    }
    return MarkdownLinkTargets::rewriteMarkdown(document->documentPureMarkdownString(), m_documentAllPublishedMedia);
}

QString KPLLocalImagesUploadWindowController::htmlWithRemoteImages()
{
    if (!doc()) {
        return QString();
    }
    const QString html = MarkdownWrap::markdownToHtml(markdownWithRemoteImages());
    return MarkdownLinkTargets::rewriteHTML(html, m_documentAllPublishedMedia);
}

void KPLLocalImagesUploadWindowController::copyMarkdownAction(QObject *)
{
    if (!doc()) {
        return;
    }
    QGuiApplication::clipboard()->setText(markdownWithRemoteImages());
}

void KPLLocalImagesUploadWindowController::copyHTMLAction(QObject *)
{
    if (!doc()) {
        return;
    }
    QGuiApplication::clipboard()->setText(htmlWithRemoteImages());
}

void KPLLocalImagesUploadWindowController::newMarkdownDocumentAction(QObject *)
{
    const AppOwners owners = AppOwners::of(appDelegate());
    if (!doc() || owners.isEmpty()) {
        return;
    }
    const QString markdown = markdownWithRemoteImages();
    KPLDocumentControllerInterface *controller = owners.services->documentController();
    KPLDocument *created = controller ? controller->openUntitledDocument(true) : nullptr;
    if (!created) {
        alertError(KPLLocalizedString(QStringLiteral("Error:")),
                   KPLLocalizedString(QStringLiteral("A new document could not be made.")));
        return;
    }
    QTextDocument *text = created->textStorage();
    QTextCursor cursor(text);
    cursor.select(QTextCursor::Document);
    QTextCharFormat format;
    if (prfs()) {
        if (const std::optional<QFont> font = prfs()->editorFont()) {
            format.setFont(*font);
        }
    }
    cursor.insertText(markdown, format);
    const QList<KPLBaseWindowControllerInterface *> controllers = created->documentWindowControllers();
    if (!controllers.isEmpty() && controllers.first()) {
        created->setIsReRenderMarkdownPreviewHtml(true);
        controllers.first()->renderEditorPreviewWebViewIfNeeded();
        controllers.first()->parseAllTextHihlightNow();
    }
}

// ---- Row buttons ---------------------------------------------------------------------------------

QString KPLLocalImagesUploadWindowController::remoteURLOfRow(int row) const
{
    return row >= 0 && row < m_model->rows().size() ? m_model->rows()[row].remoteURL : QString();
}

void KPLLocalImagesUploadWindowController::removeUploadedImageAction(int row)
{
    if (row < 0 || row >= m_model->rows().size()) {
        return;
    }
    m_documentAllPublishedMedia.remove(m_model->rows()[row].localURL);
    updateMediaUI();
    const KPLImagesUploadServiceItemPtr account = selectedService();
    QString error;
    if (account && !updateUploadedImagesDataFromUI(*account, &error)) {
        alertError(KPLLocalizedString(QStringLiteral("Error:")), error);
    }
}

void KPLLocalImagesUploadWindowController::openUploadedImageAction(int row)
{
    const QString remote = remoteURLOfRow(row);
    if (remote.isEmpty()) {
        return;
    }
    // Web addresses open in the browser; any other kind only after the user agreed.
    UrlOpener::perform(UrlOpener::decide(QUrl(MarkdownLinkTargets::encodedStringWithURLString(remote)), QString()), m_window);
}

void KPLLocalImagesUploadWindowController::copyUploadedImageAction(int row)
{
    const QString remote = remoteURLOfRow(row);
    if (remote.isEmpty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(MarkdownLinkTargets::encodedStringWithURLString(remote));
}

// ---- New service and close -----------------------------------------------------------------------

void KPLLocalImagesUploadWindowController::addNewImageUploadServiceAction(QObject *sender)
{
    cancelButtonAction(sender);
    Dispatch::mainAfter(200, [delegate = AppDelegatePointer(appDelegate())] {
        // The Publishing pane (index 2), where image services are added.
        if (const AppOwners owners = delegate.owners(); !owners.isEmpty()) {
            owners.windows->openPreferencesPane(2);
        }
    });

}

void KPLLocalImagesUploadWindowController::cancelButtonAction(QObject *)
{
    emit buttonClicked(int(KPLDialogButtonTagCancel));
}
