// The Publishing pane with real account lists in a data folder and a keyring of memory: which
// rows can be edited, reordering by drag (kept after a restart), removal with its secrets, the
// WizNote dialog adding and editing, refused secrets, and the export file through the panels.
#include "tests/kit/AppDelegateHolder.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "app/QueuedFilePanel.h"
#include "app/SharedServices.h"
#include "platform/keychain/MemorySecretStore.h"
#include "platform/NotificationCenter.h"
#include "publish/EvernoteSession.h"
#include "publish/EvernoteSessions.h"
#include "publish/KPLNewPublishingWizNoteWindowController.h"
#include "publish/KPLNewPublishingWordpressWindowController.h"
#include "publish/KPLPublishPreferencesViewController.h"
#include "publish/core/KPLPublishingAccountsFile.h"
#include "publish/KPLPublishingServiceItemView.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {

using Pane = KPLPublishPreferencesViewController;

// Alerts recorded; a question gets `answer`.
using Alerts = RecordingAlertPresenter;

// The keyring of the run: it counts the sign-outs of each note-service host.
struct CountingSecrets : MemorySecretStore {
    QHash<QString, int> signOuts;
    bool remove(const QString &service, const QString &account, QString *error = nullptr) override
    {
        // Counting comes before the base call and ignores its result, so a sign-out of a host with
        // no stored session still counts. The removal test relies on this: it never signs in to
        // app.yinxiang.com, yet expects 1 there. Removals of publishing or image secrets go under
        // other service names and are not counted.
        if (service == QLatin1String(EvernoteSession::kKeychainService)) {
            ++signOuts[account];
        }
        return MemorySecretStore::remove(service, account, error);
    }
};

// The run's note-service sessions, on hosts of their own.
std::shared_ptr<EvernoteSession> makeSession(bool china)
{
    // The session is handed no store here. The tests sign it in by writing to the keyring that
    // SetUp() makes the shared one, under the host set below.
    auto session = std::make_shared<EvernoteSession>();
    session->setHost(china ? QStringLiteral("https://app.yinxiang.com") : QStringLiteral("https://www.evernote.com"));
    return session;
}

