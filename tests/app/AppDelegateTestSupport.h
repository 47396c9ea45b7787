#pragma once

#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

// Test doubles for the collaborators of the application delegate.
struct FakeWindowController : KPLBaseWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    int shown = 0;
    void makeKeyAndOrderFront(QObject *) override { ++shown; }
    void parseAllTextHihlightNow() override {}
};

// A window controller double that is a QObject, so that a real document can keep it.
struct FakeWindowObject : QObject, FakeWindowController {
};

// A real document on a file of a temporary folder: a library document is <folder>/docs/<id>.md of
// the library in `folder`, any other one <folder>/<id>.md. Without `window` it has no window.
inline std::unique_ptr<KPLDocument> makeFolderDocument(const QString &folder, bool library, QObject *window = nullptr)
{
    static qint64 nextId = 17000000000000;
    const qint64 id = ++nextId;
    const QString dir = library ? folder + QStringLiteral("/docs") : folder;
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/%1.md").arg(id);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("# ") != 2) {
        return nullptr;
    }
    file.close();
    auto document = std::make_unique<KPLDocument>();
    QString error;
    if (!document->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &error)) {
        return nullptr;
    }
    document->setLibraryURL(library ? QUrl::fromLocalFile(folder) : QUrl());
    document->setLibraryDocumentUUID(library ? id : 0);
    if (window) {
        document->addWindowController(window);
    }
    return document;
}

struct FakeDocumentController : KPLDocumentControllerInterface {
    QList<KPLDocument *> open;
    QList<QUrl> opened; // every URL asked to open
    FakeWindowObject window;
    KPLDocument openedDocument;

    QList<KPLDocument *> documents() const override { return open; }
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) override
    {
        opened << url;
        openedDocument.addWindowController(&window);
        if (completion) {
            completion(display ? &openedDocument : nullptr, false);
        }
    }
};

struct FakeRecentManager : KPLLibraryRecentDocumentManagerInterface {
    QList<QVariantMap> list;
    QList<QVariantMap> items() override { return list; }
    void addItem(const QVariantMap &item) override { list.prepend(item); }
    void removeItem(const QVariantMap &item) override { list.removeAll(item); }
    void saveItems() override { ++saved; }
    int saved = 0;
};

// Runs the event loop until `done` holds or `ms` pass; returns `done()`.
inline bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}
