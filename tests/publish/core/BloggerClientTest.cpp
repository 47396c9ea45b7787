// The Blogger client against a stand-in of Google's token endpoint, photo feed and Blogger API,
// with no window: the refresh token traded for an access token, one upload per image, new and
// replaced posts, the sign-in's profile and blog list; failures as the user reads them; cancel.
#include "tests/publish/core/ClientTestSupport.h"

#include "publish/core/BlogPublishJob.h"
#include "publish/core/BloggerClient.h"

namespace {

class BloggerClientTest : public ClientTest
{
protected:
    void start(const QStringList &args = {})
    {
        startService(QStringLiteral("google.py"), {QStringLiteral("google.apiHost"), QStringLiteral("googlePhotos.host")}, args);
        ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(
            QJsonObject{{QStringLiteral("google.clientId"), QStringLiteral("google-client")},
                        {QStringLiteral("google.clientSecret"), QStringLiteral("google-secret")}}));
    }
    // Trades `refreshToken`; the token's result.
    static BloggerClient::TokenResult refresh(BloggerClient &client,
                                              const QString &refreshToken = QStringLiteral("google-refresh"))
    {
        // into() keeps a reference to this variable, so it has to live until the answer is in;
        // await() runs the event loop for that long.
        std::optional<BloggerClient::TokenResult> token;
        client.refreshAccessToken(refreshToken, into(token));
        return await(token);
    }
    // Blog id 5150 reappears in the request paths the tests look for. With `isPublished` false the
    // post is sent as a draft.
    static BloggerClient::Post post(bool isPublished)
    {
        BloggerClient::Post p;
        p.blogId = 5150;
        p.title = QStringLiteral("Hello");
        p.content = QStringLiteral("<p>Body</p>");
        p.labels = {QStringLiteral("a"), QStringLiteral("b")};
        p.published = QStringLiteral("2024-05-06T07:08:09+0200");
        p.isPublished = isPublished;
        return p;
    }
};

TEST_F(BloggerClientTest, TradesTheRefreshTokenUploadsAnImageAndPostsThenReplacesThePost)
{
    start();
    BloggerClient client;
    const BloggerClient::TokenResult token = refresh(client);
    EXPECT_TRUE(token.error.isEmpty()) << token.error.toStdString();
    EXPECT_EQ(token.accessToken, QStringLiteral("google-access"));
    // The client keeps the traded token for itself; the upload and the posts below are never
    // handed one.
    EXPECT_EQ(client.accessToken(), QStringLiteral("google-access"));
    const QList<QJsonObject> trades = requestsTo(QStringLiteral("/oauth2/v3/token"));
    ASSERT_EQ(trades.size(), 1);
    EXPECT_EQ(trades[0]["form"].toObject()["grant_type"].toString(), QStringLiteral("refresh_token"));

    std::optional<BloggerClient::ImageResult> uploaded;
    // The name has a space and a letter outside ASCII, because the header and the address treat
    // the two differently.
    client.uploadImage(image(QStringLiteral("photo ü.png")), into(uploaded));
    const BloggerClient::ImageResult photo = await(uploaded);
    EXPECT_TRUE(photo.error.isEmpty()) << photo.error.toStdString();
    // In the address both are encoded: the space as %20, the ü as its UTF-8 bytes C3 BC. arg()
    // fills only the lowest marker, here %1, so the %20 stays as written.
    EXPECT_EQ(photo.address, QStringLiteral("http://127.0.0.1:%1/photos/1/photo%20%C3%BC.png").arg(service.port()));
    const QList<QJsonObject> feed = requestsTo(QStringLiteral("/data/feed/api/user/default/albumid/default"));
    ASSERT_EQ(feed.size(), 1);
    // Unlike in the address, the space stays plain here and only the ü is encoded.
    EXPECT_EQ(header(feed[0], "slug"), QStringLiteral("photo %C3%BC.png")) << "the header carries printable ASCII only";
    EXPECT_EQ(header(feed[0], "content-type"), QStringLiteral("image/png"));
    EXPECT_EQ(header(feed[0], "authorization"), QStringLiteral("Bearer google-access"));

    std::optional<BloggerClient::PostResult> created;
    // An empty post id asks for a new post; the id in the answer is used for the replacement
    // below.
    client.sendPost(post(false), QString(), into(created));
    const BloggerClient::PostResult draft = await(created);
    EXPECT_TRUE(draft.error.isEmpty()) << draft.error.toStdString();
    EXPECT_EQ(draft.postId, QStringLiteral("9001"));
    // requestsTo() matches the whole path, so this finds new posts only and not the later request
    // that ends in /9001.
    const QList<QJsonObject> news = requestsTo(QStringLiteral("/blogger/v3/blogs/5150/posts/"));
    ASSERT_EQ(news.size(), 1);
    EXPECT_EQ(news[0]["query"].toObject()["isDraft"].toString(), QStringLiteral("true"));
    EXPECT_EQ(news[0]["json"].toObject()["labels"].toArray().size(), 2);

    std::optional<BloggerClient::PostResult> replaced;
    // With an id the same call becomes a PUT on that post. Now that `isPublished` is true, the
    // query asks to publish and not to revert to a draft.
    client.sendPost(post(true), draft.postId, into(replaced));
    EXPECT_EQ(await(replaced).postId, QStringLiteral("9001"));
    const QList<QJsonObject> puts = requestsTo(QStringLiteral("/blogger/v3/blogs/5150/posts/9001"));
    ASSERT_EQ(puts.size(), 1);
    EXPECT_EQ(puts[0]["method"].toString(), QStringLiteral("PUT"));
    EXPECT_EQ(puts[0]["query"].toObject()["publish"].toString(), QStringLiteral("true"));
    EXPECT_EQ(puts[0]["query"].toObject()["revert"].toString(), QStringLiteral("false"));
}

