// AppDelegate: opening documents and showing windows, answered by its DocumentOpener.
#include "app/AppDelegate.h"

#include "app/DocumentOpener.h"

KPLBaseWindowControllerInterface *AppDelegate::fetchCurrentLibraryWindowController() const
{
    return m_documentOpener->fetchCurrentLibraryWindowController();
}

KPLBaseWindowControllerInterface *AppDelegate::fetchCurrentExternalWindowController() const
{
    return m_documentOpener->fetchCurrentExternalWindowController();
}

bool AppDelegate::checkFileIsInLibraryWithURL(const QUrl &url)
{
    return m_documentOpener->checkFileIsInLibraryWithURL(url);
}

void AppDelegate::applicationOpenFiles(const QStringList &paths, Qt::CaseSensitivity extensionCase)
{
    m_documentOpener->applicationOpenFiles(paths, extensionCase);
}

void AppDelegate::launchExternalFilesWithFileArr(const QList<QUrl> &files)
{
    m_documentOpener->launchExternalFilesWithFileArr(files);
}

void AppDelegate::launchLibraryFilesWithFileArr(const QList<QUrl> &files)
{
    m_documentOpener->launchLibraryFilesWithFileArr(files);
}

void AppDelegate::showExternalWindow()
{
    m_documentOpener->showExternalWindow();
}

void AppDelegate::newUntitledDocument()
{
    m_documentOpener->newUntitledDocument();
}

void AppDelegate::showTheLibraryWindown(QObject *sender)
{
    m_documentOpener->showTheLibraryWindown(sender);
}

void AppDelegate::handleURLEvent(const QString &urlString)
{
    m_documentOpener->handleURLEvent(urlString);
}

bool AppDelegate::openInnerClickURL(const QUrl &url, KPLBaseWindowControllerInterface *windowController)
{
    return m_documentOpener->openInnerClickURL(url, windowController);
}

void AppDelegate::raiseWindow(QWidget *window)
{
    DocumentOpener::raiseWindow(window);
}

void AppDelegate::launchWithAppStateData(const QVariantList &records, std::function<void(bool)> completion)
{
    m_documentOpener->launchWithAppStateData(records, std::move(completion));
}

void AppDelegate::openTheDocWithURL(const QUrl &fileURL, bool)
{
    m_documentOpener->openTheDocWithURL(fileURL);
}

void AppDelegate::openLibraryDocumentWithURL(const QUrl &fileURL)
{
    m_documentOpener->openLibraryDocumentWithURL(fileURL);
}

void AppDelegate::openExternalDocumentWithURL(const QUrl &fileURL)
{
    m_documentOpener->openExternalDocumentWithURL(fileURL);
}

QString AppDelegate::fetchWelcomeContent() const
{
    return DocumentOpener::fetchWelcomeContent();
}

void AppDelegate::openExternalDefaultFileWithCompletion(DocumentOpenCompletion completion)
{
    m_documentOpener->openExternalDefaultFileWithCompletion(std::move(completion));
}
