#pragma once

#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "tests/kit/RecordingAlertPresenter.h"

#include <QList>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <memory>

// Records every alert instead of showing it, and presses `answer` (a button index) at once, on
// alerts of one button too.
inline std::shared_ptr<RecordingAlertPresenter> makeAnsweringAlerts()
{
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    alerts->answersEveryAlert = true;
    return alerts;
}

struct RecordingLibraryRecent : KPLLibraryRecentDocumentManagerInterface {
    QList<QVariantMap> list;
    QList<QVariantMap> items() override { return list; }
    void addItem(const QVariantMap &item) override { list.prepend(item); }
    void removeItem(const QVariantMap &item) override { list.removeAll(item); }
    void saveItems() override { ++saved; }
    int saved = 0;
};

// A window controller double that is a QObject, as the real ones are.
struct FakeDocumentWindowController : QObject, KPLBaseWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    int highlighted = 0;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override { ++highlighted; }
};