TEST_F(BloggerClientTest, AsThePublishJobsClientItTradesTheTokenNamesAFailedImageAndTheRetrySendsOnlyThatOne)
{
    start({QStringLiteral("--refuse-slug-once"), QStringLiteral("b.png")});
    BloggerClient client;
    client.setRefreshToken(QStringLiteral("google-refresh"));
    BloggerClient::Post fields = post(false);
    // Left empty so that the content found in the request at the end can only have come from the
    // job.
    fields.content.clear();
    client.setPost(fields);
    const QString a = image(QStringLiteral("a.png"));
    const QString b = image(QStringLiteral("b.png"));

    BlogPublishJob job(&client);
    job.setHtml(QStringLiteral("<p><img src=\"media/a.png\"><img src=\"media/b.png\"></p>"));
    // The second entry's filename differs from its source on purpose: the error has to name the
    // filename, with its %20 untouched, while the lookup in the HTML goes by the source.
    job.setMedia({{QStringLiteral("media/a.png"), QStringLiteral("media/a.png"), a},
                  {QStringLiteral("media/b.png"), QStringLiteral("media/b%20.png"), b}});
    // Asks the client anew at each call, so the second run sees what the first one uploaded. The
    // client is captured by reference and has to outlive the job.
    job.setReuse([&client](const QString &source) { return client.uploadedImages().contains(source); });
    std::optional<BlogPublishJob::Result> finished;
    std::optional<QString> failed;
    QObject::connect(&job, &BlogPublishJob::finished, [&](const BlogPublishJob::Result &r) { finished = r; });
    QObject::connect(&job, &BlogPublishJob::failed, [&](const QString &text) { failed = text; });

    ASSERT_TRUE(job.start());
    EXPECT_EQ(await(failed), QStringLiteral("Upload image media/b%20.png error: Request failed with status 500."));
    EXPECT_EQ(job.failedStep(), BlogPublishJob::Step::Upload);
    // Sources are kept here, not local paths, which is what lets the reuse rule compare them
    // directly.
    EXPECT_EQ(client.uploadedImages(), QSet<QString>{QStringLiteral("media/a.png")});
    EXPECT_EQ(client.accessToken(), QStringLiteral("google-access")) << "the uploads carried the traded token";
    EXPECT_TRUE(requestsTo(QStringLiteral("/blogger/v3/blogs/.*")).isEmpty()) << "no post with a local image";

    // await() copies the value and leaves the slot filled. Without the reset, the check after the
    // second run would still see the first run's failure.
    failed.reset();
    // The same job is started again with nothing set anew; it still has its HTML, its media and
    // the address a.png received.
    ASSERT_TRUE(job.start());
    const BlogPublishJob::Result result = await(finished);
    EXPECT_FALSE(failed.has_value()) << failed.value_or(QString()).toStdString();
    EXPECT_EQ(result.post.postId, QVariant(QStringLiteral("9001")));
    EXPECT_EQ(requestsTo(QStringLiteral("/oauth2/v3/token")).size(), 2) << "each run trades the token again";
    const QList<QJsonObject> feed = requestsTo(QStringLiteral("/data/feed/api/user/default/albumid/default"));
    // Two uploads from the first run, a.png and the refused b.png, and one from the second.
    ASSERT_EQ(feed.size(), 3);
    EXPECT_EQ(header(feed[2], "slug"), QStringLiteral("b.png")) << "the retry sends only the image that failed";
    const QList<QJsonObject> news = requestsTo(QStringLiteral("/blogger/v3/blogs/5150/posts/"));
    ASSERT_EQ(news.size(), 1);
    const QJsonObject sent = news[0]["json"].toObject();
    EXPECT_EQ(sent["title"].toString(), QStringLiteral("Hello"));
    EXPECT_EQ(news[0]["query"].toObject()["isDraft"].toString(), QStringLiteral("true"));
    // a.png has its address from the first run and b.png from the second; one body combines them.
    EXPECT_EQ(sent["content"].toString(),
              QStringLiteral("<p><img src=\"http://127.0.0.1:%1/photos/1/a.png\"><img src=\"http://127.0.0.1:%1/photos/2/b.png\"></p>")
                  .arg(service.port()))
        << "the job's body, its local files replaced by their addresses";

    // Empties the set the reuse rule looks at, so a further run would upload both images again.
    client.forgetUploadedImages();
    EXPECT_TRUE(client.uploadedImages().isEmpty());
}

