// An external-folders window, off-screen, on folders of the test's own home: the real folder list,
// tree nodes, watcher and editor area; documents open through a small document controller, alerts
// are recorded and answered from a queue.
#pragma once

#include "app/SharedServices.h"
#include "app/StorageLocations.h"
#include "external/core/ExternalFolders.h"
#include "tests/external/ExternalTestSupport.h"
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/StandInDocumentController.h"

#include "external/core/KPLExternalSourceItemManager.h"
#include "external/KPLExternalTreeModel.h"
#include "external/KPLExternalTreeViewController.h"
#include "external/KPLExternalWindowController.h"
#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "library/KPLTreeOutlineView.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPointer>

#include <memory>
#include <vector>

namespace ExternalWindowTest {

inline void pressReturn(QWidget *widget)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

// Records every alert ("message | info"); questions and text fields take the queued answers
// (button index, and the text typed), else the first button and the field as it was.
using Alerts = RecordingAlertPresenter;

// Collects the notifications of the names given, as "name path-or-items".
struct Posted {
    explicit Posted(const QStringList &names)
    {
        for (const QString &name : names) {
            NotificationCenter::defaultCenter().addObserver(&context, name, [this, name](const Notification &n) {
                QString what = n.userInfo.value(QStringLiteral("path")).toString();
                for (const QVariant &item : n.userInfo.value(QStringLiteral("items")).toList()) {
                    what += item.toMap().value(QStringLiteral("path")).toString() + QLatin1Char(';');
                }
                list << name + QLatin1Char(' ') + what;
            });
        }
    }
    ~Posted() { NotificationCenter::defaultCenter().removeObserver(&context); }
    QObject context;
    QStringList list;
};

class ExternalWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = VornTest::homePath() + QStringLiteral("/folders");
        QDir(root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        delegate.make();
        const AppOwners owners = delegate.owners();
        owners.externalFolders->setWatchTiming(0.0, 0.1);
        supportDir = owners.storage->applicationSupportURL().toLocalFile();
        QFile::remove(supportDir + QLatin1Char('/') + KPLExternalSourceItemManager::fileName());
        owners.services->setDocumentController(&documents);
        alerts = std::make_shared<Alerts>();
        alerts->answersEveryAlert = true;
        owners.services->setAlertPresenter(alerts);
    }

    void TearDown() override
    {
        windows.clear();
        delegate.reset();
    }

    // Makes a file (with its folders) under the test's folders.
    QString file(const QString &relative, const QByteArray &text = "# text\n")
    {
        const QString path = root + QLatin1Char('/') + relative;
        EXPECT_TRUE(VornTest::writeFile(path, text));
        return path;
    }
    QString folder(const QString &relative)
    {
        const QString path = root + QLatin1Char('/') + relative;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Lists the folders as added folders, before the window reads the list.
    void addFolders(const QStringList &paths)
    {
        KPLExternalSourceItemManager list(supportDir);
        for (const QString &path : paths) {
            list.addItem(std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(path)));
        }
        ASSERT_TRUE(list.saveItems());
    }

    KPLExternalWindowController *openWindow(const QString &path, const QVariantMap &record = {})
    {
        KPLDocument *doc = nullptr;
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(path), true,
                                                [&doc](KPLDocument *d, bool) { doc = d; });
        EXPECT_TRUE(doc);
        auto *window = new KPLExternalWindowController;
        doc->addWindowController(window);
        window->setDocument(doc);
        window->setWindowStatesData(record);
        window->loadWindow();
        window->window()->resize(900, 600);
        window->makeKeyAndOrderFront(nullptr);
        windows.emplace_back(window);
        EXPECT_TRUE(ExternalTest::waitUntil([window] { return window->sidebar()->isTreeViewReady(); }));
        return window;
    }

    static QModelIndex row(KPLExternalWindowController *window, const QString &path)
    {
        return window->sidebar()->indexOfPath(path);
    }
    static void expand(KPLExternalWindowController *window, const QString &path)
    {
        const QModelIndex index = row(window, path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        if (window->sidebar()->model()->canFetchMore(index)) {
            window->sidebar()->model()->fetchMore(index);
        }
        window->sidebar()->outlineView()->expand(index);
    }
    static void select(KPLExternalWindowController *window, const QString &path)
    {
        const QModelIndex index = row(window, path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        window->sidebar()->outlineView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                                       | QItemSelectionModel::Rows);
    }
    // The names of the shown rows below `path`, in order.
    static QStringList children(KPLExternalWindowController *window, const QString &path)
    {
        KPLExternalTreeModel *model = window->sidebar()->model();
        const QModelIndex parent = row(window, path);
        QStringList out;
        for (int r = 0; r < model->rowCount(parent); ++r) {
            out << model->index(r, 0, parent).data().toString();
        }
        return out;
    }
    // Runs a context-menu command on the row.
    static void command(KPLExternalWindowController *window, const QString &path, const QString &action)
    {
        KPLExternalTreeViewController *sidebar = window->sidebar();
        const QModelIndex index = row(window, path);
        ASSERT_TRUE(index.isValid()) << path.toStdString();
        sidebar->setClickedIndex(index);
        sidebar->menuNeedsUpdate(index);
        sidebar->performAction(action);
        sidebar->setClickedIndex({});
    }
    static QStringList tabPaths(KPLExternalWindowController *window)
    {
        QStringList out;
        for (const KPLEditorTabItem *item : window->externalEditorArea()->editorViewsArr()) {
            out << item->path();
        }
        return out;
    }

    QString root;
    QString supportDir;
    StandInDocumentController documents;
    AppDelegateHolder delegate;
    std::shared_ptr<Alerts> alerts;
    std::vector<std::unique_ptr<KPLExternalWindowController>> windows;
};

} // namespace ExternalWindowTest
