#pragma once

#include "app/SharedServices.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"
#include "editor/tabs/LITabControl.h"

#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/StandInDocumentController.h"
#include "tests/kit/StandInAreaWindowController.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

// Opens KPLDocuments from their files and keeps the names of the files they write.
struct AreaDocuments : StandInDocumentController {
    QStringList written;

    AreaDocuments()
    {
        onFileWritten = [this](const QUrl &url) { written << QFileInfo(url.toLocalFile()).fileName(); };
    }
    KPLDocument *named(const QString &name) const { return documentNamed(name); }
};

// Answers every question with `answer` and keeps the texts.
using AreaAlerts = RecordingAlertPresenter;

// An external editor area in an off-screen window over the files a.md ... e.md of a folder, with
// a stand-in tree that sends the single and double clicks.
struct AreaFixture : ::testing::Test {
    AppDelegateHolder app;
    std::shared_ptr<AreaAlerts> alerts = std::make_shared<AreaAlerts>();
    AreaDocuments documents;
    StandInAreaWindowController controller;
    QObject tree;
    std::unique_ptr<QWidget> window;
    KPLEditorWrapViewController *area = nullptr;
    QString folder;

    void SetUp() override
    {
        MyPreferences::sharedInstance()->setEditorAreaViewState(0);
        MyPreferences::sharedInstance()->setIsEnableAnimation(false);
        app.make();
        app.owners().services->setAlertPresenter(alerts);
        app.owners().services->setDocumentController(&documents);
        folder = VornTest::homePath() + QStringLiteral("/notes");
        QDir().mkpath(folder + QStringLiteral("/sub"));
        for (const QString name : {"a", "b", "c", "d", "e"}) {
            VornTest::writeFile(path(name + QStringLiteral(".md")), QStringLiteral("# %1\n\ntext of %1\n").arg(name).toUtf8());
        }
        VornTest::writeFile(path(QStringLiteral("sub/x.md")), "x\n");
        window = std::make_unique<QWidget>();
        window->resize(1000, 600);
        auto *box = new QVBoxLayout(window.get());
        box->setContentsMargins(0, 0, 0, 0);
        controller.documents = &documents;
        KPLBaseWindowControllerInterface::setControllerForWindow(window.get(), &controller);
        area = new KPLEditorWrapViewController(window.get());
        box->addWidget(area);
        controller.area = area;
        area->setExternalTreeViewVC(&tree);
        window->show();
        area->setupAllUI();
        // A window without a document starts on an untitled tab (a deferred step: wait for it on a
        // busy machine); the tests start without tabs.
        settleUntil([&] { return !area->editorViewsArr().isEmpty(); });
        ASSERT_EQ(area->editorViewsArr().size(), 1);
        EXPECT_TRUE(area->editorViewsArr().first()->uuid().startsWith(QStringLiteral("newtab://")));
        area->closeTabByTabItem(area->editorViewsArr().first());
        settle();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QString path(const QString &name) const { return folder + QLatin1Char('/') + name; }

    // Runs the event loop until `done` holds (at most `ms`), then past the area's deferred steps.
    template <typename Condition>
    static void settleUntil(Condition done, int ms = 5000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        settle();
    }
    // Runs the event loop past the area's deferred steps.
    static void settle(int ms = 60)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void select(const QString &name)
    {
        NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerSelectionFileDidChangeNotification, &tree,
                                                 {{QStringLiteral("path"), path(name)}});
        settle();
    }
    void doubleClick(const QStringList &names)
    {
        QVariantList items;
        for (const QString &name : names) {
            items << QVariantMap{{QStringLiteral("path"), path(name)}};
        }
        NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerDoubleClickedFileNotification, &tree,
                                                 {{QStringLiteral("items"), items}});
        settle();
    }
    // The user picks tab `index` in the bar.
    void pick(int index)
    {
        area->tabControl()->setSelectedItem(area->editorViewsArr().at(index)->tabItem());
        area->tabControlDidChangeSelection(Notification{});
        settle();
    }
    void type(const QString &text)
    {
        KPLMDTextView *view = area->editorVC()->textView();
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(view, &press);
        }
        settle();
    }
    // "title:state" per tab, "*" after the shown one.
    QStringList tabs() const
    {
        QStringList list;
        for (KPLEditorTabItem *item : area->editorViewsArr()) {
            QString entry = item->title() + QLatin1Char(':') + QString::number(area->tabStateOfItem(item).value_or(9));
            if (item->VC() && item->VC() == area->editorVC() && item->VC()->isVisibleTo(area)) {
                entry += QLatin1Char('*');
            }
            list << entry;
        }
        return list;
    }
    KPLDocument *shownDocument() const { return area->editorVC() ? area->editorVC()->doc() : nullptr; }
};
