#include "export/KPLSaveToEpubWindowController.h"

#include "app/FilePanelInterface.h"
#include "app/SharedServices.h"
#include "export/EpubMathTypesetter.h"
#include "export/KPLEpubCoverImageView.h"

#include "app/AppOwners.h"
#include "app/AtomicFileReplacement.h"
#include "app/KPLAlertPresenter.h"
#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"
#include "app/KPLDocument.h"
#include "app/KPLShareMenu.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "library/KPLLibraryListDataItem.h"
#include "librarydb/KPLCatTreeItem.h"
#include "platform/Dispatch.h"
#include "platform/Folder.h"
#include "platform/ResourceFolder.h"
#include "render/PreviewAssetSnippets.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace {

using LocalizedText::loc;

} // namespace

KPLSaveToEpubWindowController::KPLSaveToEpubWindowController(QObject *parent)
    : KPLBasePublishingWindowController(parent)
{
    m_setupCoverTimer = new QTimer(this);
    m_setupCoverTimer->setSingleShot(true);
    m_setupCoverTimer->setInterval(kSetupCoverDelayMs);
    connect(m_setupCoverTimer, &QTimer::timeout, this, &KPLSaveToEpubWindowController::makeCoverImage);
    m_makeCoverImageTimer = new QTimer(this);
    m_makeCoverImageTimer->setSingleShot(true);
    m_makeCoverImageTimer->setInterval(kTypingCoverDelayMs);
    connect(m_makeCoverImageTimer, &QTimer::timeout, this, &KPLSaveToEpubWindowController::makeCoverImageTimerFire);
}

KPLSaveToEpubWindowController::~KPLSaveToEpubWindowController()
{
    m_setupCoverTimer->stop();
    m_makeCoverImageTimer->stop();
}

// ---- Sources -------------------------------------------------------------------------------------

void KPLSaveToEpubWindowController::setDoc(KPLDocument *doc)
{
    KPLBasePublishingWindowController::setDoc(doc);
    m_exportType = KPLEpubBookBuilder::ExportDocument;
    sourceChanged();
}

void KPLSaveToEpubWindowController::setupExportToLibraryListItems(
    const QList<std::shared_ptr<KPLLibraryListDataItem>> &items, const QUrl &libraryURL)
{
    m_exportType = KPLEpubBookBuilder::ExportListItems;
    m_libraryListItems = items;
    m_libraryURL = libraryURL;
    sourceChanged();
}

void KPLSaveToEpubWindowController::setupExportToLibraryCat(const std::shared_ptr<KPLCatTreeItem> &cat,
                                                            const QUrl &libraryURL)
{
    m_exportType = KPLEpubBookBuilder::ExportCategory;
    m_libCat = cat;
    m_libraryURL = libraryURL;
    sourceChanged();
}

void KPLSaveToEpubWindowController::sourceChanged()
{
    // A book built (or being built) for the former source is not offered for this one.
    ++m_generation;
    m_building = false;
    m_haveBook = false;
    m_lastResult = KPLEpubBookBuilder::Result();
    if (m_generatorProgress) {
        m_generatorProgress->setVisible(false);
    }
    if (isWindowLoaded()) {
        setupEpubData();
    }
    updateControls();
}

// ---- The window ----------------------------------------------------------------------------------

