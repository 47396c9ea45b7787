/*
 * Runs Evernote sign-ins from the button press to the stored account, with a local note service
 * answering the requests. The fixture wires the sign-in flows to the sessions built by the
 * application's composition, so a press leads to a sheet, the browser double, the service's
 * callback and finally an account in the list with its credentials in the keyring. Keyring, alerts
 * and service addresses must be in place before the composition runs. Tests wait on a running
 * count of finished sign-ins and then look at the account list, the keyring, the session and the
 * alerts.
 */
#include "app/SharedServices.h"
#include "tests/publish/signin/SignInTestSupport.h"

#include "tests/support/StandIn.h"
#include "tests/support/TestSupport.h"
#include "tests/kit/AppDelegateHolder.h"
#include "launch/VornComposition.h"
#include "core/net/ServiceConfiguration.h"
#include "platform/keychain/MemorySecretStore.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/KPLAccountSignInFlows.h"
#include "publish/KPLExternalBrowser.h"
#include "publish/KPLOAuthWindowController.h"
#include "publish/core/KPLPublishingServiceManager.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace SignInTest;

namespace {

// Evernote sign-ins through the application delegate's session, against the note-service
// stand-in, with a browser whose user agrees at once and a keyring of memory.
class EvernoteSignInTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pane.watch(flows);
        SecretStore::setShared(secrets);
        app.owners().services->setAlertPresenter(alerts);
        flows.setPublishingServiceManager(&publishing);
        flows.setSheetPresenter([this](KPLOAuthWindowController *sheet, QWidget *window) {
            sheet->presentSheetForWindow(window);
            // The flag is read when the sheet is presented, not when the presenter is set, so a
            // test can clear it after SetUp to leave the sheet open with no browser involved.
            if (agree) {
                sheet->continueInBrowser();
            }
        });
        KPLExternalBrowser::setOpener([this](const QUrl &url) { return browser.open(url); });
        QObject::connect(&flows, &KPLAccountSignInFlows::signInFinished, [this] { ++finished; });
        QString error;
        ASSERT_TRUE(service.start(QStringLiteral("notestore.py"), {}, &error)) << error.toStdString();
        // Both the ordinary and the China host point at the same local service, so either button
        // can be tested. This must come before composePublishing, and after start(), since the
        // port is not known earlier.
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(
            {{"evernote.host", service.url("").toString()}, {"evernote.chinaHost", service.url("").toString()},
             {"evernote.consumerKey", "evernote-key"}, {"evernote.consumerSecret", "evernote-secret"},
             {"evernote.webURL", "https://www.evernote.example"}}));
        VornComposition::composePublishing(app.get());
        // The run's sessions, as the composition hands them to the Publishing pane's sign-ins.
        flows.setEvernoteSessions(VornComposition::evernoteSessions(app.get()));
        // As the composition connects the delegate's own list: its last account of a host gone,
        // the session signs out.
        QObject::connect(&publishing, &KPLPublishingServiceManager::lastNoteServiceAccountRemoved,
                         VornComposition::evernoteSessions(app.get()), &EvernoteSessions::signOutOfHost);
        // Host and port together serve as the account's service key and as the name of its keyring
        // entry.
        host = QStringLiteral("127.0.0.1:%1").arg(service.port());
    }
    void TearDown() override
    {
        // The opener captures this fixture, and both settings are process-wide, so they are
        // cleared before the members they refer to are destroyed.
        KPLExternalBrowser::setOpener(nullptr);
        SecretStore::setShared(nullptr);
    }
    // The count runs over the whole test: a second sign-in is awaited with 2, not with 1.
    bool waitFinished(int count) { return waitUntil([&] { return finished >= count; }); }

    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
    // Declaration order matters in these members: the manager is built from secrets, and flows
    // from the pane's window, so those must come first. Destruction runs the other way round.
    KPLPublishingServiceManager publishing{VornTest::homePath() + QStringLiteral("/support"), secrets};
    PaneDouble pane;
    AgreeingBrowser browser;
    KPLAccountSignInFlows flows{pane.window()};
    StandIn service;
    QString host;
    bool agree = true;
    int finished = 0;
};

