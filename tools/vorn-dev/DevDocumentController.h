#pragma once

#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"

#include <QList>
#include <QPointer>
#include <QUrl>

#include <functional>

// Opens KPLDocuments from files and keeps them until they are removed.
class DevDocumentController : public KPLDocumentControllerInterface
{
public:
    QList<KPLDocumentInterface *> documents() const override
    {
        QList<KPLDocumentInterface *> list;
        for (const QPointer<KPLDocument> &doc : m_documents) {
            if (doc) {
                list << doc.data();
            }
        }
        return list;
    }
    void openDocumentWithContentsOfURL(const QUrl &url, bool, OpenCompletion completion) override
    {
        for (KPLDocumentInterface *open : documents()) {
            if (static_cast<KPLDocument *>(open)->fileURL() == url) {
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
    KPLDocument *openUntitledDocument(bool) override
    {
        auto *doc = new KPLDocument;
        adopt(doc);
        return doc;
    }
    void removeDocument(KPLDocumentInterface *document) override
    {
        auto *doc = dynamic_cast<KPLDocument *>(document);
        if (!doc || !m_documents.contains(doc)) {
            return;
        }
        m_documents.removeAll(doc);
        doc->deleteLater();
    }

    std::function<void(const QUrl &)> written;

private:
    void adopt(KPLDocument *doc)
    {
        m_documents << doc;
        QObject::connect(doc, &Document::fileWritten, [this](const QUrl &url) {
            if (written) {
                written(url);
            }
        });
    }
    QList<QPointer<KPLDocument>> m_documents;
};
