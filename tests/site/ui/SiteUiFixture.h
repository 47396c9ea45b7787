#pragma once

#include "app/SharedServices.h"
#include "tests/site/SiteFixture.h"

#include "tests/kit/AppDelegateHolder.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"
#include "app/StorageLocations.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLTreeViewControllerInterface.h"
#include "app/QueuedFilePanel.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include <sys/fsuid.h>
#include <unistd.h>

namespace SiteUiTest {

// Alerts recorded as "message | info" and answered with the first button.
using Alerts = RecordingAlertPresenter;

struct Tree : KPLTreeViewControllerInterface {
    QStringList *calls;
    explicit Tree(QStringList *log) : calls(log) {}
    void buildSiteAction(QObject *) override { calls->append(QStringLiteral("tree buildSiteAction")); }
    void clearAndRebuildSiteAction(QObject *) override { calls->append(QStringLiteral("tree clearAndRebuildSiteAction")); }
    void previewSiteAction(QObject *) override { calls->append(QStringLiteral("tree previewSiteAction")); }
    void openBuildPathInFinderAction(QObject *) override { calls->append(QStringLiteral("tree openBuildPathInFinderAction")); }
};

struct Window : KPLLibraryWindowControllerInterface {
    QUrl url;
    Tree *tree = nullptr;
    QUrl libraryURL() const override { return url; }
    void setLibraryURL(const QUrl &u) override { url = u; }
    KPLTreeViewControllerInterface *treeViewVC() override { return tree; }
};

// Runs `work` with file access checked as an unprivileged user, so that file modes hold when the
// tests run as root.
template <class F>
void asUnprivilegedUser(F &&work)
{
    const bool root = geteuid() == 0;
    if (root) {
        setfsuid(65534);
    }
    work();
    if (root) {
        setfsuid(0);
    }
}

// Runs the event loop until `done` holds (at most 10 s).
inline bool waitUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return done();
}

inline void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// The fixture library as the run's main library, with its themes in the site themes folder, and
// doubles of the window, the tree, the panels, the alerts and the opener; the preferences window
// is the real one, off-screen.
class SiteUiFixture : public SiteTest::SiteFixture
{
protected:
    void SetUp() override
    {
        SiteFixture::SetUp();
        delegate.makeWithMainLibrary(lib());
        alerts = std::make_shared<Alerts>();
        owners().services->setAlertPresenter(alerts);
        panel = std::make_shared<QueuedFilePanel>();
        owners().services->setFilePanel(panel);
        // The real preferences window, off-screen; what it is asked to do goes in `calls`.
        KPLPreferencesWindowController *preferences = owners().windows->preferencesWindowController();
        QObject::connect(preferences, &KPLPreferencesWindowController::windowShown, preferences,
                         [this] { calls.append(QStringLiteral("prefs show")); });
        QObject::connect(preferences, &KPLPreferencesWindowController::paneSelected, preferences,
                         [this](int index) { calls.append(QStringLiteral("prefs pane %1").arg(index)); });
        QObject::connect(preferences, &KPLPreferencesWindowController::extensionPaneCatChanged, preferences,
                         [this](const std::shared_ptr<KPLCatTreeItem> &item) {
                             calls.append(QStringLiteral("prefs site %1").arg(item ? item->uuid() : 0));
                         });
        const QString siteThemes = owners().storage->applicationThemesDirectorySiteThemes().toLocalFile();
        QDir(siteThemes).removeRecursively();
        ASSERT_TRUE(SiteTest::copyFolder(themes(), siteThemes));
        window.url = QUrl::fromLocalFile(lib());
        window.tree = &tree;
        UrlOpener::Backend backend;
        backend.openExternally = [this](const QUrl &url) {
            calls.append(QStringLiteral("open ") + url.toString());
            return true;
        };
        backend.reveal = [this](const QString &path) {
            calls.append(QStringLiteral("reveal ") + path);
            return true;
        };
        UrlOpener::setBackend(backend);
    }
    void TearDown() override
    {
        UrlOpener::resetBackend();
        delegate.reset();
        SiteFixture::TearDown();
    }

    // The owners of the run's delegate.
    AppOwners owners() const { return delegate.owners(); }
    QString siteThemes() const { return owners().storage->applicationThemesDirectorySiteThemes().toLocalFile(); }
    KPLDBCat row(qint64 uuid) { return *manager->itemDBCatWithUUID(uuid); }
    // The tree data of the main library, as the pane finds it.
    void fetchTree()
    {
        bool done = false;
        owners().libraries->fetchLibraryTreeDataWithCompletion([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    QStringList calls;
    Tree tree{&calls};
    Window window;
    AppDelegateHolder delegate;
    std::shared_ptr<Alerts> alerts;
    std::shared_ptr<QueuedFilePanel> panel;
};

// Counts the notifications of one name while it lives.
struct Posted : QObject {
    QList<Notification> seen;
    explicit Posted(const QString &name)
    {
        NotificationCenter::defaultCenter().addObserver(this, name, [this](const Notification &n) { seen.append(n); });
    }
    ~Posted() override { NotificationCenter::defaultCenter().removeObserver(this); }
};

// Records the tag of each buttonClicked of a dialog.
struct Clicked : QObject {
    QList<int> seen;
    template <typename Dialog>
    explicit Clicked(Dialog *dialog)
    {
        connect(dialog, &Dialog::buttonClicked, this, [this](int tag) { seen.append(tag); });
    }
};

} // namespace SiteUiTest
