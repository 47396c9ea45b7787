#pragma once

#include "app/AppDelegate.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "external/core/KPLExternalRecentDocumentManager.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"

#include <QList>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <memory>

// Records every alert instead of showing it, and presses `answer` (a button index) at once.
struct RecordingAlertPresenter : KPLAlertPresenter {
    struct Shown {
        KPLAlert alert;
        QWidget *window = nullptr;
        bool modal = false;
        QThread *thread = nullptr;
    };
    QList<Shown> shown;
    int answer = 0;

    void showSheet(const KPLAlert &alert, QWidget *window, std::function<void(int)> closed) override
    {
        shown << Shown{alert, window, false, QThread::currentThread()};
        if (closed) {
            closed(answer);
        }
    }
    int runModal(const KPLAlert &alert) override
    {
        shown << Shown{alert, nullptr, true, QThread::currentThread()};
        return answer;
    }
};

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
    int highlighted = 0;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override { ++highlighted; }
};