void KPLSaveToEpubWindowController::windowDidLoad()
{
    KPLBasePublishingWindowController::windowDidLoad();
    QDialog *w = window();

    m_tranEpubCover = new QLabel(w);
    m_coverImageView = new KPLEpubCoverImageView(w);
    m_coverImageView->setFixedSize(KPLEpubCoverImageView::kCoverWidth / 4, KPLEpubCoverImageView::kCoverHeight / 4);
    auto *coverColumn = new QVBoxLayout;
    coverColumn->addWidget(m_tranEpubCover);
    coverColumn->addWidget(m_coverImageView);
    coverColumn->addStretch(1);

    m_tranEpubBookName = new QLabel(w);
    m_tbBookName = new QLineEdit(w);
    m_tranEpubAuthor = new QLabel(w);
    m_tbAuthor = new QLineEdit(w);
    auto *fields = new QFormLayout;
    fields->addRow(m_tranEpubBookName, m_tbBookName);
    fields->addRow(m_tranEpubAuthor, m_tbAuthor);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->addLayout(fields);
    fieldColumn->addStretch(1);
    m_tbBookName->setMinimumWidth(280);

    auto *top = new QHBoxLayout;
    top->addLayout(coverColumn);
    top->addLayout(fieldColumn, 1);

    m_btnSentToAction = new QPushButton(w);
    m_shareMenu = new KPLShareMenu(m_btnSentToAction);
    m_btnSentToAction->setMenu(m_shareMenu);
    m_generatorProgress = new QProgressBar(w);
    m_generatorProgress->setRange(0, 0); // turning, no amount
    m_generatorProgress->setMaximumWidth(120);
    m_generatorProgress->setVisible(false);
    m_tranCancel = new QPushButton(w);
    m_btnSaveAs = new QPushButton(w);
    m_btnSaveAs->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnSentToAction);
    buttons->addStretch(1);
    buttons->addWidget(m_generatorProgress);
    buttons->addWidget(m_tranCancel);
    buttons->addWidget(m_btnSaveAs);

    auto *layout = new QVBoxLayout(w);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    translateUI();
    const QPointer<KPLSaveToEpubWindowController> self(this);
    connect(m_btnSaveAs, &QPushButton::clicked, this, [this] { generatorEpubBookAction(m_btnSaveAs); });
    connect(m_tranCancel, &QPushButton::clicked, this, [this] { cancelButtonAction(m_tranCancel); });
    m_shareMenu->setFileProvider([self](QString *error) { return self ? self->shareFilePath(error) : QString(); });
    connect(m_shareMenu, &KPLShareMenu::failed, this, [this](const QString &message) { fail(message); });
    // Edits by the user only: filling the fields in set-up draws through its own timer.
    connect(m_tbAuthor, &QLineEdit::textEdited, this, [this] { bookAuthorOrNameDidChangedNotification(); });
    connect(m_tbBookName, &QLineEdit::textEdited, this, [this] { bookAuthorOrNameDidChangedNotification(); });

    if (doc() || m_libCat || !m_libraryListItems.isEmpty()) {
        setupEpubData();
    }
    updateControls();
}

void KPLSaveToEpubWindowController::translateUI()
{
    m_tranCancel->setText(KPLMnemonicSafe(loc("Publish/tranCancel")));
    m_tranEpubCover->setText(loc("Publish/tranEpubCover"));
    m_tranEpubAuthor->setText(loc("Publish/tranEpubAuthor"));
    m_tranEpubBookName->setText(loc("Publish/tranEpubBookName"));
    m_btnSaveAs->setText(KPLMnemonicSafe(loc("Publish/tranGenEpub")));
    m_btnSentToAction->setText(KPLMnemonicSafe(loc("Share")));
}

void KPLSaveToEpubWindowController::updateControls()
{
    if (!m_btnSaveAs) {
        return;
    }
    m_btnSaveAs->setEnabled(!m_building);
    m_btnSentToAction->setEnabled(!m_building && isShareable());
}

void KPLSaveToEpubWindowController::setupEpubData()
{
    if (!m_coverImageView) {
        return;
    }
    m_coverImageView->setIsCanChangeImage(true);
    m_coverImageView->setImage(QImage());
    const QString author = prfs()->epubAuthor();
    if (!author.isEmpty()) {
        m_tbAuthor->setText(author);
    }
    switch (m_exportType) {
    case KPLEpubBookBuilder::ExportDocument:
        m_tbBookName->setText(doc() ? doc()->documentTitleRemoveMark() : QString());
        break;
    case KPLEpubBookBuilder::ExportListItems:
        if (!m_libraryListItems.isEmpty() && m_libraryListItems.first()) {
            m_tbBookName->setText(m_libraryListItems.first()->title());
        }
        break;
    case KPLEpubBookBuilder::ExportCategory:
        m_tbBookName->setText(m_libCat ? m_libCat->name() : QString());
        break;
    default:
        break;
    }
    m_previewAssetURL = ResourceFolder::filePath(QStringLiteral("PreviewAsset"));
    // The book's formulas are typeset with the preview's MathJax before they go into the book (its
    // pages run no scripts).
    m_scriptMathJaxString = PreviewAssetSnippets::mathJaxSupportScriptString(false);
    m_makeCoverImageTimer->stop();
    m_setupCoverTimer->start();
}

bool KPLSaveToEpubWindowController::isCoverDrawingPending() const
{
    return m_setupCoverTimer->isActive() || m_makeCoverImageTimer->isActive();
}

void KPLSaveToEpubWindowController::makeCoverImage()
{
    if (!m_coverImageView || !m_coverImageView->isCanChangeImage()) {
        return;
    }
    m_coverImageView->setImage(KPLEpubCoverImageView::coverImageWithName(m_tbBookName->text(), m_tbAuthor->text()));
    ++m_coverDrawings;
    emit coverDrawn();
}

