// The WordPress.com client against a stand-in of the REST API, with no window: categories, one
// upload of many images, a new post and its edit, the fetched post, the sign-in's site lookup;
// failures as the texts the user reads; cancel.
#include "tests/publish/core/ClientTestSupport.h"

#include "publish/core/BlogPublishJob.h"
#include "publish/core/WordPressComClient.h"

namespace {

// Exercises WordPressComClient over HTTP against a local script standing for site 7001, judging it
// by the results handed back and by the requests the script recorded. The script keeps state
// during a test: a post that was created can be edited and then fetched with the edit in it.
// Callbacks fill optional slots which the tests wait for, either one by one or, for a publish job,
// whichever of success and failure comes first. The blanked service address is shared
// configuration, so it comes last in its test.
class WordPressComClientTest : public ClientTest
{
protected:
    // The arguments are handed to the script, which is how the sign-in test chooses the site's
    // name and description.
    void start(const QStringList &args = {}) { startService(QStringLiteral("wpcom.py"), {QStringLiteral("wpcom.apiHost")}, args); }

    // A client of the stand-in's site with its token.
    void connect(WordPressComClient &client, const QString &token = QStringLiteral("wpcom-token"))
    {
        // This id turns up in the request paths, as in /sites/7001/posts/new, and must agree with
        // the paths the tests look for.
        client.setBlogId(7001);
        client.setAccessToken(token);
    }
    // The date has an offset from UTC on purpose, so that reading it back shows whether the offset
    // was respected. The categories are a list here but go out as one string, "2,3", while the
    // tags are already joined.
    static WordPressComClient::Post post(const QString &title, bool published = true)
    {
        WordPressComClient::Post p;
        p.title = title;
        p.content = QStringLiteral("<p>Body</p>");
        p.date = QStringLiteral("2024-05-06T07:08:09+0200");
        p.published = published;
        p.categoryIds = {QStringLiteral("2"), QStringLiteral("3")};
        p.tags = QStringLiteral("x,y");
        p.slug = QStringLiteral("a-slug");
        return p;
    }
    // An absent form gives an empty object, so a comparison fails instead of the test crashing.
    static QJsonObject form(const QJsonObject &request) { return request.value(QStringLiteral("form")).toObject(); }
    // Runs the event loop until either slot is set.
    template <typename A, typename B>
    static bool waitUntilSet(const std::optional<A> &a, const std::optional<B> &b, int timeoutMs = 15000)
    {
        // Waiting for both slots lets a failure end the wait at once. False means that the
        // deadline passed with neither slot set.
        QDeadlineTimer deadline(timeoutMs);
        while (!a && !b && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        return a || b;
    }
};

TEST_F(WordPressComClientTest, UploadsImagesInOneRequestPostsAndEditsThePostAndReadsItBack)
{
    start();
    WordPressComClient client;
    connect(client);

    std::optional<WordPressComClient::CategoriesResult> categories;
    client.categories(into(categories));
    const WordPressComClient::CategoriesResult listed = await(categories);
    EXPECT_TRUE(listed.error.isEmpty()) << listed.error.toStdString();
    // listed is a flag of its own, apart from the error, and an empty list would not tell the two
    // cases apart.
    ASSERT_TRUE(listed.listed);
    QStringList rows;
    for (const WordPressComClient::Category &category : listed.categories) {
        // Folds each category into "id<parent:name", so that one comparison covers the fields and
        // the order. "3<2:Qt" is Qt below Tech, and parent 0 stands at the top level.
        rows << category.id + QLatin1Char('<') + category.parentId + QLatin1Char(':') + category.name;
    }
    // Categories 4 and 5 name each other as parent. The client hands them over as they are, so
    // code that builds a tree from this list must cope with a loop.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("1<0:News"), QStringLiteral("2<0:Tech"), QStringLiteral("3<2:Qt"),
                                 QStringLiteral("4<5:Loop A"), QStringLiteral("5<4:Loop B"), QStringLiteral("6<0:Described")}));

    std::optional<WordPressComClient::MediaResult> media;
    client.uploadMedia({image(QStringLiteral("a.png")), image(QStringLiteral("b.png"))}, into(media));
    const WordPressComClient::MediaResult uploaded = await(media);
    EXPECT_TRUE(uploaded.error.isEmpty()) << uploaded.error.toStdString();
    ASSERT_EQ(uploaded.addresses.size(), 2);
    // The addresses come in the order of the files, each one optional; value_or() turns an absent
    // one into a plain mismatch.
    EXPECT_EQ(uploaded.addresses[0].value_or(QString()), QStringLiteral("http://127.0.0.1:%1/files/501/a.png").arg(service.port()));
    EXPECT_EQ(uploaded.addresses[1].value_or(QString()), QStringLiteral("http://127.0.0.1:%1/files/502/b.png").arg(service.port()));
    const QList<QJsonObject> uploads = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/media/new"));
    ASSERT_EQ(uploads.size(), 1) << "one request for every image";
    EXPECT_EQ(uploads[0]["fileList"].toArray().size(), 2);

    std::optional<WordPressComClient::PostResult> created;
    // The empty id asks for a new post; the later call with "101" edits that one instead.
    client.sendPost(post(QStringLiteral("First"), false), QString(), into(created));
    const WordPressComClient::PostResult first = await(created);
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    // The id comes back as a number in a QVariant, although sendPost() and post() take it as a
    // string.
    EXPECT_EQ(first.postId, QVariant(qint64(101))) << "a numeric id stays a number";
    const QList<QJsonObject> news = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/posts/new"));
    ASSERT_EQ(news.size(), 1);
    // The scheme is in capitals for posts, while the site lookup sends "Bearer"; both spellings
    // are pinned by these tests.
    EXPECT_EQ(header(news[0], "authorization"), QStringLiteral("BEARER wpcom-token"));
    EXPECT_EQ(form(news[0])["status"].toString(), QStringLiteral("draft"));
    EXPECT_EQ(form(news[0])["categories"].toString(), QStringLiteral("2,3"));

    std::optional<WordPressComClient::PostResult> edited;
    // post() publishes by default, so this edit also turns the draft into a published post, which
    // the fetch below confirms.
    client.sendPost(post(QStringLiteral("Edited")), QStringLiteral("101"), into(edited));
    EXPECT_EQ(await(edited).postId, QVariant(qint64(101)));
    const QList<QJsonObject> edits = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/posts/101"));
    ASSERT_EQ(edits.size(), 1);
    EXPECT_EQ(edits[0]["method"].toString(), QStringLiteral("POST"));
    // The list still holds the request that created the post, so 1 means that none was added.
    EXPECT_EQ(requestsTo(QStringLiteral(".*/posts/new")).size(), 1) << "an edit makes no new post";

    std::optional<WordPressComClient::PostInfo> fetched;
    client.post(QStringLiteral("101"), into(fetched));
    const WordPressComClient::PostInfo info = await(fetched);
    EXPECT_TRUE(info.found);
    EXPECT_EQ(info.title.value_or(QString()), QStringLiteral("Edited"));
    EXPECT_EQ(info.slug.value_or(QString()), QStringLiteral("a-slug"));
    EXPECT_TRUE(info.published);
    QStringList names = info.categoryNames.value_or(QStringList());
    // Sorted because the order of the names is not part of what is tested. The ids 2 and 3 sent
    // with the post come back as Tech and Qt.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Qt"), QStringLiteral("Tech")}));
    EXPECT_EQ(info.tags.size(), 2);
    ASSERT_TRUE(info.date.has_value());
    // 07:08:09 at +0200 is 05:08:09 UTC. Comparing in UTC keeps the test independent of the local
    // time zone.
    EXPECT_EQ(info.date->toUTC(), QDateTime(QDate(2024, 5, 6), QTime(5, 8, 9), Qt::UTC));
}

