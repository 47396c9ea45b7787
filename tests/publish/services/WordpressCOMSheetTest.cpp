// The WordPress.com sheet against a stand-in of the REST API: categories, one upload of all new
// images, the post and its record; an update shows the fetched post and uploads nothing; failures
// and Cancel leave no record.
#include "tests/publish/services/ServiceSheetTestSupport.h"

#include "publish/KPLPublishingToWordpressCOMWindowController.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using WordpressComSheet = KPLPublishingToWordpressCOMWindowController;

// Each test goes through the same stages: start() brings up the local service, open() loads a
// sheet, tick() picks categories and publish() presses OK and waits. Outcomes are read from lists
// inherited from the base fixture: tags gets 12 after a finished publish and 11 after Cancel,
// recorded->alerts holds failures, and opened holds the addresses handed to the browser.
class WordpressCOMSheetTest : public ServiceSheetTest
{
protected:
    void start(const QStringList &args = {}) { startService(QStringLiteral("wpcom.py"), {QStringLiteral("wpcom.apiHost")}, args); }

    // Opens the sheet the way a main window does and waits for what it loads.
    void open(WordpressComSheet &sheet, KPLDocument *document, const KPLPublishingServiceItemPtr &account)
    {
        // Observing happens once per sheet, before its window exists; calling open() again on a
        // loaded sheet skips this block and just hands over the account and document.
        if (!sheet.isWindowLoaded()) {
            observe(&sheet);
            sheet.setDoc(document);
        }
        sheet.setServiceItem(account);
        sheet.setDoc(document);
        sheet.window();
        // Both loads must be over before a test reads the fields, since the category list and the
        // fetched post fill them asynchronously. A timeout here returns from open() alone: the
        // test is marked failed but its body runs on.
        ASSERT_TRUE(waitFor([&] { return !sheet.isLoadingCategories() && !sheet.isFetchingPost(); }));
    }

    // The iterator walks nested rows too, so a child category is found as easily as a top one.
    // Each row with the name is ticked, duplicates included, and a name that matches nothing is
    // passed over without a failure.
    static void tick(WordpressComSheet &sheet, const QString &name)
    {
        for (QTreeWidgetItemIterator it(sheet.outlineView()); *it; ++it) {
            if ((*it)->text(0) == name) {
                (*it)->setCheckState(0, Qt::Checked);
            }
        }
    }
    // Names come back in tree order, and a partially checked row does not count.
    static QStringList checkedNames(WordpressComSheet &sheet)
    {
        QStringList names;
        for (QTreeWidgetItemIterator it(sheet.outlineView()); *it; ++it) {
            if ((*it)->checkState(0) == Qt::Checked) {
                names << (*it)->text(0);
            }
        }
        return names;
    }
    bool publish(WordpressComSheet &sheet)
    {
        // The count is taken before the click so that an outcome arriving during the click is
        // still noticed. Tags and alerts are added together because either may end an attempt:
        // with one alert already shown, before is 1 and a second alert satisfies the wait. A true
        // result therefore means "ended", not "succeeded", and callers check which list grew.
        const qsizetype before = tags.size() + recorded->alerts.size();
        sheet.okButton()->click();
        return waitFor([&] { return tags.size() + recorded->alerts.size() > before && !sheet.isPublishing(); });
    }
    static QJsonObject form(const QJsonObject &request) { return request.value(QStringLiteral("form")).toObject(); }
};

