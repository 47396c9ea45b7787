#include "app/KPLDocumentController.h"

#include "core/URLExt.h"
#include "app/AppDelegatePointer.h"
#include "app/LibraryRegistry.h"
#include "app/StorageLocations.h"
#include "app/KPLDocument.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/StateArchiveFile.h"
#include "librarydb/LibraryFileNumber.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QWidget>

namespace {

// A file whose number is at least this is routed as a library file.
constexpr qint64 kLibraryFileNumber = 100000;
// Library files above this number, in a folder named "docs", stay out of the recent list.
constexpr qint64 kRecentLibraryFileNumber = 9999999;

qint64 fileNumber(const QUrl &url)
{
    return LibraryFileNumber::fromFileName(QFileInfo(url.path()).fileName());
}

using URLExt::folderKey;

} // namespace

KPLDocumentController::KPLDocumentController(QObject *parent) : QObject(parent) {}

KPLDocumentController::~KPLDocumentController()
{
    for (const QPointer<KPLDocument> &doc : std::as_const(m_documents)) {
        delete doc.data();
    }
}

AppDelegate *KPLDocumentController::appDelegate() const
{
    return AppDelegatePointer::runningApplication();
}

QList<KPLDocument *> KPLDocumentController::documents() const
{
    QList<KPLDocument *> list;
    for (const QPointer<KPLDocument> &doc : m_documents) {
        if (doc) {
            list << doc.data();
        }
    }
    return list;
}

KPLDocument *KPLDocumentController::documentForURL(const QUrl &url) const
{
    if (url.isEmpty()) {
        return nullptr;
    }
    for (const QPointer<KPLDocument> &doc : m_documents) {
        if (doc && doc->fileURL() == url) {
            return doc.data();
        }
    }
    return nullptr;
}

void KPLDocumentController::adopt(KPLDocument *document)
{
    document->setParent(this);
    m_documents << document;
    emit documentAdded(document);
}

void KPLDocumentController::showDocumentWindow(KPLDocument *document)
{
    if (document->windowControllers().isEmpty()) {
        document->makeWindowControllers();
        const QList<KPLBaseWindowControllerInterface *> made = document->documentWindowControllers();
        if (!made.isEmpty()) {
            made.first()->setDocument(document);
        }
    }
    const QList<KPLBaseWindowControllerInterface *> controllers = document->documentWindowControllers();
    if (!controllers.isEmpty()) {
        controllers.first()->showWindow(nullptr);
    }
}

void KPLDocumentController::openDocumentInOwnWindow(const QUrl &url, bool display, OpenCompletion completion)
{
    if (KPLDocument *open = documentForURL(url)) {
        if (display) {
            showDocumentWindow(open);
        }
        if (completion) {
            completion(open, true);
        }
        return;
    }
    auto *doc = new KPLDocument;
    QString error;
    if (!url.isLocalFile() || !doc->readFromURL(url, KPLDocument::markdownTypeName(), &error)) {
        delete doc;
        qWarning("The document %s can't be opened: %s", qPrintable(url.toString()),
                 qPrintable(error.isEmpty() ? QStringLiteral("not a local file") : error));
        if (completion) {
            completion(nullptr, false);
        }
        return;
    }
    doc->setFileType(KPLDocument::markdownTypeName());
    adopt(doc);
    noteNewRecentDocumentURL(url);
    if (display) {
        showDocumentWindow(doc);
    }
    if (completion) {
        completion(doc, false);
    }
}

void KPLDocumentController::openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion)
{
    if (!display) {
        openDocumentInOwnWindow(url, false, std::move(completion));
        return;
    }
    KPLDocument *open = documentForURL(url);
    LibraryRegistry *libraries = AppOwners::of(appDelegate()).libraries;
    const QUrl library = libraries ? libraries->libraryURLByFileURL(url) : QUrl();

    // The front-most window that can take the document: an external-folders window, or a
    // window of the file's own library.
    KPLBaseWindowControllerInterface *externalWindow = nullptr;
    KPLBaseWindowControllerInterface *libraryWindow = nullptr;
    for (KPLBaseWindowControllerInterface *controller : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        if (controller->isExternalWindow()) {
            externalWindow = controller;
            break;
        }
        auto *lib = dynamic_cast<KPLLibraryWindowControllerInterface *>(controller);
        if (lib && !library.isEmpty() && folderKey(lib->libraryURL()) == folderKey(library)) {
            libraryWindow = controller;
            break;
        }
    }

    const qint64 number = fileNumber(url);
    KPLBaseWindowControllerInterface *target = number < kLibraryFileNumber ? externalWindow : libraryWindow;
    if (!target) {
        openDocumentInOwnWindow(url, true, std::move(completion));
        return;
    }
    const QString path = url.toLocalFile();
    auto addTab = [target, number, path, lib = number >= kLibraryFileNumber]() {
        if (lib) {
            target->addNewOrReplaceTabByUUID(number, QString(), false, true);
        } else {
            target->addNewOrReplaceTabByUUID(0, path, false, true);
        }
        target->makeKeyAndOrderFront(nullptr);
    };
    if (open) {
        addTab();
        if (completion) {
            completion(open, true);
        }
        return;
    }
    // The window may go while the file is read: look it up again afterwards.
    QWidget *window = target->windowWidget();
    QPointer<QWidget> guard(window);
    openDocumentInOwnWindow(url, false, [addTab, guard, window, completion](KPLDocument *doc, bool wasOpen) {
        // A document that did not open gets no tab.
        if (doc && (!window || guard)) {
            addTab();
        }
        if (completion) {
            completion(doc, wasOpen);
        }
    });
}