TEST_F(WordPressComClientTest, AsThePublishJobsClientItUploadsAndSendsThePostItWasGivenWithTheJobsBody)
{
    start();
    WordPressComClient client;
    connect(client);
    WordPressComClient::Post fields = post(QStringLiteral("From the fields"), false);
    // The client supplies the title, status, categories and slug, and the job supplies the body.
    // Emptying the content here shows that the body really is the job's.
    fields.content.clear();
    client.setPost(fields);
    const QString a = image(QStringLiteral("a.png"));
    const QString b = image(QStringLiteral("b.png"));

    // The job is given a pointer to the client, so the client is declared first and outlives it.
    BlogPublishJob job(&client);
    job.setHtml(QStringLiteral("<p><img src=\"media/a.png\"><img src=\"media/b.png\"></p>"));
    job.setMedia({{QStringLiteral("media/a.png"), QStringLiteral("media/a.png"), a},
                  {QStringLiteral("media/b.png"), QStringLiteral("media/b.png"), b}});
    std::optional<BlogPublishJob::Result> finished;
    std::optional<QString> failed;
    QObject::connect(&job, &BlogPublishJob::finished, [&](const BlogPublishJob::Result &r) { finished = r; });
    QObject::connect(&job, &BlogPublishJob::failed, [&](const QString &text) { failed = text; });
    ASSERT_TRUE(job.start());
    // A failed job ends the wait as well, and the next line then prints its text.
    ASSERT_TRUE(waitUntilSet(finished, failed)) << failed.value_or(QString()).toStdString();
    ASSERT_TRUE(finished.has_value()) << failed.value_or(QString()).toStdString();
    EXPECT_EQ(finished->post.postId, QVariant(qint64(101)));

    EXPECT_EQ(requestsTo(QStringLiteral("/rest/v1.1/sites/7001/media/new")).size(), 1) << "one request for both files";
    const QList<QJsonObject> news = requestsTo(QStringLiteral("/rest/v1.1/sites/7001/posts/new"));
    ASSERT_EQ(news.size(), 1);
    const QJsonObject sent = form(news[0]);
    EXPECT_EQ(sent["title"].toString(), QStringLiteral("From the fields"));
    EXPECT_EQ(sent["status"].toString(), QStringLiteral("draft"));
    EXPECT_EQ(sent["categories"].toString(), QStringLiteral("2,3"));
    EXPECT_EQ(sent["slug"].toString(), QStringLiteral("a-slug"));
    // The single arg() fills both "%1" places with the port. Each local link must get the address
    // of its own file: 501 for a.png, 502 for b.png.
    EXPECT_EQ(sent["content"].toString(),
              QStringLiteral("<p><img src=\"http://127.0.0.1:%1/files/501/a.png\"><img src=\"http://127.0.0.1:%1/files/502/b.png\"></p>")
                  .arg(service.port()))
        << "the job's body, its local files replaced by their addresses";
}