TEST_F(EvernoteSignInTest, AddsTheAccountOnceWithItsSignInInTheKeyringOnly)
{
    QPushButton button;
    flows.addEvernoteServicesAction(&button);
    // The button is switched off within the action itself, before any answer, and comes back when
    // the sign-in ends.
    EXPECT_FALSE(button.isEnabled());
    ASSERT_TRUE(waitFinished(1));
    EXPECT_TRUE(button.isEnabled());
    EXPECT_TRUE(alerts->alerts.isEmpty());

    // Every request was signed as the service checks it.
    const QList<QJsonObject> requests = requestsWithoutRepeatedGets(service);
    ASSERT_EQ(requests.size(), 3); // request token, authorization (the browser), access token
    EXPECT_EQ(requests[0].value("status").toInt(), 200);
    EXPECT_EQ(requests[1].value("status").toInt(), 302);
    EXPECT_EQ(requests[2].value("status").toInt(), 200);

    const auto items = publishing.serviceItems();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->serviceType(), quint64(KPLPublishingServiceTypeEvernote));
    EXPECT_EQ(items[0]->serviceKey(), host);
    EXPECT_EQ(items[0]->name(), QStringLiteral("Evernote"));
    EXPECT_EQ(items[0]->url(), QStringLiteral("https://www.evernote.example"));
    // The keyring holds one JSON text per host, with the token and the note store's address side
    // by side.
    const SecretStore::ReadResult stored = secrets->read(QLatin1String(EvernoteSession::kKeychainService), host);
    ASSERT_TRUE(stored.found);
    const QJsonObject credentials = QJsonDocument::fromJson(stored.secret.toUtf8()).object();
    EXPECT_TRUE(credentials.value("token").toString().startsWith(QLatin1String("S=s1:")));
    EXPECT_EQ(credentials.value("noteStoreUrl").toString(), service.url("/shard/s1/notestore").toString());
    // The argument picks the session: false is the ordinary service, true the China one used by
    // the next test.
    EXPECT_TRUE(VornComposition::evernoteSessions(app.get())->session(false)->isAuthenticated());
    EXPECT_EQ(pane.servicesRefreshes, 1);

    // Again: already added, nothing new.
    flows.addEvernoteServicesAction(&button);
    ASSERT_TRUE(waitFinished(2));
    // The second round ends with an alert instead of a second account, and this is the first alert
    // of the test.
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].informativeText, QStringLiteral("Evernote service already added!"));
    EXPECT_EQ(publishing.serviceItems().size(), 1);

    // Removing the account signs the session out.
    ASSERT_TRUE(publishing.removeServiceItem(items[0]));
    // The removed account was the last of its host, so the signal connected in SetUp reaches
    // signOutOfHost, which drops both the session's sign-in and its keyring entry.
    EXPECT_FALSE(VornComposition::evernoteSessions(app.get())->session(false)->isAuthenticated());
    EXPECT_FALSE(secrets->read(QLatin1String(EvernoteSession::kKeychainService), host).found);
}

TEST_F(EvernoteSignInTest, TheButtonIsUsableAfterASecondWhileTheSignInIsOpen)
{
    agree = false;
    QPushButton button;
    flows.addEvernoteChinaServicesAction(&button);
    EXPECT_FALSE(button.isEnabled());
    ASSERT_TRUE(waitUntil([&] { return button.isEnabled(); }, 3000));
    // The button came back while the sign-in was still running: re-enabling it does not mean the
    // sign-in has finished.
    EXPECT_EQ(finished, 0);
    // The user closes the sheet: nothing is added, nothing is said.
    EvernoteSession *session = VornComposition::evernoteSessions(app.get())->session(true).get();
    ASSERT_TRUE(session);
    ASSERT_TRUE(session->signInSheet());
    // Cancelling still counts as a finished sign-in, which is why the wait below ends.
    session->signInSheet()->doCancel();
    ASSERT_TRUE(waitFinished(1));
    EXPECT_TRUE(alerts->alerts.isEmpty());
    EXPECT_TRUE(publishing.serviceItems().isEmpty());
    EXPECT_FALSE(session->isAuthenticated());
}

TEST_F(EvernoteSignInTest, ANoteStoreOutsideTheServicesSchemeIsRefused)
{
    // No service is contacted here; a session on its own judges addresses against its host.
    // Accepted is https on that host; plain http, a file address and an address carrying a user
    // name and password are turned down.
    EvernoteSession session;
    session.setHost(QStringLiteral("https://www.evernote.example"));
    EXPECT_TRUE(session.isAcceptableNoteStoreUrl(QUrl(QStringLiteral("https://www.evernote.example/shard/s1/notestore"))));
    EXPECT_FALSE(session.isAcceptableNoteStoreUrl(QUrl(QStringLiteral("http://www.evernote.example/shard/s1/notestore"))));
    EXPECT_FALSE(session.isAcceptableNoteStoreUrl(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(session.isAcceptableNoteStoreUrl(QUrl(QStringLiteral("https://user:pw@www.evernote.example/x"))));
    // setHost was given a full address, but host() returns it without the scheme.
    EXPECT_EQ(session.host(), QStringLiteral("www.evernote.example"));
}

} // namespace