TEST_F(BloggerClientTest, TokenFailuresSayWhatGoogleSaidWithoutTheTokens)
{
    start();
    const struct {
        const char *name;
        QJsonObject scenario; // of the token endpoint
        QString refreshToken;
        const char *error;
    } cases[] = {
        {"revoked", {}, QStringLiteral("revoked-refresh"), "Request failed with status 400: Token has been expired or revoked."},
        {"no token in the reply", QJsonObject{{QStringLiteral("json"), QJsonObject{{QStringLiteral("error_description"), QStringLiteral("Ask google-refresh later")}}}},
         QStringLiteral("google-refresh"), "Google gave no access token. Ask … later"},
    };
    for (const auto &c : cases) {
        QJsonObject route = c.scenario;
        // The path is the same for each case with a reply of its own, so it is added here to a
        // copy of the const entry.
        route.insert(QStringLiteral("path"), QStringLiteral("/oauth2/v3/token"));
        ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), c.scenario.isEmpty() ? QJsonArray{} : QJsonArray{route}}}));
        BloggerClient client;
        const BloggerClient::TokenResult token = refresh(client, c.refreshToken);
        // The refresh token repeated in the reply has to appear as "…" in the error. That
        // character isn't ASCII, hence fromUtf8().
        EXPECT_EQ(token.error, QString::fromUtf8(c.error)) << c.name;
        EXPECT_TRUE(token.accessToken.isEmpty()) << c.name;
    }

    ASSERT_TRUE(ServiceConfiguration::shared().overrideWith(QJsonObject{{QStringLiteral("google.clientId"), QString()}}));
    // The log still holds the trades from the loop. Emptied here, it shows below that a missing
    // client id is noticed before any request goes out.
    service.clearRequests();
    BloggerClient unconfigured;
    EXPECT_EQ(refresh(unconfigured).error, QStringLiteral("Google sign-in is not set up in this build (it has no client id)."));
    EXPECT_TRUE(service.requests().isEmpty());
}

