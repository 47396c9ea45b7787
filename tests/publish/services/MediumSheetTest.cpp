// Medium against a stand-in of its API: the account dialog checks the integration token and makes
// the account; the sheet uploads every image as one "image" part, posts seven keys, opens the
// post, and tells about failed uploads after the post went out.
#include "tests/publish/services/ServiceSheetTestSupport.h"

#include "app/KPLDialogButtonTag.h"
#include "publish/KPLNewPublishingMediumWindowController.h"
#include "publish/KPLPublishingToMediumWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

using MediumSheet = KPLPublishingToMediumWindowController;
using Dialog = KPLNewPublishingMediumWindowController;

class MediumTest : public ServiceSheetTest
{
protected:
    void start(const QStringList &args = {}) { startService(QStringLiteral("medium.py"), {QStringLiteral("medium.apiHost")}, args); }

    // The service key holds the user id that ends up in the post address: with u-5303d74c the post
    // is expected at /v1/users/u-5303d74c/posts.
    KPLPublishingServiceItemPtr mediumAccount(const QString &token = QStringLiteral("medium-token"))
    {
        auto account = serviceAccount(18, token);
        account->setServiceKey(QStringLiteral("u-5303d74c"));
        return account;
    }
    void open(MediumSheet &sheet, KPLDocument *document, const KPLPublishingServiceItemPtr &account)
    {
        // Observing is done while the window is not yet loaded, so opening the same sheet again
        // does not connect a second time and record each tag twice.
        if (!sheet.isWindowLoaded()) {
            observe(&sheet);
            sheet.setDoc(document);
        }
        sheet.setServiceItem(account);
        sheet.setDoc(document);
        // Called for its effect, not its result: the window is there before a test touches the
        // controls.
        sheet.window();
    }
    bool publish(MediumSheet &sheet)
    {
        // Tags pile up over a test, so a new one is told by the count before the click. This lets
        // one sheet publish several times in a row.
        const qsizetype before = tags.size();
        sheet.okButton()->click();
        // An alert ends the wait only once the sheet has stopped publishing, because a failed run
        // may give no tag at all. The alert can therefore end the wait before the tag of the same
        // run is recorded.
        return waitFor([&] { return tags.size() > before || (!sheet.isPublishing() && !recorded->alerts.isEmpty()); });
    }
    // Types the token into the dialog, presses OK and waits for its answer.
    bool check(Dialog &dialog, const QString &token)
    {
        // Tags and alerts are added up because a refused token answers with an alert and an
        // accepted one with a tag; either raises the sum. Waiting for isChecking to end as well
        // leaves the dialog ready for the next press of OK.
        const qsizetype before = tags.size() + recorded->alerts.size();
        dialog.tbPublishToken()->setText(token);
        dialog.okButton()->click();
        return waitFor([&] { return tags.size() + recorded->alerts.size() > before && !dialog.isChecking(); });
    }
};

TEST_F(MediumTest, PublishUploadsEachImageAsOnePartPostsSevenKeysAndOpensThePost)
{
    start();
    auto document = documentWithImages({QStringLiteral("a.png")});
    MediumSheet sheet;
    open(sheet, document.get(), mediumAccount());
    EXPECT_TRUE(sheet.checkboxIsUpdate()->isHidden());
    sheet.tbCanonicalUrl()->setText(QStringLiteral("https://first.example/hello"));
    // The blank entry between the commas must be dropped: the post below carries two tags, "qt"
    // and "writing".
    sheet.tbTokenTags()->setText(QStringLiteral("qt, ,writing"));
    sheet.puLicense()->setCurrentIndex(sheet.puLicense()->findText(QStringLiteral("cc-40-by")));
    ASSERT_TRUE(publish(sheet));
    // The text of the first alert is added to a failure, and is empty when no alert was shown.
    ASSERT_EQ(tags, QList<int>{12}) << alertText(0).toStdString();

    const QList<QJsonObject> images = requestsTo(QStringLiteral("/v1/images"));
    ASSERT_EQ(images.size(), 1);
    // Looking up a key that is not there gives an empty object in Qt, so a part sent under another
    // name fails the comparisons below instead of stopping the test.
    const QJsonObject part = images[0]["files"].toObject()["image"].toObject();
    EXPECT_EQ(part["filename"].toString(), QStringLiteral("a.png"));
    EXPECT_EQ(part["type"].toString(), QStringLiteral("image/png"));
    EXPECT_EQ(images[0]["headers"].toObject()["authorization"].toString(), QStringLiteral("Bearer medium-token"));

    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/v1/users/u-5303d74c/posts"));
    ASSERT_EQ(posts.size(), 1);
    QJsonObject post = posts[0]["json"].toObject();
    // Taking the content out leaves six keys that can be compared as one object, so a key too many
    // fails the test just like one too few. The content is checked apart, since its HTML holds the
    // port of this run.
    const QString content = post.take(QStringLiteral("content")).toString();
    EXPECT_TRUE(content.contains(QStringLiteral("src=\"http://127.0.0.1:%1/images/1.png\"").arg(service.port()))) << content.toStdString();
    EXPECT_EQ(post, (QJsonObject{{QStringLiteral("title"), QStringLiteral("Hello Blog")},
                                 {QStringLiteral("contentFormat"), QStringLiteral("html")},
                                 {QStringLiteral("canonicalUrl"), QStringLiteral("https://first.example/hello")},
                                 {QStringLiteral("tags"), QJsonArray{QStringLiteral("qt"), QStringLiteral("writing")}},
                                 {QStringLiteral("publishStatus"), QStringLiteral("public")},
                                 {QStringLiteral("license"), QStringLiteral("cc-40-by")}}));
    EXPECT_EQ(opened, QStringList{QStringLiteral("http://127.0.0.1:%1/p/p1").arg(service.port())}) << "the post, not the blog";
    EXPECT_EQ(sheet.publishUpdateData(), nullptr) << "Medium posts are always new";
}

