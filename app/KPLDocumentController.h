#pragma once

#include "app/KPLDocumentControllerInterface.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class AppDelegate;
class KPLDocument;

// The program's shared document controller: the open documents, and where a document goes when
// it is opened. A library file joins the window of its own library as a tab when one is open;
// any other file joins the front external-folders window; otherwise the document gets a window
// of its own (made by the document, shown when asked).
//
// It also keeps the recent-documents list of files opened from outside the library: ten paths,
// newest first, in "recentDocuments.data" (a plain archive) in the Application Support folder,
// written at each change.
//
// Main thread only.
class KPLDocumentController : public QObject, public KPLDocumentControllerInterface
{
    Q_OBJECT
public:
    static constexpr int kMaximumRecentDocuments = 10;

    explicit KPLDocumentController(QObject *parent = nullptr);
    ~KPLDocumentController() override;

    AppDelegate *appDelegate() const;

    // ---- KPLDocumentControllerInterface ----
    QList<KPLDocument *> documents() const override;
    // The routing described above. Without `display` the file is only opened (or found open).
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) override;
    // A window of its own for the document, even when a window shows it already (as a tab).
    void openDocumentInNewWindow(const QUrl &url, WindowOpenCompletion completion) override;
    KPLDocument *openUntitledDocument(bool display) override;
    KPLDocument *openUntitledDocumentBeside(KPLDocument *neighbour) override;
    void saveAllDocuments() override;
    void removeDocument(KPLDocument *document) override;

    // The open document whose file is `url`; null when none.
    KPLDocument *documentForURL(const QUrl &url) const;
    // Opens (or finds open) the file and, with `display`, gives the document its own window when
    // it has none and shows it: the routing's last resort.
    void openDocumentInOwnWindow(const QUrl &url, bool display, OpenCompletion completion);

    // ---- Recent documents ----
    // Adds the file to the recent list unless it is a library document (<...>/docs/<id>.md with
    // an id above 9999999).
    void noteNewRecentDocumentURL(const QUrl &url) override;
    // The recent files, newest first (read from the file on first use).
    QStringList recentDocumentPaths() override;
    void clearRecentDocuments() override;
    // Takes `path` off the recent list (a file that is gone).
    void removeRecentDocumentPath(const QString &path) override;
    // The recent list's file: "recentDocuments.data" in the Application Support folder.
    QString recentDocumentsFilePath() const;

signals:
    void recentDocumentsChanged();
    // A document joined the open documents.
    void documentAdded(KPLDocument *document);
    // A document is about to leave the open documents (it is released afterwards).
    void documentRemoved(KPLDocument *document);

private:
    void adopt(KPLDocument *document);
    void showDocumentWindow(KPLDocument *document);
    bool writeRecentDocuments();

    QList<QPointer<KPLDocument>> m_documents;
    QStringList m_recent;
    bool m_recentLoaded = false;
};
