#pragma once

#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLLibraryWindowControllerInterface.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <memory>

// A main window of a chosen kind with a real (off-screen) top-level widget, so that it takes part
// in the window order, recording what it is asked to do.
struct WindowDouble : QObject, KPLBaseWindowControllerInterface {
    KPLDocument *document() const override { return givenDocument; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    explicit WindowDouble(bool isExternal = false) : external(isExternal)
    {
        widget->resize(400, 300);
        setControllerForWindow(widget.get(), this);
    }
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    bool external = false;
    bool treeReady = true;
    QStringList tabs; // "<id>" or the path, one per tab request
    QVariantMap record;
    int applied = 0;
    KPLDocument *givenDocument = nullptr;

    void makeKeyAndOrderFront(QObject *) override
    {
        widget->show();
        noteOrderedFront(this);
    }
    void parseAllTextHihlightNow() override {}
    bool isExternalWindow() const override { return external; }
    void addNewOrReplaceTabByUUID(qint64 uuid, const QString &path, bool, bool) override
    {
        tabs << (external ? path : QString::number(uuid));
    }
    QWidget *windowWidget() const override { return widget.get(); }
    void setDocument(KPLDocument *doc) override { givenDocument = doc; }
    void showWindow(QObject *sender) override { makeKeyAndOrderFront(sender); }
    void setWindowStatesData(const QVariantMap &data) override { record = data; }
    void setupTheWindowTabsAndTreeState() override { ++applied; }
    bool isTreeViewReady() const override { return treeReady; }
    QObject *openFilesNotificationObject() const override { return const_cast<WindowDouble *>(this); }
    void toggleShowPaneEditorOnly(QObject *) override { editorOnly = true; }
    QVariantMap theWindowStates() override
    {
        return {{QStringLiteral("type"), external ? QStringLiteral("ext") : QStringLiteral("lib")}};
    }
    bool editorOnly = false;
};

struct LibraryWindowDouble : WindowDouble, KPLLibraryWindowControllerInterface {
    explicit LibraryWindowDouble(const QUrl &lib = QUrl()) : library(lib) {}
    QUrl library;
    QUrl libraryURL() const override { return library; }
    void setLibraryURL(const QUrl &url) override { library = url; }
    QVariantMap theWindowStates() override { return WindowDouble::theWindowStates(); }
};