// Each test fills the managers through addPublishing() and addImage(), refreshes the pane, and
// then acts on the pane as a user would. The managers write to the data folder and to `secrets`,
// so restart() can drop the pane and both managers and build them again from what was stored.
// Results are read back from the pane's cells, the managers, the keyring and the recorded alerts.
class PublishingPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A folder per test: the tests of one run share the home folder.
        root = VornTest::homePath() + QLatin1Char('/')
            + QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        data = root + QStringLiteral("/data");
        // The presenter and the file panel must be in place before a pane can ask a question or
        // open a panel; otherwise a test would face real dialogs instead of recorded or queued
        // answers.
        app.owners().services->setAlertPresenter(alerts);
        app.owners().services->setFilePanel(panel);
        // The sessions and both managers end up on the same store: the sessions through the shared
        // store set here, the managers through `secrets`, which starts as the same object.
        SecretStore::setShared(keyring);
        restart();
    }
    void TearDown() override
    {
        // The pane goes while the managers and sessions it points to still exist. Clearing the
        // shared store afterwards keeps this test's keyring from leaking into the next one.
        pane.reset();
        SecretStore::setShared(nullptr);
    }

    // A fresh pane over the lists as stored in the data folder.
    void restart()
    {
        // The old pane holds plain pointers to the two managers, so it must be gone before the
        // assignments below destroy them.
        pane.reset();
        // The new manager takes whatever `data` and `secrets` hold at this moment. A test that
        // changes those members before calling restart() therefore gets a different installation.
        publishing = std::make_unique<KPLPublishingServiceManager>(data, secrets);
        // As the program connects the run's list.
        QObject::connect(publishing.get(), &KPLPublishingServiceManager::lastNoteServiceAccountRemoved, &sessions,
                         &EvernoteSessions::signOutOfHost);
        images = std::make_unique<KPLImagesUploadServiceManager>(data, secrets);
        pane = std::make_unique<Pane>();
        pane->setPublishingServiceManager(publishing.get());
        pane->setImagesUploadServiceManager(images.get());
        pane->setEvernoteSessions(&sessions);
        // The rows are filled once restart() returns: the drag test reads the names right after it
        // without calling updateServicesListUI().
        pane->view()->show();
    }

    // Adds an account straight to the manager, bypassing the pane, so a test has to call
    // updateServicesListUI() before it looks at rows. An empty `secret` means the keyring is not
    // touched.
    KPLPublishingServiceItemPtr addPublishing(quint64 code, const QString &name, const QString &url = QString(),
                                              const QString &secret = QString())
    {
        auto item = std::make_shared<KPLPublishingServiceItem>();
        item->setServiceType(code);
        item->setName(name);
        item->setUrl(url);
        if (!secret.isEmpty()) {
            // The secret is stored before the item is added, so the item is complete by the time
            // the list takes it in.
            EXPECT_TRUE(publishing->storeSecret(*item, secret));
        }
        EXPECT_TRUE(publishing->addServiceItem(item));
        return item;
    }
    // What `serviceValue` means depends on the kind. For 201 the tests use it as the name of a
    // keyring entry they write themselves; for 203 it is the secret itself, which lands in the
    // keyring under the item's keychainAccount().
    KPLImagesUploadServiceItemPtr addImage(quint64 code, const QString &name, const QString &serviceValue = QString())
    {
        auto item = std::make_shared<KPLImagesUploadServiceItem>();
        item->setServiceType(code);
        item->setName(name);
        item->setApiURL(QStringLiteral("https://%1.example/").arg(name));
        item->setServiceKey(QStringLiteral("key-") + name);
        item->setServiceValue(serviceValue);
        EXPECT_TRUE(images->addServiceItem(item).ok());
        return item;
    }
    QStringList publishingNames() const
    {
        QStringList names;
        for (int row = 0; row < pane->tableView()->count(); ++row) {
            // The names come from the labels in the cells and not from the manager, so a stale or
            // wrongly ordered table is noticed.
            names << pane->cellAt(pane->tableView(), row)->lbServiceName()->text();
        }
        return names;
    }
    // `to` names the gap to drop into, counted before the row is taken out. With three rows, 0 to
    // 3 therefore means "below the last row". The result is false if the table gives no drag data
    // or refuses the drop.
    bool drag(int from, int to)
    {
        std::unique_ptr<QMimeData> mime(pane->tableViewWriteRows(pane->tableView(), {from}));
        return mime && pane->tableViewAcceptDrop(pane->tableView(), mime.get(), pane->tableView(), to);
    }
    static QDialog *dialogOf(QObject *controller)
    {
        if (auto *wiz = qobject_cast<KPLNewPublishingWizNoteWindowController *>(controller)) {
            return wiz->window();
        }
        return nullptr;
    }

    template <typename Signal>
    bool runUntil(Signal signal, void (Pane::*action)(QObject *))
    {
        bool ended = false;
        // Connected before the action runs, because the signal may come while the action is still
        // on the stack and would otherwise be missed.
        const auto connection = QObject::connect(pane.get(), signal, [&ended] { ended = true; });
        (pane.get()->*action)(nullptr);
        QDeadlineTimer deadline(5000);
        // Events are handled in slices of at most 20 ms, so the end is noticed quickly, and a
        // signal that never comes costs five seconds and returns false instead of hanging the run.
        while (!ended && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        // The lambda refers to the local `ended`, so the connection must not outlive this call;
        // the pane does and could emit again.
        QObject::disconnect(connection);
        return ended;
    }
    // True says that the export ended, not that a file was written: cancelling the warning
    // finishes it too. Tests must check the file as well.
    bool exportNow() { return runUntil(&Pane::exportDidFinish, &Pane::exportServicesAction); }
    bool importNow() { return runUntil(&Pane::importDidFinish, &Pane::importServicesAction); }

    QString root;
    QString data;
    AppDelegateHolder app = AppDelegateHolder::made();
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    std::shared_ptr<CountingSecrets> keyring = std::make_shared<CountingSecrets>();
    // What the managers use. It starts out as the counting keyring, but a test may replace it to
    // play another machine; `keyring` and the shared store then stay as they were.
    std::shared_ptr<MemorySecretStore> secrets = keyring;
    // Declared before the managers and the pane, so it is destroyed after them. The publishing
    // manager is connected to it and the pane holds its address.
    EvernoteSessions sessions{&makeSession};
    std::unique_ptr<KPLPublishingServiceManager> publishing;
    std::unique_ptr<KPLImagesUploadServiceManager> images;
    std::unique_ptr<Pane> pane;
};