TEST_F(WordPressComClientTest, FailuresSayWhatWentWrongWithoutTheToken)
{
    start();
    const QString missing = VornTest::homePath() + QStringLiteral("/images/gone.png");

    // A refused token, for every kind of call.
    WordPressComClient refused;
    connect(refused, QStringLiteral("stale-token"));
    std::optional<WordPressComClient::MediaResult> media;
    refused.uploadMedia({image(QStringLiteral("a.png"))}, into(media));
    const QString uploadError = await(media).error;
    // Only the start and the end of the text are pinned and the service's words between them are
    // left open, so the token has to be searched for separately.
    EXPECT_TRUE(uploadError.startsWith(QStringLiteral("Request failed with status 401: An active access token"))) << uploadError.toStdString();
    EXPECT_TRUE(uploadError.endsWith(QStringLiteral("Sign in again from the Publishing preferences.")));
    EXPECT_FALSE(uploadError.contains(QStringLiteral("stale-token")));
    std::optional<WordPressComClient::CategoriesResult> categories;
    refused.categories(into(categories));
    EXPECT_TRUE(await(categories).error.startsWith(QStringLiteral("Request failed with status 401")));

    // A file that can't be read stops the upload before anything is sent.
    WordPressComClient client;
    connect(client);
    // The refused calls above are on record too; without clearing them the check for no requests
    // would fail.
    service.clearRequests();
    std::optional<WordPressComClient::MediaResult> unreadable;
    // The first file can be read and the second cannot. One bad file stops the whole upload, so
    // a.png is not sent either.
    client.uploadMedia({image(QStringLiteral("a.png")), missing}, into(unreadable));
    EXPECT_FALSE(unreadable.has_value()) << "a failure is never handed over inside the call";
    const QString unreadableError = await(unreadable).error;
    EXPECT_TRUE(unreadableError.contains(QStringLiteral("gone.png"))) << unreadableError.toStdString();
    EXPECT_TRUE(service.requests().isEmpty());

    // The service's own words.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral(".*/posts/new")}, {QStringLiteral("status"), 500},
        {QStringLiteral("json"), QJsonObject{{QStringLiteral("error"), QStringLiteral("db")}, {QStringLiteral("message"), QStringLiteral("Database down")}}}}}}}));
    std::optional<WordPressComClient::PostResult> created;
    client.sendPost(post(QStringLiteral("T")), QString(), into(created));
    const WordPressComClient::PostResult failed = await(created);
    // The service's "message" is shown, not its short "error" code "db", and a full stop is added.
    EXPECT_EQ(failed.error, QStringLiteral("Request failed with status 500: Database down."));
    // A failed post leaves the id an invalid QVariant, so no caller can mistake it for a real
    // post.
    EXPECT_FALSE(failed.postId.isValid());

    // A build without the service's address.
    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("wpcom.apiHost"), QString()}}));
    std::optional<WordPressComClient::PostInfo> fetched;
    // The client still has its good token, so the error is due to the address alone.
    client.post(QStringLiteral("101"), into(fetched));
    EXPECT_EQ(await(fetched).error, QStringLiteral("This build has no address for the service (wpcom.apiHost)."));
}