TEST_F(BloggerClientTest, UploadFailuresNameTheirCause)
{
    start({QStringLiteral("--refuse-slug-once"), QStringLiteral("a.png")});
    BloggerClient client;
    // Uploads use the token the client holds, so the trade has to succeed before any of the
    // failures below means anything.
    ASSERT_TRUE(refresh(client).error.isEmpty());
    const QString path = image(QStringLiteral("a.png"));

    std::optional<BloggerClient::ImageResult> refused;
    client.uploadImage(path, into(refused));
    const BloggerClient::ImageResult first = await(refused);
    EXPECT_TRUE(first.address.isEmpty());
    EXPECT_EQ(first.error, QStringLiteral("Request failed with status 500."))
        << first.error.toStdString();

    std::optional<BloggerClient::ImageResult> again;
    client.uploadImage(path, into(again));
    EXPECT_FALSE(await(again).address.isEmpty()) << "the retry goes up";

    // A reply that succeeds but carries an entry without an address: the client must report this
    // as an error and not hand over an empty address.
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/data/feed/.*")}, {QStringLiteral("body"), QStringLiteral("<entry/>")}}}}}));
    std::optional<BloggerClient::ImageResult> addressless;
    client.uploadImage(path, into(addressless));
    EXPECT_EQ(await(addressless).error, QStringLiteral("the reply names no image address."));

    std::optional<BloggerClient::ImageResult> unreadable;
    client.uploadImage(VornTest::homePath() + QStringLiteral("/gone.png"), into(unreadable));
    // Even a file that can't be read is reported later, from the event loop, and never from inside
    // uploadImage(). Callers can rely on the call returning before its answer.
    EXPECT_FALSE(unreadable.has_value());
    EXPECT_FALSE(await(unreadable).error.isEmpty());

    // Google's 401 names the sign-in again and never the token.
    ASSERT_TRUE(service.setScenario(QJsonObject{}));
    std::optional<BloggerClient::ImageResult> expired;
    client.setAccessToken(QStringLiteral("old-access"));
    client.uploadImage(path, into(expired));
    const QString text = await(expired).error;
    // Only the beginning is compared, as more text may follow Google's message.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Request failed with status 401: Invalid Credentials."))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("old-access")));
}

TEST_F(BloggerClientTest, CancelledCallsNeverAnswer)
{
    start();
    ASSERT_TRUE(service.setScenario(QJsonObject{{QStringLiteral("routes"), QJsonArray{QJsonObject{
        {QStringLiteral("path"), QStringLiteral("/oauth2/v3/token")}, {QStringLiteral("delay"), 1.0}}}}}));
    BloggerClient client;
    int answers = 0;
    // Generic, because the token trade and the image upload hand over different result types.
    const auto counted = [&answers](const auto &) { ++answers; };
    client.refreshAccessToken(QStringLiteral("google-refresh"), counted);
    settle(300); // the trade reaches the service
    // This failure is already certain but is delivered through the event loop, so the cancel right
    // after it has to drop a waiting answer as well as a running request.
    client.uploadImage(VornTest::homePath() + QStringLiteral("/gone.png"), counted);
    client.cancelAll();
    // The delayed reply is due one second after the trade; 300 ms and 1500 ms of waiting together
    // go well past that, so a late answer would be counted.
    settle(1500);
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(client.accessToken().isEmpty()) << "a cancelled trade keeps no token";
}

TEST_F(BloggerClientTest, TheSignInReadsTheProfileAndTheBlogList)
{
    // The first id is a text and the second a number, and the second blog has no name; both forms
    // have to be read, and the nameless blog still has to be listed.
    start({QStringLiteral("--blogs"),
           QStringLiteral(R"([{"id": "5150", "name": "One", "url": "https://one.example/"}, {"id": 7, "name": "", "url": "https://two.example/"}])")});
    BloggerClient client;
    std::optional<BloggerClient::TokenResult> token;
    client.refreshAccessToken(QStringLiteral("google-refresh"), into(token));
    const QString access = await(token).accessToken;

    std::optional<BloggerClient::ProfileResult> profile;
    // The token is passed in here, unlike for uploads and posts.
    client.profile(access, into(profile));
    const BloggerClient::ProfileResult me = await(profile);
    EXPECT_TRUE(me.ok);
    EXPECT_EQ(me.profile.value(QStringLiteral("id")).toString(), QStringLiteral("104200"));

    std::optional<BloggerClient::BlogsResult> blogs;
    client.blogs(access, into(blogs));
    const BloggerClient::BlogsResult list = await(blogs);
    EXPECT_TRUE(list.ok);
    ASSERT_EQ(list.blogs.size(), 2);
    EXPECT_EQ(list.blogs[0].id, 5150);
    EXPECT_EQ(list.blogs[0].name, QStringLiteral("One"));
    EXPECT_EQ(list.blogs[1].id, 7) << "ids come as numbers too";
    EXPECT_EQ(list.blogs[1].url, QStringLiteral("https://two.example/"));

    std::optional<BloggerClient::ProfileResult> refused;
    // The client still holds a good token from the trade, so the refusal shows that the token
    // passed in is the one sent.
    client.profile(QStringLiteral("not-a-token"), into(refused));
    EXPECT_FALSE(await(refused).ok);
}

} // namespace
