// The program as it starts, off-screen: what its windows ask of the higher libraries is answered by
// the program's own sheets and panels.
#include "tests/launch/ProgramOnALibrary.h"

#include "launch/VornComposition.h"
#include "launch/VornLaunch.h"
#include "app/AppDelegate.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "export/KPLSaveToPDFWindowController.h"
#include "library/KPLBaseWindowController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLSearchWindow.h"
#include "platform/Bookmark.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/core/KPLPublishingServiceManager.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>

namespace {

class Composition : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString lib = VornTest::homePath() + QStringLiteral("/Vorn Library");
        ASSERT_TRUE(makeMainLibrary(lib));
        ASSERT_TRUE(startTheProgram(launch));
        const QList<KPLBaseWindowControllerInterface *> windows =
            KPLBaseWindowControllerInterface::orderedWindowControllers();
        ASSERT_FALSE(windows.isEmpty());
        window = dynamic_cast<KPLBaseWindowController *>(windows.first());
        ASSERT_TRUE(window);
    }

    VornLaunch launch;
    KPLBaseWindowController *window = nullptr;
};

} // namespace

TEST_F(Composition, AWindowsPdfSheetIsMadeOnceBegunOnItAndEndedByItsCancelButton)
{
    QList<QWidget *> begun;
    QList<int> ended;
    QObject::connect(window, &KPLBaseWindowController::sheetBegun, [&](QWidget *sheet) { begun << sheet; });
    QObject::connect(window, &KPLBaseWindowController::sheetEnded, [&](QWidget *, int result) { ended << result; });

    window->shareSaveAsPDF(nullptr);
    ASSERT_EQ(begun.size(), 1);
    auto *sheet = qobject_cast<QDialog *>(begun.first());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->parentWidget(), window->windowWidget());
    EXPECT_TRUE(sheet->isVisible());

    EXPECT_TRUE(ended.isEmpty());

    QPushButton *cancel = nullptr;
    for (QPushButton *button : sheet->findChildren<QPushButton *>()) {
        if (button->isVisible() && button->text().remove(QLatin1Char('&')) == KPLLocalizedString("Publish/tranCancel")) {
            cancel = button;
        }
    }
    ASSERT_TRUE(cancel);
    cancel->click();
    EXPECT_EQ(ended, QList<int>{0});
    EXPECT_FALSE(sheet->isVisible());

    window->shareSaveAsPDF(nullptr);
    ASSERT_EQ(begun.size(), 2);
    EXPECT_EQ(begun.at(1), sheet) << "the window reuses its sheet";
    cancel->click();
    EXPECT_EQ(ended, (QList<int>{0, 0}));
}

TEST_F(Composition, QuickSearchRequestsShowOnePanelKeptForTheRun)
{
    AppDelegate *app = launch.delegate();
    emit app->quickSearchRequested(true, QUrl());
    const QList<KPLLibrarySearchWindowController *> made = app->findChildren<KPLLibrarySearchWindowController *>();
    ASSERT_EQ(made.size(), 1);
    ASSERT_TRUE(made.first()->window());
    EXPECT_TRUE(made.first()->window()->isVisible());
    emit app->quickSearchRequested(true, QUrl());
    EXPECT_EQ(app->findChildren<KPLLibrarySearchWindowController *>(), made);
}

TEST_F(Composition, PublishMenuActionsAreAnsweredByTheMainWindowTheyAreAskedOf)
{
    AppDelegate *app = launch.delegate();
    int images = 0;
    QList<QWidget *> begun;
    QObject::connect(window, &KPLBaseWindowController::saveToImageRequested, [&] { ++images; });
    QObject::connect(window, &KPLBaseWindowController::sheetBegun, [&](QWidget *sheet) { begun << sheet; });

    // The delegate's "Export or Copy as Image..." without a menu item asks the main window in front.
    QApplication::setActiveWindow(window->windowWidget());
    ASSERT_TRUE(VornTest::waitUntil([&] { return QApplication::activeWindow() == window->windowWidget(); }, 5000));
    app->shareCopyToOrSaveAsImage(nullptr);
    EXPECT_EQ(images, 1);
    EXPECT_EQ(begun.size(), 1) << "the window's image sheet answers";

    // The menu's own Publish items stop at the window in front: the delegate is not asked.
    for (const char *selector :
         {"publishMenuCopyRichText:", "publishMenuExportAsRTF:", "publishMenuExportAsDocx:",
          "publishMenuUploadLocalImagesToRemote:", "publishMenuPublishDocumentToService:",
          "publishMenuPublishToServicesSettings:", "shareCopyToOrSaveAsImage:"}) {
        EXPECT_EQ(ActionDispatcher::targetForAction(QString::fromLatin1(selector), window->windowWidget()),
                  static_cast<QObject *>(window))
            << selector;
    }
    int uploads = 0;
    QObject::connect(window, &KPLBaseWindowController::uploadLocalImagesRequested, [&] { ++uploads; });
    EXPECT_TRUE(ActionDispatcher::sendAction(QStringLiteral("publishMenuUploadLocalImagesToRemote:"), nullptr,
                                             window->windowWidget()));
    EXPECT_EQ(uploads, 1);
    EXPECT_EQ(begun.size(), 2) << "the window's upload sheet answers";
}

TEST_F(Composition, TheRunsAccountListSignsOutTheSameNoteServiceSessionsThePublishingPartsAreHanded)
{
    AppDelegate *app = launch.delegate();
    EvernoteSessions *sessions = VornComposition::evernoteSessions(app);
    ASSERT_TRUE(sessions);
    EXPECT_EQ(VornComposition::evernoteSessions(app), sessions) << "one owner for the run";
    const std::shared_ptr<SecretStore> previous = SecretStore::shared();
    auto secrets = std::make_shared<MemorySecretStore>();
    SecretStore::setShared(secrets);
    for (const bool china : {false, true}) {
        EvernoteSession *session = sessions->session(china).get();
        ASSERT_TRUE(session);
        EXPECT_EQ(sessions->session(china).get(), session) << "made once";

        // The last account of the session's host leaves the run's list: the session signs out.
        const QString base = china ? QStringLiteral("https://china.notes.example") : QStringLiteral("https://notes.example");
        session->setHost(base);
        ASSERT_TRUE(secrets->write(QLatin1String(EvernoteSession::kKeychainService), session->host(),
                                   QStringLiteral(R"({"token":"S=s1:U=1","noteStoreUrl":"%1/shard/s1/notestore"})").arg(base)));
        ASSERT_TRUE(session->isAuthenticated());
        auto account = std::make_shared<KPLPublishingServiceItem>();
        account->setServiceType(china ? KPLPublishingServiceTypeEvernoteChina : KPLPublishingServiceTypeEvernote);
        account->setServiceKey(session->host());
        ASSERT_TRUE(app->publishingServiceManager()->addServiceItem(account));
        ASSERT_TRUE(app->publishingServiceManager()->removeServiceItem(account));
        EXPECT_FALSE(session->isAuthenticated()) << china;
    }
    SecretStore::setShared(previous);
}
