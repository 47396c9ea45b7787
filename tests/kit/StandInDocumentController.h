#pragma once

#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

// A document controller without windows of its own, for tests, benchmarks and developer-command
// runs: opens KPLDocuments from their files (an open file is found again) and keeps them until
// they are removed.
class StandInDocumentController : public KPLDocumentControllerInterface
{
public:
    struct Options {
        // openUntitledDocument makes a new empty document; otherwise it answers null.
        bool makesUntitled = false;
        // The documents still open are deleted with the controller; otherwise they outlive it.
        bool deletesOpenDocuments = true;
    };

    StandInDocumentController();
    explicit StandInDocumentController(const Options &options);
    ~StandInDocumentController() override;

    QList<KPLDocument *> documents() const override;
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) override;
    KPLDocument *openUntitledDocument(bool display) override;
    void removeDocument(KPLDocument *document) override;

    // Takes a document made elsewhere into the open documents.
    void adopt(KPLDocument *document);
    // The open document whose file is named `fileName`, or null.
    KPLDocument *documentNamed(const QString &fileName) const;

    // Called with the file's URL each time an open document writes its file.
    std::function<void(const QUrl &)> onFileWritten;

private:
    Options m_options;
    QList<QPointer<KPLDocument>> m_documents;
};