void KPLSaveToEpubWindowController::makeCoverImageTimerFire()
{
    m_makeCoverImageTimer->stop();
    makeCoverImage();
}

void KPLSaveToEpubWindowController::bookAuthorOrNameDidChangedNotification()
{
    prfs()->setEpubAuthor(m_tbAuthor->text());
    m_makeCoverImageTimer->start(); // restarts a running one
}

// ---- The book ------------------------------------------------------------------------------------

QString KPLSaveToEpubWindowController::theEpubSaveURL()
{
    const AppOwners owners = appOwners();
    const QString caches = owners.isEmpty() ? QString() : owners.storage->applicationCacheDirURL().toLocalFile();
    return caches.isEmpty() ? QString() : QDir(caches).filePath(QStringLiteral("book.epub"));
}

KPLEpubBookBuilder::Options KPLSaveToEpubWindowController::builderOptions()
{
    KPLEpubBookBuilder::Options options;
    options.exportType = m_exportType;
    QUrl library = m_libraryURL;
    switch (m_exportType) {
    case KPLEpubBookBuilder::ExportDocument:
        if (KPLDocument *document = doc()) {
            // A library document is read from its own library.
            if (document->isLibraryDocument()) {
                library = document->libraryURL();
                options.documentUUID = document->libraryDocumentUUID();
            }
        }
        break;
    case KPLEpubBookBuilder::ExportListItems:
        // Copies: the list keeps changing its rows while the book is built.
        for (const auto &row : std::as_const(m_libraryListItems)) {
            if (row && row->art()) {
                options.listItems.append(KPLLibraryListDataItem::fromRow(row->copy()));
            }
        }
        break;
    case KPLEpubBookBuilder::ExportCategory:
        options.categoryUUID = m_libCat ? m_libCat->uuid() : 0;
        break;
    default:
        break;
    }
    if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
        options.dbManager = owners.libraries->libraryModeDBManagerByURL(library);
        options.libraryDocsPath = owners.libraries->libraryModeDocsURLByLibURL(library).toLocalFile();
        options.workFolder = owners.storage->applicationCacheEpubExportDirURL().toLocalFile();
    }
    options.bookPath = theEpubSaveURL();
    options.styleSheetPath = ResourceFolder::filePath(QStringLiteral("epub.css"));
    EpubMathTypesetter::Settings math;
    math.previewAssetPath =
        m_previewAssetURL.isEmpty() ? ResourceFolder::filePath(QStringLiteral("PreviewAsset")) : m_previewAssetURL;
    math.mathJaxScript = m_scriptMathJaxString.isEmpty() ? PreviewAssetSnippets::mathJaxSupportScriptString(false)
                                                         : m_scriptMathJaxString;
    options.mathTypesetter = [math](const QList<EpubXhtml::Formula> &formulas) {
        return EpubMathTypesetter::typeset(formulas, math);
    };
    options.language = KPLEpubBookBuilder::bookLanguage();
    options.isNewlineBR = prfs()->isTranslateNewlineToBRtags();
    options.isEnableMath = prfs()->isEnableMath();
    return options;
}

void KPLSaveToEpubWindowController::generatorEpubBookAction(QObject *sender)
{
    if (m_building || !m_tbBookName) {
        return;
    }
    KPLEpubBookBuilder::Options options = builderOptions();
    if (options.bookPath.isEmpty() || options.workFolder.isEmpty()) {
        fail(loc("The Caches folder could not be made."));
        emit bookFinished(false);
        return;
    }
    m_building = true;
    m_haveBook = false;
    const quint64 generation = ++m_generation;
    m_generatorProgress->setVisible(true);
    updateControls();
    const QString name = m_tbBookName->text();
    const QString author = m_tbAuthor->text();
    const QImage cover = m_coverImageView->image();
    const QPointer<KPLSaveToEpubWindowController> self(this);
    const QPointer<QObject> from(sender);
    Dispatch::globalAsync([self, generation, options = std::move(options), name, author, cover, from]() mutable {
        KPLEpubBookBuilder builder(std::move(options));
        const KPLEpubBookBuilder::Result result = builder.buildEpubBookWithName(name, author, cover);
        Dispatch::mainAsync([self, generation, result, from] {
            if (self) {
                self->bookBuilt(generation, result, from.data());
            }
        });
    });
}