TEST_F(MediumTest, StatusItemsSendMediumsStatuses)
{
    start();
    auto document = libraryDocument("# T\n\nNo images.\n");
    MediumSheet sheet;
    open(sheet, document.get(), mediumAccount());
    const struct {
        int tag;
        const char *status;
    } cases[] = {{MediumSheet::StatusPublic, "public"}, {MediumSheet::StatusDraft, "draft"}, {MediumSheet::StatusUnlisted, "unlisted"}};
    for (const auto &c : cases) {
        // The same sheet posts three times; clearing the log leaves one post to find in each
        // round.
        service.clearRequests();
        // The item is found by the tag stored as its data, so the test does not depend on the
        // order or the wording of the list.
        sheet.puStatus()->setCurrentIndex(sheet.puStatus()->findData(c.tag));
        ASSERT_TRUE(publish(sheet));
        const QList<QJsonObject> posts = requestsTo(QStringLiteral("/v1/users/.*"));
        ASSERT_EQ(posts.size(), 1);
        EXPECT_EQ(posts[0]["json"].toObject()["publishStatus"].toString(), QLatin1String(c.status));
        EXPECT_TRUE(requestsTo(QStringLiteral("/v1/images")).isEmpty());
    }
}

TEST_F(MediumTest, OneFailedUploadOfThreeStillPostsAndThenOneAlertSaysWhy)
{
    start({QStringLiteral("--refuse-image"), QStringLiteral("c.png")});
    auto document = documentWithImages({QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")});
    MediumSheet sheet;
    open(sheet, document.get(), mediumAccount());
    ASSERT_TRUE(publish(sheet));
    // publish may have returned on the alert alone, so the tag is waited for here. The result can
    // be dropped because the next line checks the tags.
    waitFor([&] { return !tags.isEmpty(); });
    EXPECT_EQ(tags, QList<int>{12});
    ASSERT_EQ(recorded->alerts.size(), 1);
    // The bar comes from alertText, which joins heading and body with it. The space at the end
    // belongs to the compared text.
    EXPECT_EQ(alertText(0), QStringLiteral("Error:|Request failed with status 400: Image type is not supported. "));
    const QString content = requestsTo(QStringLiteral("/v1/users/.*"))[0]["json"].toObject()["content"].toString();
    // Of three images, a.png and b.png get uploaded addresses and c.png keeps its local one, so a
    // failed upload leaves its image in the body as it was.
    EXPECT_EQ(content.count(QStringLiteral("src=\"http://127.0.0.1:")), 2);
    EXPECT_TRUE(content.contains(QStringLiteral("src=\"media/%1/c.png\"").arg(kDoc)));
}

TEST_F(MediumTest, TheDialogNamesARefusedTokenAndMakesTheAccountFromTheProfile)
{
    start();
    Dialog dialog;
    observe(&dialog);
    dialog.clearServiceData();
    // Opening returns at once, unlike exec, so the test can go on typing and clicking.
    dialog.window()->open();
    EXPECT_EQ(dialog.tbPublishToken()->echoMode(), QLineEdit::Password);

    // A token of blanks counts as empty: it is turned down before any request is sent, and the
    // focus goes to the field to fill in.
    ASSERT_TRUE(check(dialog, QStringLiteral("  ")));
    EXPECT_EQ(alertText(0), QStringLiteral("Error:|Please fill integration Token!"));
    EXPECT_EQ(dialog.window()->focusWidget(), dialog.tbPublishToken());
    EXPECT_TRUE(service.requests().isEmpty());

    ASSERT_TRUE(check(dialog, QStringLiteral("wrong-token")));
    EXPECT_EQ(alertText(1), QStringLiteral("Error:|The integration Token is invalid or has been revoked."));

    // The token is right this time and the server fails, so the text has to report the status and
    // the server's message. A user told that the token was revoked would replace a good one.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/v1/me")}, {QStringLiteral("status"), 500},
        {QStringLiteral("json"), QJsonObject{{QStringLiteral("errors"), QJsonArray{QJsonObject{{QStringLiteral("message"), QStringLiteral("Server trouble")}}}}}}}}}}));
    ASSERT_TRUE(check(dialog, QStringLiteral("medium-token")));
    EXPECT_EQ(alertText(2), QStringLiteral("Error:|Request failed with status 500: Server trouble.")) << "not called revoked";

    // An empty scenario takes the failing route away, so the same token now gets the profile.
    ASSERT_TRUE(service.setScenario(QJsonObject{}));
    ASSERT_TRUE(check(dialog, QStringLiteral("medium-token")));
    // A single tag after four presses of OK: the three refused ones gave alerts and left the
    // dialog open for another try.
    ASSERT_EQ(tags, QList<int>{12});
    const auto item = lastUserInfo.value(QStringLiteral("serviceItem")).value<KPLPublishingServiceItemPtr>();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->serviceType(), 18u);
    EXPECT_EQ(item->name(), QStringLiteral("Jamie Doe (@jamie)"));
    EXPECT_EQ(item->serviceKey(), QStringLiteral("u-5303d74c"));
    EXPECT_EQ(item->url(), QStringLiteral("https://medium.example/@jamie"));
    EXPECT_EQ(item->blogId(), 11);
    EXPECT_FALSE(item->serviceValue().isEmpty());
    // The token travels beside the account in the signal, not inside the item; the item carries
    // just the name its secret is kept under.
    EXPECT_EQ(lastUserInfo.value(QStringLiteral("password")).toString(), QStringLiteral("medium-token"));
    EXPECT_EQ(recorded->alerts.size(), 3);
    for (const KPLAlert &alert : recorded->alerts) {
        EXPECT_FALSE(alert.informativeText.contains(QStringLiteral("wrong-token"))) << "no token in any text";
        EXPECT_FALSE(alert.informativeText.contains(QStringLiteral("medium-token"))) << "no token in any text";
    }
}