TEST_F(WordpressCOMSheetTest, FirstPublishUploadsBothImagesInOneRequestAndRecordsThePost)
{
    start();
    auto document = documentWithImages({QStringLiteral("a.png"), QStringLiteral("b.png")});
    const auto account = serviceAccount(11, QStringLiteral("wpcom-token"), 7001);
    WordpressComSheet sheet;
    open(sheet, document.get(), account);
    EXPECT_EQ(sheet.tbTitle()->text(), QStringLiteral("Hello Blog"));
    // With no record yet, the address field is filled from the document's title, the space turned
    // into a hyphen, and the update box stays hidden.
    EXPECT_EQ(sheet.tbCustomURL()->text(), QStringLiteral("Hello-Blog"));
    EXPECT_TRUE(sheet.checkboxIsUpdate()->isHidden());
    tick(sheet, QStringLiteral("Qt"));
    ASSERT_TRUE(publish(sheet));
    EXPECT_EQ(tags, QList<int>{12}) << alertText(0).toStdString();

    const QList<QJsonObject> categories = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/categories/"));
    ASSERT_EQ(categories.size(), 1);
    // The account's 7001 is the site in the path, and its token travels in the header, not in the
    // query.
    EXPECT_EQ(categories[0]["query"].toObject()["number"].toString(), QStringLiteral("900"));
    EXPECT_EQ(categories[0]["headers"].toObject()["authorization"].toString(), QStringLiteral("BEARER wpcom-token"));

    const QList<QJsonObject> uploads = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/media/new"));
    // Two images must still make one request, with both files as parts under the same field name.
    // Their order matters: the service numbers the files as they come, so a.png is expected as 501
    // and b.png as 502 below.
    ASSERT_EQ(uploads.size(), 1);
    const QJsonArray parts = uploads[0]["fileList"].toArray();
    ASSERT_EQ(parts.size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(parts[i]["name"].toString(), QStringLiteral("media[]"));
        EXPECT_EQ(parts[i]["filename"].toString(), i == 0 ? QStringLiteral("a.png") : QStringLiteral("b.png"));
        EXPECT_EQ(parts[i]["type"].toString(), QStringLiteral("image/png"));
    }

    const QList<QJsonObject> posts = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/posts/new"));
    ASSERT_EQ(posts.size(), 1);
    const QJsonObject fields = form(posts[0]);
    // The port differs from run to run, so the expected addresses are put together from the
    // running service.
    const QString a = QStringLiteral("http://127.0.0.1:%1/files/501/a.png").arg(service.port());
    const QString b = QStringLiteral("http://127.0.0.1:%1/files/502/b.png").arg(service.port());
    EXPECT_TRUE(fields["content"].toString().contains(QStringLiteral("src=\"%1\"").arg(a)));
    EXPECT_TRUE(fields["content"].toString().contains(QStringLiteral("src=\"%1\"").arg(b)));
    // No reference to the document's local media folder may be left once the sources are replaced
    // by the uploaded addresses.
    EXPECT_FALSE(fields["content"].toString().contains(QStringLiteral("media/%1").arg(kDoc)));
    // The ticked "Qt" row is sent as its category id, not as its name.
    EXPECT_EQ(fields["categories"].toString(), QStringLiteral("3"));
    EXPECT_EQ(fields["status"].toString(), QStringLiteral("publish"));
    EXPECT_EQ(fields["slug"].toString(), QStringLiteral("Hello-Blog"));
    // The date needs seconds and a zone offset without a colon, as in 2024-05-06T07:08:09+0200; a
    // trailing Z or +02:00 would not match.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d{4}$"))
                    .match(fields["date"].toString()).hasMatch()) << fields["date"].toString().toStdString();

    const auto record = sheet.publishUpdateData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->publishedUUID(), QStringLiteral("101"));
    // The record maps each local path to its uploaded address. The next test depends on such a
    // record: it publishes again without sending the image a second time.
    EXPECT_EQ(record->medias(), (QVariantMap{{QStringLiteral("media/%1/a.png").arg(kDoc), a},
                                             {QStringLiteral("media/%1/b.png").arg(kDoc), b}}));
    EXPECT_EQ(opened, QStringList{QStringLiteral("https://blog.example/")}) << "the blog, not the post";
}

