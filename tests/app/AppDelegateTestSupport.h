#pragma once

#include "app/AppDelegate.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

// Test doubles for the collaborators of the application delegate.
struct FakeWindowController : KPLBaseWindowControllerInterface {
    int shown = 0;
    void makeKeyAndOrderFront(QObject *) override { ++shown; }
    void parseAllTextHihlightNow() override {}
};

struct FakeDocument : KPLDocumentInterface {
    bool library = false;
    QList<KPLBaseWindowControllerInterface *> controllers;
    bool isLibraryDocument() override { return library; }
    QList<KPLBaseWindowControllerInterface *> documentWindowControllers() const override { return controllers; }
};

struct FakeDocumentController : KPLDocumentControllerInterface {
    QList<KPLDocumentInterface *> open;
    QList<QUrl> opened; // every URL asked to open
    FakeWindowController window;
    FakeDocument openedDocument;

    QList<KPLDocumentInterface *> documents() const override { return open; }
    void openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion) override
    {
        opened << url;
        openedDocument.controllers = {&window};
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