TEST_F(PublishingPaneTest, RowsShowTheAccountsAndEditIsOnlyForKindsWithADialog)
{
    // Rows appear in the order of adding, so row n belongs to codes[n] in the checks below. Only
    // the first account, code 10, is given no address.
    const quint64 codes[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    for (const quint64 code : codes) {
        addPublishing(code, QStringLiteral("P%1").arg(code), code == 10 ? QString() : QStringLiteral("https://p.example/"));
    }
    for (const quint64 code : {200, 201, 202, 203, 204}) {
        addImage(code, QStringLiteral("I%1").arg(code), QStringLiteral("sv-%1").arg(code));
    }
    pane->updateServicesListUI();
    pane->updateImagesUploadServicesListUI();
    ASSERT_EQ(pane->tableView()->count(), 11);
    for (int row = 0; row < 11; ++row) {
        const quint64 code = codes[row];
        // Five of the eleven kinds can be edited. A kind that gains or loses its dialog has to be
        // changed here too.
        const bool editable = code == 10 || code == 12 || code == 13 || code == 14 || code == 19;
        EXPECT_EQ(pane->cellAt(pane->tableView(), row)->editServiceButton()->isEnabled(), editable) << code;
    }
    EXPECT_EQ(pane->cellAt(pane->tableView(), 0)->lbServiceURL()->text(), QString()) << "no address, an empty line";
    EXPECT_EQ(pane->cellAt(pane->tableView(), 1)->lbServiceURL()->text(), QStringLiteral("https://p.example/"));
    ASSERT_EQ(pane->tableViewImageUploads()->count(), 5);
    for (int row = 0; row < 5; ++row) {
        // Rows 0 and 1 are codes 200 and 201, which cannot be edited; rows 2 to 4 are 202 to 204,
        // which can.
        EXPECT_EQ(pane->cellAt(pane->tableViewImageUploads(), row)->editServiceButton()->isEnabled(), row >= 2) << row;
    }
    EXPECT_EQ(pane->cellAt(pane->tableViewImageUploads(), 2)->lbServiceURL()->text(), QStringLiteral("https://I202.example/"));
}

TEST_F(PublishingPaneTest, DraggingReordersThePublishingListAndTheOrderSurvivesARestart)
{
    for (const char *name : {"first", "second", "third"}) {
        addPublishing(10, QLatin1String(name));
    }
    pane->updateServicesListUI();
    // The moves build on each other. The first leaves "first" in row 2, and the second takes row 2
    // back to the top, which restores the starting order for the third. Dropping a row onto itself
    // is accepted and changes nothing.
    const struct {
        int from, to;
        QStringList order;
    } moves[] = {
        {0, 3, {"second", "third", "first"}}, // the first below the third
        {2, 0, {"first", "second", "third"}}, // the last above the first
        {1, 1, {"first", "second", "third"}}, // onto itself
    };
    for (const auto &move : moves) {
        ASSERT_TRUE(drag(move.from, move.to));
        EXPECT_EQ(publishingNames(), move.order) << move.from << "->" << move.to;
    }
    // The moves above end in the order of adding, which a reload could show even if no drag had
    // been saved. One more drag makes the stored order differ from it.
    ASSERT_TRUE(drag(0, 3));
    restart();
    EXPECT_EQ(publishingNames(), (QStringList{"second", "third", "first"}));

    // Only drags from the publishing list land, and only there.
    std::unique_ptr<QMimeData> mime(pane->tableViewWriteRows(pane->tableView(), {0}));
    // The image list produces no drag data at all, so the drops below borrow valid data from the
    // publishing list. They are refused because one of the two tables is the wrong one, not
    // because of the data.
    EXPECT_EQ(pane->tableViewWriteRows(pane->tableViewImageUploads(), {0}), nullptr);
    EXPECT_FALSE(pane->tableViewAcceptDrop(pane->tableView(), mime.get(), pane->tableViewImageUploads(), 3));
    EXPECT_FALSE(pane->tableViewAcceptDrop(pane->tableViewImageUploads(), mime.get(), pane->tableView(), 3));
    QMimeData garbage;
    // The right format with unreadable content must be refused without touching the list, which
    // the last check confirms.
    garbage.setData(QLatin1String(Pane::kDragType), "not an archive");
    EXPECT_FALSE(pane->tableViewAcceptDrop(pane->tableView(), &garbage, pane->tableView(), 0));
    EXPECT_EQ(publishingNames(), (QStringList{"second", "third", "first"}));
}

TEST_F(PublishingPaneTest, RemovalAsksThenDeletesTheAccountAndItsSecret)
{
    const auto blog = addPublishing(10, QStringLiteral("Blog"), QString(), QStringLiteral("pw"));
    addPublishing(15, QStringLiteral("Evernote"));
    addPublishing(16, QStringLiteral("Yinxiang"));
    const auto imgur = addImage(201, QStringLiteral("imgur"), QStringLiteral("IMGUR-SV"));
    // addImage() only names this entry; the refresh token behind it is written by hand, so that
    // its removal can be observed later.
    ASSERT_TRUE(secrets->write(QLatin1String(KPLImagesUploadServiceManager::kKeychainService), QStringLiteral("IMGUR-SV"),
                               QStringLiteral("refresh")));
    addImage(203, QStringLiteral("qiniu"), QStringLiteral("qiniu-secret"));
    // For this kind the name of the entry is asked of the item, since the value passed in was the
    // secret. The assertion below shows that adding the account moved the secret into the keyring.
    const QString qiniuAccount = images->serviceItems().last()->keychainAccount();
    ASSERT_TRUE(secrets->contains(QLatin1String(KPLImagesUploadServiceManager::kKeychainService), qiniuAccount));
    pane->updateServicesListUI();
    pane->updateImagesUploadServicesListUI();

    // The answer is the index of the button: 1 leaves all three accounts in place, 0 confirms.
    alerts->answer = 1; // Cancel
    // The action gets no row number; it finds the account through the row that holds the sending
    // button.
    pane->removeInstalledServiceAction(pane->cellAt(pane->tableView(), 0)->removeServiceButton());
    EXPECT_EQ(publishing->serviceItems().size(), 3);
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Delete the service?"));

    alerts->answer = 0;
    pane->removeInstalledServiceAction(pane->cellAt(pane->tableView(), 0)->removeServiceButton());
    EXPECT_FALSE(secrets->contains(QLatin1String(KPLPublishingServiceManager::kKeychainService), blog->serviceValue()));
    // With "Blog" gone, row 1 is "Yinxiang". The edit button is passed on purpose: another control
    // of the row identifies it just as well.
    pane->removeInstalledServiceAction(pane->cellAt(pane->tableView(), 1)->editServiceButton()); // China's row
    EXPECT_EQ(keyring->signOuts.value(QStringLiteral("app.yinxiang.com")), 1);
    // Each host is signed out separately. The "Evernote" account is still listed, so its host must
    // not be touched.
    EXPECT_EQ(keyring->signOuts.value(QStringLiteral("www.evernote.com")), 0);
    EXPECT_EQ(publishingNames(), QStringList{"Evernote"});

    // Row 0 is used twice: once "imgur" is removed, "qiniu" moves up into its place.
    pane->removeInstalledImagesUploadServiceAction(pane->cellAt(pane->tableViewImageUploads(), 0)->removeServiceButton());
    EXPECT_FALSE(secrets->contains(QLatin1String(KPLImagesUploadServiceManager::kKeychainService), QStringLiteral("IMGUR-SV")));
    pane->removeInstalledImagesUploadServiceAction(pane->cellAt(pane->tableViewImageUploads(), 0)->removeServiceButton());
    EXPECT_FALSE(secrets->contains(QLatin1String(KPLImagesUploadServiceManager::kKeychainService), qiniuAccount));
    // Guards against the secret itself having served as the name of a keyring entry.
    EXPECT_FALSE(secrets->contains(QLatin1String(KPLImagesUploadServiceManager::kKeychainService), QStringLiteral("qiniu-secret")));
    EXPECT_TRUE(images->serviceItems().isEmpty());
    (void)imgur;

    // A sender outside the rows does nothing.
    QPushButton stray;
    pane->removeInstalledServiceAction(&stray);
    // Three accounts less the two removed above leaves one.
    EXPECT_EQ(publishing->serviceItems().size(), 1);
}

TEST_F(PublishingPaneTest, RemovingTheLastAccountOfASignedInNoteServiceSignsItOutOnce)
{
    const QString host = QStringLiteral("www.evernote.com");
    const QString session = QLatin1String(EvernoteSession::kKeychainService);
    ASSERT_TRUE(secrets->write(session, host, QStringLiteral(R"({"token":"S=s1:U=1","noteStoreUrl":"https://www.evernote.com/shard/s1/notestore"})")));
    ASSERT_TRUE(sessions.session(false)->isAuthenticated());
    const auto account = addPublishing(15, QStringLiteral("Evernote"));
    account->setServiceKey(host);
    pane->updateServicesListUI();

    alerts->answer = 0;
    pane->removeInstalledServiceAction(pane->cellAt(pane->tableView(), 0)->removeServiceButton());
    EXPECT_TRUE(publishing->serviceItems().isEmpty());
    EXPECT_FALSE(sessions.session(false)->isAuthenticated());
    // Two paths lead to a sign-out here, the pane's own and the signal that restart() connects to
    // the sessions. Together they may remove the entry only once.
    EXPECT_EQ(keyring->signOuts.value(host), 1) << "the pane's sign-out is the only one";

    // Without the pane the list's own signal signs the session out, also once.
    ASSERT_TRUE(secrets->write(session, host, QStringLiteral(R"({"token":"S=s1:U=1","noteStoreUrl":"https://www.evernote.com/shard/s1/notestore"})")));
    ASSERT_TRUE(sessions.session(false)->isAuthenticated());
    const auto again = addPublishing(15, QStringLiteral("Evernote"));
    again->setServiceKey(host);
    // Goes to the manager directly, so no question is asked and just the connection made in
    // restart() can end the session. The count runs on from the first half: 1 + 1 = 2.
    ASSERT_TRUE(publishing->removeServiceItem(again));
    EXPECT_FALSE(sessions.session(false)->isAuthenticated());
    EXPECT_EQ(keyring->signOuts.value(host), 2);
}

TEST_F(PublishingPaneTest, WizNoteDialogAddsThenEditsAnAccount)
{
    pane->addWizNoteServicesAction();
    EXPECT_EQ(pane->openedDialogName(), QStringLiteral("wizNoteWC"));
    // The pane keeps one controller for adding and editing, which is why this pointer still serves
    // when the edit button is used below.
    KPLNewPublishingWizNoteWindowController *dialog = pane->wizNoteWC();
    ASSERT_TRUE(dialog->window()->isVisible());

    dialog->okButton()->click(); // no address
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].informativeText, QStringLiteral("Please fill WizNote Post Email!"));
    EXPECT_TRUE(dialog->window()->isVisible());

    dialog->tbPublishEmail()->setText(QStringLiteral("me@mail.wiz.cn"));
    dialog->checkboxIsUseCMDV()->setChecked(true);
    dialog->okButton()->click();
    EXPECT_FALSE(dialog->window()->isVisible());
    // The dialog ends with 1 for OK and 0 for Cancel.
    EXPECT_EQ(dialog->window()->result(), 1);
    ASSERT_EQ(publishing->serviceItems().size(), 1);
    const KPLPublishingServiceItemPtr added = publishing->serviceItems().first();
    EXPECT_EQ(added->serviceType(), 19u);
    // The name was left alone in the dialog, so the account gets this one.
    EXPECT_EQ(added->name(), QStringLiteral("Post WizNote by Email"));
    // The address is kept as the service key in the list itself, and the check box becomes exNum1,
    // 1 for on and 0 for off. This kind has no secret.
    EXPECT_EQ(added->serviceKey(), QStringLiteral("me@mail.wiz.cn"));
    EXPECT_EQ(added->exNum1(), 1);
    EXPECT_TRUE(added->serviceValue().isEmpty()) << "nothing in the keyring";
    EXPECT_EQ(publishingNames(), QStringList{"Post WizNote by Email"});

    pane->editInstalledServiceAction(pane->cellAt(pane->tableView(), 0)->editServiceButton());
    ASSERT_TRUE(dialog->window()->isVisible());
    EXPECT_EQ(dialog->tbPublishEmail()->text(), QStringLiteral("me@mail.wiz.cn"));
    EXPECT_TRUE(dialog->checkboxIsUseCMDV()->isChecked());
    dialog->tbBlogName()->setText(QStringLiteral("Notes"));
    dialog->checkboxIsUseCMDV()->setChecked(false);
    dialog->okButton()->click();
    EXPECT_FALSE(dialog->window()->isVisible());
    // Reloading proves that the edit reached the file and not just the object in memory. It also
    // replaces the pane, so the lines after it ask the new pane for its dialog instead of using
    // `dialog`. One account in the list shows that editing did not add a second.
    restart();
    ASSERT_EQ(publishing->serviceItems().size(), 1);
    EXPECT_EQ(publishing->serviceItems().first()->name(), QStringLiteral("Notes"));
    EXPECT_EQ(publishing->serviceItems().first()->exNum1(), 0);

    // Cancel ends the dialog with nothing added.
    pane->addWizNoteServicesAction();
    pane->wizNoteWC()->cancelButton()->click();
    EXPECT_FALSE(pane->wizNoteWC()->window()->isVisible());
    EXPECT_EQ(pane->wizNoteWC()->window()->result(), 0);
    EXPECT_EQ(publishing->serviceItems().size(), 1);
}

TEST_F(PublishingPaneTest, AnAccountWhoseSecretTheKeyringRefusesIsNotAdded)
{
    pane->addWordpressServicesAction();
    EXPECT_EQ(pane->openedDialogName(), QStringLiteral("wordpressWC"));
    auto item = std::make_shared<KPLPublishingServiceItem>();
    item->setServiceType(10);
    item->setName(QStringLiteral("Refused"));
    secrets->setFailing(true);
    // Emitting the dialog's signal runs the pane's handler as a finished dialog would, without
    // filling in the form or contacting a blog.
    emit pane->wordpressWC()->buttonClicked(12, item, QStringLiteral("pw"));
    EXPECT_TRUE(publishing->serviceItems().isEmpty());
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_EQ(alerts->alerts[0].messageText, QStringLiteral("Error:"));
    // The dialog closes even though the account was refused; the alert is what tells the user.
    EXPECT_FALSE(pane->wordpressWC()->window()->isVisible());

    secrets->setFailing(false);
    pane->addWordpressServicesAction();
    // The same item goes through once the keyring works again, so the refusal left nothing behind
    // that blocks a retry.
    emit pane->wordpressWC()->buttonClicked(12, item, QStringLiteral("pw"));
    ASSERT_EQ(publishing->serviceItems().size(), 1);
    EXPECT_EQ(publishing->readSecret(*item).secret, QStringLiteral("pw"));
    EXPECT_EQ(publishingNames(), QStringList{"Refused"});
}

TEST_F(PublishingPaneTest, ExportAsksFirstAndImportAddsTheAccountsToAnotherInstallation)
{
    addPublishing(10, QStringLiteral("Blog"), QStringLiteral("https://blog.example/"), QStringLiteral("pw"));
    addImage(201, QStringLiteral("imgur"), QStringLiteral("IMGUR-SV"));
    ASSERT_TRUE(secrets->write(QLatin1String(KPLImagesUploadServiceManager::kKeychainService), QStringLiteral("IMGUR-SV"),
                               QStringLiteral("refresh")));
    const QString file = root + QStringLiteral("/all.vornPublishData");

    alerts->answer = 1; // the warning's Cancel
    // No answer is queued for the save panel, as Cancel must end the export before the panel
    // opens. The later check that one panel was shown over both exports confirms it.
    ASSERT_TRUE(exportNow());
    EXPECT_FALSE(QFile::exists(file));
    ASSERT_EQ(alerts->count(), 1);
    EXPECT_TRUE(alerts->alerts[0].informativeText.contains(QStringLiteral("Anyone with the file")));

    alerts->answer = 0;
    panel->queueSaveAnswer(file);
    ASSERT_TRUE(exportNow());
    ASSERT_TRUE(QFile::exists(file));
    // QFile::permissions() can also report the bits of the current user, so the comparison is
    // limited to owner, group and others. The file carries secrets in readable form, hence owner
    // access only.
    const QFileDevice::Permissions everyone = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFile::permissions(file) & everyone, QFile::ReadOwner | QFile::WriteOwner) << "mode 600";
    ASSERT_EQ(panel->savePanelsShown().size(), 1);
    EXPECT_EQ(panel->savePanelsShown()[0].allowedFileTypes, QStringList{"vornPublishData"});

    // Another installation: empty lists, an empty keyring.
    data = root + QStringLiteral("/other");
    // Replacing the store along with the folder means that a secret found after the import can
    // only have come from the file.
    secrets = std::make_shared<MemorySecretStore>();
    restart();
    panel->queueOpenAnswer({file});
    ASSERT_TRUE(importNow());
    EXPECT_EQ(publishingNames(), QStringList{"Blog"});
    EXPECT_EQ(pane->imagesUploadServicesData().size(), 1);
    EXPECT_EQ(publishing->readSecret(*publishing->serviceItems().first()).secret, QStringLiteral("pw"));
    // The closing quote makes this match a JSON string that ends in "pw": the imported password
    // belongs in the keyring and must not appear in the account list on disk.
    EXPECT_FALSE(VornTest::readFile(data + QLatin1Char('/') + QLatin1String(KPLPublishingServiceManager::kFileName))
                     .contains("pw\""));
    panel->queueOpenAnswer({file});
    ASSERT_TRUE(importNow());
    EXPECT_EQ(publishing->serviceItems().size(), 1) << "a second import adds nothing";
}

} // namespace