TEST_F(WordpressCOMSheetTest, PublishingAgainShowsTheFetchedPostAndUpdatesItWithoutUploading)
{
    start();
    auto document = documentWithImages({QStringLiteral("a.png")});
    const auto account = serviceAccount(11, QStringLiteral("wpcom-token"), 7001);
    {
        // The first sheet is destroyed at the end of this block, so whatever the second one shows
        // has to come from the document's record and the service, not from leftover widget state.
        WordpressComSheet first;
        open(first, document.get(), account);
        first.tbTitle()->setText(QStringLiteral("Remote Title"));
        first.tbTokenTags()->setText(QStringLiteral("y,x"));
        // Index 1 is the draft status; the update further down must send "draft" for it.
        first.puStatus()->setCurrentIndex(1);
        tick(first, QStringLiteral("Tech"));
        ASSERT_TRUE(publish(first));
        ASSERT_EQ(tags, QList<int>{12});
    }
    // open() registers the observer for the second sheet as well, so the earlier registration is
    // taken out first.
    NotificationCenter::defaultCenter().removeObserver(&observer);
    // From here on the request log covers the second sheet alone, which the checks for no upload
    // and no new post rely on.
    service.clearRequests();

    WordpressComSheet again;
    open(again, document.get(), account);
    EXPECT_EQ(again.tbTitle()->text(), QStringLiteral("Remote Title")) << "the post's, not the document's";
    // Just the number of tags is compared, so the order in which the service returns "y,x" does
    // not matter.
    EXPECT_EQ(KPLPublishSheetSupport::tagsFromText(again.tbTokenTags()->text()).size(), 2);
    EXPECT_EQ(again.puStatus()->currentIndex(), 1) << "a draft stays a draft";
    EXPECT_EQ(checkedNames(again), QStringList{QStringLiteral("Tech")});
    EXPECT_FALSE(again.checkboxIsUpdate()->isHidden());
    EXPECT_TRUE(again.checkboxIsUpdate()->isChecked());
    ASSERT_TRUE(publish(again));
    EXPECT_EQ(tags, (QList<int>{12, 12}));

    EXPECT_TRUE(requestsTo(QStringLiteral(".*/media/new")).isEmpty());
    EXPECT_TRUE(requestsTo(QStringLiteral(".*/posts/new")).isEmpty());
    // Fetching and updating use the same path, so both requests match: index 0 is the fetch made
    // by open(), index 1 the update sent by publish().
    const QList<QJsonObject> updates = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/posts/101"));
    ASSERT_EQ(updates.size(), 2) << "the fetch, then the update";
    EXPECT_EQ(updates[1]["method"].toString(), QStringLiteral("POST"));
    EXPECT_EQ(form(updates[1])["status"].toString(), QStringLiteral("draft"));
    // The address is the one handed out during the first publish, although this round uploaded
    // nothing.
    EXPECT_TRUE(form(updates[1])["content"].toString().contains(QStringLiteral("/files/501/a.png")));
    EXPECT_EQ(again.publishUpdateData()->publishedUUID(), QStringLiteral("101"));
}

TEST_F(WordpressCOMSheetTest, CategoryTreesWithLoopsAndNamelessRowsLoad)
{
    const QString file = home + QStringLiteral("/categories.json");
    // Rows 4 and 5 name each other as parent, 7 names itself, 6 has a description in place of a
    // name, and the last two are identical and carry no id. Following parents blindly through
    // these rows would not end.
    const QJsonArray rows{
        QJsonObject{{QStringLiteral("ID"), 4}, {QStringLiteral("name"), QStringLiteral("Loop A")}, {QStringLiteral("parent"), 5}},
        QJsonObject{{QStringLiteral("ID"), 5}, {QStringLiteral("name"), QStringLiteral("Loop B")}, {QStringLiteral("parent"), 4}},
        QJsonObject{{QStringLiteral("ID"), 6}, {QStringLiteral("name"), QString()}, {QStringLiteral("description"), QStringLiteral("Described")}},
        QJsonObject{{QStringLiteral("ID"), 7}, {QStringLiteral("name"), QStringLiteral("Self")}, {QStringLiteral("parent"), 7}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("No id")}},
        QJsonObject{{QStringLiteral("name"), QStringLiteral("No id")}},
    };
    ASSERT_TRUE(VornTest::writeFile(file, QJsonDocument(rows).toJson()));
    start({QStringLiteral("--categories"), file});
    auto document = libraryDocument("# T\n");
    WordpressComSheet sheet;
    open(sheet, document.get(), serviceAccount(11, QStringLiteral("wpcom-token"), 7001));

    // Each top category is written as name=id[children], and each child as name=id/number of its
    // own children, so one list comparison checks both nesting and depth.
    QStringList shape;
    for (const auto &top : sheet.categoriesArray()) {
        QStringList children;
        for (const auto &child : top->children()) {
            children << child->name() + QLatin1Char('=') + child->categoryId() + QLatin1Char('/')
                            + QString::number(child->children().size());
        }
        shape << top->name() + QLatin1Char('=') + top->categoryId() + QLatin1Char('[') + children.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    // The loop is cut after one link: Loop A hangs under Loop B, which stays at the top. Self
    // stays at the top without children, the description serves as the missing name, and rows
    // without an id both survive with id 0.
    EXPECT_EQ(shape, (QStringList{QStringLiteral("Loop B=5[Loop A=4/0]"), QStringLiteral("Described=6[]"),
                                  QStringLiteral("Self=7[]"), QStringLiteral("No id=0[]"), QStringLiteral("No id=0[]")}));
    tick(sheet, QStringLiteral("Loop A"));
    tick(sheet, QStringLiteral("No id"));
    // tick() checked both "No id" rows, yet "0" appears once: equal ids are merged in the
    // selection.
    EXPECT_EQ(sheet.fetchOutlineViewSelectedValues(), (QStringList{QStringLiteral("4"), QStringLiteral("0")}));
}