void KPLDocumentController::openDocumentInNewWindow(const QUrl &url, WindowOpenCompletion completion)
{
    openDocumentInOwnWindow(url, false, [completion = std::move(completion)](KPLDocument *document, bool) {
        KPLBaseWindowControllerInterface *window =
            document ? dynamic_cast<KPLBaseWindowControllerInterface *>(document->makeWindowController()) : nullptr;
        if (window) {
            window->setDocument(document);
        }
        // Placed before it shows: the window opens where it goes, in one move.
        if (completion) {
            completion(document, window);
        }
        if (window) {
            window->showWindow(nullptr);
        }
    });
}

KPLDocument *KPLDocumentController::openUntitledDocument(bool display)
{
    auto *doc = new KPLDocument;
    doc->setFileType(KPLDocument::markdownTypeName());
    adopt(doc);
    if (display) {
        showDocumentWindow(doc);
    }
    return doc;
}

KPLDocument *KPLDocumentController::openUntitledDocumentBeside(KPLDocument *neighbour)
{
    auto *doc = new KPLDocument;
    doc->setFileType(KPLDocument::markdownTypeName());
    adopt(doc);
    if (neighbour) {
        for (KPLBaseWindowControllerInterface *window : neighbour->documentWindowControllers()) {
            if (window->addUntitledDocumentTab(doc, false)) {
                return doc;
            }
        }
    }
    showDocumentWindow(doc);
    return doc;
}

void KPLDocumentController::saveAllDocuments()
{
    for (const QPointer<KPLDocument> &doc : std::as_const(m_documents)) {
        if (doc) {
            doc->saveCurrentDocument();
        }
    }
}

void KPLDocumentController::removeDocument(KPLDocument *doc)
{
    if (!doc || !m_documents.contains(doc)) {
        return;
    }
    emit documentRemoved(doc);
    m_documents.removeAll(doc);
    // Told once it is no longer open, so a view that opens the file again gets a new document.
    emit doc->aboutToBeReleased();
    doc->deleteLater();
}

// ---- Recent documents ----

QString KPLDocumentController::recentDocumentsFilePath() const
{
    StorageLocations *storage = AppOwners::of(appDelegate()).storage;
    const QUrl support = storage ? storage->applicationSupportURL() : QUrl();
    return support.isEmpty() ? QString() : QDir(support.toLocalFile()).filePath(QStringLiteral("recentDocuments.data"));
}

QStringList KPLDocumentController::recentDocumentPaths()
{
    if (!m_recentLoaded) {
        const QString file = recentDocumentsFilePath();
        if (!file.isEmpty()) {
            m_recentLoaded = true;
            if (const std::optional<QVariant> root = StateArchiveFile::read(file, Archive::Kind::Plain)) {
                m_recent = root->toStringList().mid(0, kMaximumRecentDocuments);
            }
        }
    }
    return m_recent;
}

void KPLDocumentController::noteNewRecentDocumentURL(const QUrl &url)
{
    if (!url.isLocalFile()) {
        return;
    }
    const QFileInfo info(url.toLocalFile());
    if (fileNumber(url) > kRecentLibraryFileNumber && info.absoluteDir().dirName() == QLatin1String("docs")) {
        return;
    }
    const QString path = info.absoluteFilePath();
    recentDocumentPaths();
    m_recent.removeAll(path);
    m_recent.prepend(path);
    while (m_recent.size() > kMaximumRecentDocuments) {
        m_recent.removeLast();
    }
    writeRecentDocuments();
    emit recentDocumentsChanged();
}

void KPLDocumentController::clearRecentDocuments()
{
    recentDocumentPaths();
    m_recent.clear();
    writeRecentDocuments();
    emit recentDocumentsChanged();
}

void KPLDocumentController::removeRecentDocumentPath(const QString &path)
{
    recentDocumentPaths();
    if (m_recent.removeAll(path) == 0) {
        return;
    }
    writeRecentDocuments();
    emit recentDocumentsChanged();
}

bool KPLDocumentController::writeRecentDocuments()
{
    return StateArchiveFile::write(recentDocumentsFilePath(), m_recent, Archive::Kind::Plain);
}
