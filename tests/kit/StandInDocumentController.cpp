#include "tests/kit/StandInDocumentController.h"

#include "app/KPLDocument.h"

StandInDocumentController::StandInDocumentController() = default;

StandInDocumentController::StandInDocumentController(const Options &options) : m_options(options) {}

StandInDocumentController::~StandInDocumentController()
{
    if (m_options.deletesOpenDocuments) {
        qDeleteAll(m_documents);
    }
}

QList<KPLDocument *> StandInDocumentController::documents() const
{
    QList<KPLDocument *> list;
    for (const QPointer<KPLDocument> &doc : m_documents) {
        if (doc) {
            list << doc.data();
        }
    }
    return list;
}

void StandInDocumentController::openDocumentWithContentsOfURL(const QUrl &url, bool, OpenCompletion completion)
{
    for (KPLDocument *open : documents()) {
        if (open->fileURL() == url) {
            completion(open, true);
            return;
        }
    }
    auto *doc = new KPLDocument;
    QString error;
    if (!doc->readFromURL(url, KPLDocument::markdownTypeName(), &error)) {
        delete doc;
        completion(nullptr, false);
        return;
    }
    adopt(doc);
    completion(doc, false);
}

KPLDocument *StandInDocumentController::openUntitledDocument(bool)
{
    if (!m_options.makesUntitled) {
        return nullptr;
    }
    auto *doc = new KPLDocument;
    adopt(doc);
    return doc;
}

void StandInDocumentController::removeDocument(KPLDocument *document)
{
    if (KPLDocument *doc = document; doc && m_documents.removeAll(doc)) {
        emit doc->aboutToBeReleased();
        doc->deleteLater();
    }
}

void StandInDocumentController::adopt(KPLDocument *document)
{
    m_documents << document;
    QObject::connect(document, &Document::fileWritten, [this](const QUrl &url) {
        if (onFileWritten) {
            onFileWritten(url);
        }
    });
}

KPLDocument *StandInDocumentController::documentNamed(const QString &fileName) const
{
    for (const QPointer<KPLDocument> &doc : m_documents) {
        if (doc && doc->fileURL().fileName() == fileName) {
            return doc;
        }
    }
    return nullptr;
}