TEST_F(WordpressCOMSheetTest, RefusedTokensAndFailedRequestsSayWhatWentWrongAndRecordNothing)
{
    start();
    auto document = documentWithImages({QStringLiteral("a.png")});
    WordpressComSheet sheet;
    open(sheet, document.get(), serviceAccount(11, QStringLiteral("stale-token"), 7001));
    // Merely opening the sheet raises this alert, because the category request is the first to use
    // the stale token.
    ASSERT_EQ(recorded->alerts.size(), 1);
    const QString categories = alertText(0);
    EXPECT_TRUE(categories.startsWith(QStringLiteral("Fetch Categories Error:|Request failed with status 401: An active access token")))
        << categories.toStdString();
    EXPECT_TRUE(categories.endsWith(QStringLiteral("Sign in again from the Publishing preferences."))) << categories.toStdString();
    // The refused token itself must not be shown to the user.
    EXPECT_FALSE(categories.contains(QStringLiteral("stale-token")));

    // The upload is refused: no post goes out.
    ASSERT_TRUE(publish(sheet));
    // Index 0 is still the category alert from opening, so the upload's refusal is the second one.
    EXPECT_TRUE(alertText(1).startsWith(QStringLiteral("Error:|Request failed with status 401"))) << alertText(1).toStdString();
    EXPECT_TRUE(requestsTo(QStringLiteral(".*/posts/.*")).isEmpty());

    // The post fails: its status and the service's words, and still no record.
    secrets->write(QLatin1String(KPLPublishingServiceManager::kKeychainService), QStringLiteral("ACCOUNT-11"), QStringLiteral("wpcom-token"));
    // The keyring entry has changed under the same account, so the item is handed to the sheet
    // again before the next attempt.
    sheet.setServiceItem(sheet.serviceItem());
    // Just the new-post path is made to fail; the upload before it is answered as usual, which
    // moves the failure to the last step.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral(".*/posts/new")}, {QStringLiteral("status"), 500},
        {QStringLiteral("json"), QJsonObject{{QStringLiteral("error"), QStringLiteral("db")}, {QStringLiteral("message"), QStringLiteral("Database down")}}}}}}}));
    ASSERT_TRUE(publish(sheet));
    EXPECT_EQ(alertText(int(recorded->alerts.size()) - 1), QStringLiteral("Error:|Request failed with status 500: Database down."));
    EXPECT_TRUE(tags.isEmpty());
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
    // OK must be usable again after a failure so that the user can retry.
    EXPECT_TRUE(sheet.okButton()->isEnabled());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WordpressCOMSheetTest, CancelDuringASlowPostEndsTheSheetAndNothingMoreHappens)
{
    start();
    auto document = libraryDocument("# T\n\nNo images.\n");
    WordpressComSheet sheet;
    open(sheet, document.get(), serviceAccount(11, QStringLiteral("wpcom-token"), 7001));
    // The answer to the post is held back for 1.5 seconds, and the document has no images, so no
    // upload comes before the request that Cancel has to interrupt.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral(".*/posts/new")}, {QStringLiteral("delay"), 1.5}}}}}));
    sheet.okButton()->click();
    EXPECT_TRUE(sheet.cancelButton()->isEnabled()) << "Cancel stays usable while publishing";
    settle(300);
    sheet.cancelButton()->click();
    // There is no wait between the click and this check: Cancel has to report 11 at once, without
    // waiting for the pending request.
    EXPECT_EQ(tags, QList<int>{11});
    // 300 ms and 2000 ms together pass the 1.5 second delay, so a late answer would have arrived
    // by now and shown itself as a second tag, a record or an opened page.
    settle(2000);
    EXPECT_EQ(tags, QList<int>{11});
    EXPECT_EQ(sheet.publishUpdateData(), nullptr);
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(recorded->alerts.isEmpty());
    EXPECT_TRUE(sheet.okButton()->isEnabled());
}

} // namespace