TEST_F(WordPressComClientTest, CancelledCallsNeverAnswer)
{
    start();
    // Only new posts are delayed; other calls, such as the categories at the end, are answered as
    // usual.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral(".*/posts/new")}, {QStringLiteral("delay"), 1.0}}}}}));
    WordPressComClient client;
    connect(client);
    int answers = 0;
    // Generic, so that the same counter takes post, category and media results.
    const auto counted = [&answers](const auto &) { ++answers; };
    client.sendPost(post(QStringLiteral("Slow")), QString(), counted);
    // Cancelled by its id before the event loop runs again, so even an answer that would come
    // quickly must not be counted.
    client.cancel(client.categories(counted));
    settle(300); // the post reaches the service
    // An unreadable file fails without any request, and that failure is handed over later. One
    // such failure is cancelled by id and the next by cancelAll(), since both ways must drop it.
    client.cancel(client.uploadMedia({VornTest::homePath() + QStringLiteral("/nothing.png")}, counted));
    client.uploadMedia({VornTest::homePath() + QStringLiteral("/nothing.png")}, counted);
    client.cancelAll();
    // Longer than the delay of the post, so that an answer slipping past the cancel would show up
    // in the count.
    settle(1500);
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(client.runningCount(), 0);

    // The client goes on serving after a cancel.
    std::optional<WordPressComClient::CategoriesResult> categories;
    client.categories(into(categories));
    EXPECT_TRUE(await(categories).listed);
}

TEST_F(WordPressComClientTest, TheSignInLooksUpTheSiteWithItsNewToken)
{
    start({QStringLiteral("--site-name"), QStringLiteral("Someone's Blog"), QStringLiteral("--site-description"), QString()});
    // connect() is not called: site() takes the site's id and the token as arguments, as a sign-in
    // has them before any client is set up.
    WordPressComClient client;
    std::optional<WordPressComClient::SiteResult> site;
    client.site(7001, QStringLiteral("wpcom-token"), into(site));
    const WordPressComClient::SiteResult found = await(site);
    EXPECT_TRUE(found.ok);
    // The apostrophe has to arrive as it was given, and an empty description is no error.
    EXPECT_EQ(found.name, QStringLiteral("Someone's Blog"));
    EXPECT_TRUE(found.description.isEmpty());
    // Asserted because the next line reads the first entry.
    ASSERT_EQ(requestsTo(QStringLiteral("/rest/v1.1/sites/7001/")).size(), 1);
    EXPECT_EQ(header(requestsTo(QStringLiteral("/rest/v1.1/sites/7001/"))[0], "authorization"), QStringLiteral("Bearer wpcom-token"));

    std::optional<WordPressComClient::SiteResult> refused;
    client.site(7001, QStringLiteral("other-token"), into(refused));
    const WordPressComClient::SiteResult failed = await(refused);
    // A refused lookup is told by ok, and the error then has text to show.
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.error.isEmpty());
}

} // namespace