TEST_F(MediumTest, AccountNamesComeFromTheProfileNameAndUserName)
{
    // The two fields are not treated alike. Without a user name the brackets stay, as "Ann (@)";
    // without a name the fixed text is used, even though "ann" is known.
    const struct {
        QJsonObject profile;
        const char *name;
    } cases[] = {
        {{{QStringLiteral("name"), QStringLiteral("Ann")}, {QStringLiteral("username"), QStringLiteral("ann")}}, "Ann (@ann)"},
        {{{QStringLiteral("name"), QStringLiteral("Ann")}}, "Ann (@)"},
        {{{QStringLiteral("username"), QStringLiteral("ann")}}, "Medium's Blog"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Dialog::serviceItemFromProfile(c.profile)->name(), QLatin1String(c.name));
    }
    // The secret is stored under serviceValue, so two accounts with the same value would share one
    // token. Two equal, empty profiles must still give different values.
    EXPECT_NE(Dialog::serviceItemFromProfile({})->serviceValue(), Dialog::serviceItemFromProfile({})->serviceValue())
        << "each account gets a keychain name of its own";
}

TEST_F(MediumTest, CancelDuringTheTokenCheckEndsTheDialogWithNoAccount)
{
    start();
    Dialog dialog;
    observe(&dialog);
    dialog.window()->open();
    // The delay keeps the answer pending, so that Cancel is pressed while the check is running.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/v1/me")}, {QStringLiteral("delay"), 1.0}}}}}));
    dialog.tbPublishToken()->setText(QStringLiteral("medium-token"));
    dialog.okButton()->click();
    EXPECT_TRUE(dialog.cancelButton()->isEnabled());
    // With OK disabled a second check cannot be started over the running one, while Cancel stays
    // usable.
    EXPECT_FALSE(dialog.okButton()->isEnabled());
    dialog.cancelButton()->click();
    // Events run on long enough for a late answer to show itself. If the cancelled check still
    // reported, there would be a second tag or an alert.
    settle(1500);
    EXPECT_EQ(tags, QList<int>{KPLDialogButtonTagCancel});
    EXPECT_TRUE(recorded->alerts.isEmpty());
}

TEST_F(MediumTest, TheNoteLinksToTheSettingsPageOnTheConfiguredHost)
{
    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("medium.webHost"), QStringLiteral("medium.example")}}));
    Dialog dialog;
    dialog.window();
    EXPECT_TRUE(dialog.lbNote()->text().contains(QStringLiteral("<a href=\"https://medium.example/me/settings\"")));
    // Emitting the signal does the work of a click on the link; the address then reaches the
    // recording opener and no browser.
    emit dialog.lbNote()->linkActivated(QStringLiteral("https://medium.example/me/settings"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://medium.example/me/settings")});

    // The quote and the bracket in this value would end the href attribute and add markup of their
    // own, so the note has to fall back to plain text.
    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("medium.webHost"), QStringLiteral("evil.example/\"><b>")}}));
    Dialog other;
    other.window();
    EXPECT_EQ(other.lbNote()->textFormat(), Qt::PlainText) << "a host that is no host name gives no link";
}

} // namespace