void KPLSaveToEpubWindowController::bookBuilt(quint64 generation, const KPLEpubBookBuilder::Result &result,
                                              QObject *sender)
{
    if (generation != m_generation) {
        return; // the source changed or the sheet was cancelled meanwhile
    }
    m_building = false;
    m_generatorProgress->setVisible(false);
    m_lastResult = result;
    if (!result.ok) {
        updateControls();
        fail(result.error);
        emit bookFinished(false);
        return;
    }
    m_haveBook = true;
    m_bookIdentity = identityOf(theEpubSaveURL());
    updateControls();
    emit bookFinished(true);
    const AppOwners owners = appOwners();
    if (result.problems.isEmpty() || owners.isEmpty()) {
        saveAsEpubAction(sender);
        return;
    }
    // The book lacks something: say what, and save it only when the user still wants it.
    const QPointer<KPLSaveToEpubWindowController> self(this);
    const QPointer<QObject> from(sender);
    owners.services->alertPresenter()->showAlertWithTitle(
        loc("The book lacks some of its parts:"), result.problems.join(QLatin1Char('\n')), window(),
        [self, from](bool save) {
            if (self && save) {
                self->saveAsEpubAction(from.data());
            }
        });
}

KPLSaveToEpubWindowController::BookIdentity KPLSaveToEpubWindowController::identityOf(const QString &path)
{
    BookIdentity identity;
    struct stat st {};
    if (!path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0) {
        identity.inode = qint64(st.st_ino);
        identity.size = qint64(st.st_size);
        identity.modified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    }
    return identity;
}

bool KPLSaveToEpubWindowController::isShareable() const
{
    if (!m_haveBook || m_building) {
        return false;
    }
    const QString book = const_cast<KPLSaveToEpubWindowController *>(this)->theEpubSaveURL();
    const BookIdentity now = identityOf(book);
    return now.inode >= 0 && now == m_bookIdentity;
}

void KPLSaveToEpubWindowController::saveAsEpubAction(QObject *)
{
    const AppOwners owners = appOwners();
    if (owners.isEmpty() || !m_tbBookName) {
        return;
    }
    if (!isShareable()) {
        fail(loc("There is no book to save yet: generate it first."));
        return;
    }
    FilePanelInterface::SaveOptions options =
        FilePanelInterface::saveOptionsForTitle(m_tbBookName->text(), QStringLiteral("epub"));
    options.purpose = FilePanelInterface::Purpose::Export;
    const QPointer<KPLSaveToEpubWindowController> self(this);
    owners.services->filePanel()->runSavePanel(window(), options, [self](const QString &path) {
        if (!self || path.isEmpty()) {
            return; // cancelled: the sheet stays with the book in place
        }
        if (!self->isShareable()) {
            self->fail(loc("The book changed meanwhile: generate it again."));
            return;
        }
        QString error;
        // Replaces a file the panel agreed to replace, at once.
        if (!AtomicFileReplacement::copyFile(self->theEpubSaveURL(), path, &error)) {
            if (const AppOwners owners = self->appOwners(); !owners.isEmpty()) {
                owners.services->alertPresenter()->alertWithMessage(loc("Error:"), error);
            }
            return;
        }
        self->cancelButtonAction(nullptr);
    });
}

QString KPLSaveToEpubWindowController::shareFilePath(QString *error)
{
    const AppOwners owners = appOwners();
    if (!isShareable() || owners.isEmpty()) {
        if (error) {
            *error = loc("There is no book to share yet: generate it first.");
        }
        return {};
    }
    const QString caches = owners.storage->applicationCacheDirURL().toLocalFile();
    const QString folder = QDir(caches).filePath(QStringLiteral("vorn_epubs"));
    const QFileInfo folderInfo(folder);
    if (folderInfo.isSymLink()) {
        QFile::remove(folder);
    } else if (folderInfo.isDir()) {
        QDir(folder).removeRecursively();
    }
    Folder::makeIfMissing(folder);
    const QString path =
        QDir(folder).filePath(KPLShareMenu::shareFileName(m_tbBookName->text(), QStringLiteral("epub")));
    if (!AtomicFileReplacement::copyFile(theEpubSaveURL(), path, error)) {
        return {};
    }
    return path;
}

void KPLSaveToEpubWindowController::fail(const QString &reason)
{
    if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
        owners.services->alertPresenter()->showErrorAlertWithMessage(reason, window());
    }

}

void KPLSaveToEpubWindowController::cancelButtonAction(QObject *)
{
    emit buttonClicked(11);
    if (m_building) {
        // The book still being built is no longer waited for.
        ++m_generation;
        m_building = false;
        if (m_generatorProgress) {
            m_generatorProgress->setVisible(false);
        }
        updateControls();
    }
}
