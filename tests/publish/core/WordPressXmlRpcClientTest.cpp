/*
 * Runs the XML-RPC blog client against a local scripted server and checks both the results it
 * hands back and the calls that reached the server. The fixture starts a server for each test and
 * prepares a login for it; a test steers the server by rewriting its JSON settings file, also
 * while it runs. Client calls answer through callbacks that fill an optional, and wait() holds the
 * test until that happens or 15 seconds pass. calls() then reads the server's own record, which
 * grows through a test, so index 0 stays the first call until the record is cleared.
 */
#include "publish/core/WordPressXmlRpcClient.h"
#include "publish/core/BlogPublishJob.h"

#include "tests/support/StandIn.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// The stand-in blog (tests/standins/xmlrpc_blog.py: user "writer", password "secret", blog 7) with
// a settings file the test rewrites; no sheet.
class WordPressXmlRpcClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The settings file has to exist before the start below, because its path goes on the
        // server's command line.
        configPath = VornTest::homePath() + QStringLiteral("/blog.json");
        writeConfig({});
        QString error;
        // A fatal failure in SetUp keeps the test body from running, so no test talks to a server
        // that did not come up.
        ASSERT_TRUE(server.start(QStringLiteral("xmlrpc_blog.py"), {QStringLiteral("--config"), configPath}, &error))
            << error.toStdString();
        // Filled in only after the start, since the address comes from the running server. Tests
        // may change the login freely: each test gets a fresh fixture.
        login.endpoint = server.url(QStringLiteral("/xmlrpc.php"));
        login.user = QStringLiteral("writer");
        login.password = QStringLiteral("secret");
        login.blogId = 7;
    }

    // Replaces the whole file, so settings from an earlier call do not carry over; writing {}
    // clears them. The ASSERT leaves only this function on failure, not the calling test.
    void writeConfig(const QJsonObject &config)
    {
        ASSERT_TRUE(VornTest::writeFile(configPath, QJsonDocument(config).toJson()));
    }
    // Writes a 2 by 2 red PNG below the docs folder and returns its full path. The name may hold
    // folders such as "media/a.png": mkpath runs first because QImage::save does not create them.
    // A failure is recorded, but the path is returned all the same.
    static QString image(const QString &name)
    {
        const QString path = VornTest::homePath() + QStringLiteral("/docs/") + name;
        QImage picture(2, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()) && picture.save(path, "PNG"));
        return path;
    }
    // The XML-RPC calls the blog received, oldest first: {"method", "params"}.
    QList<QJsonObject> calls() const
    {
        QList<QJsonObject> list;
        for (const QJsonObject &request : server.requests()) {
            // Requests without an XML-RPC body are passed over, so an index into the list counts
            // XML-RPC calls alone.
            if (request.contains(QStringLiteral("xmlrpc"))) {
                list << request.value(QStringLiteral("xmlrpc")).toObject();
            }
        }
        return list;
    }
    // Takes the optional by reference because the client's callback fills it while this function
    // waits. On a timeout the failure is recorded and a default-made Result comes back, so callers
    // never read an empty optional. EXPECT is used since ASSERT needs a function that returns
    // void.
    template<typename Result>
    static Result wait(std::optional<Result> &result)
    {
        EXPECT_TRUE(VornTest::waitUntil([&result] { return result.has_value(); }, 15000));
        return result.value_or(Result());
    }

    // Members are destroyed in reverse order, so the client goes before the server it talks to.
    StandIn server;
    QString configPath;
    WordPressXmlRpcClient::Login login;
    WordPressXmlRpcClient client;
};

// The shared starting point for the tests' posts. It is const, so a test that needs other values
// copies it first, then inserts over the copy.
const QVariantMap kPost{
    {QStringLiteral("title"), QStringLiteral("Trip")},
    {QStringLiteral("description"), QStringLiteral("<p>Sea</p>")},
    {QStringLiteral("post_status"), QStringLiteral("draft")},
    {QStringLiteral("categories"), QStringList{QStringLiteral("News")}},
};

} // namespace

// The steps build on each other: the post is made, edited by its id and then fetched, and each
// answer is awaited before the next call goes out.
TEST_F(WordPressXmlRpcClientTest, ANewPostGetsItsIdAndAnEditChangesThatPost)
{
    std::optional<BlogPostResult> made;
    client.newPost(login, kPost, false, [&made](const BlogPostResult &r) { made = r; });
    const BlogPostResult created = wait(made);
    // Stops the test here on failure, as the edit and the fetch need the post with id 101 to
    // exist.
    ASSERT_TRUE(created.ok()) << created.errorText.toStdString();
    EXPECT_EQ(created.postId, QVariant(QStringLiteral("101")));
    // The order on the wire is blog id, user, password, post fields, publish flag. The blog id is
    // the number 7 in the login but arrives as the string "7".
    const QJsonArray params = calls().value(0).value(QStringLiteral("params")).toArray();
    EXPECT_EQ(calls().value(0).value(QStringLiteral("method")).toString(), QStringLiteral("metaWeblog.newPost"));
    EXPECT_EQ(params.at(0).toString(), QStringLiteral("7"));
    EXPECT_EQ(params.at(1).toString(), QStringLiteral("writer"));
    EXPECT_EQ(params.at(2).toString(), QStringLiteral("secret"));
    EXPECT_EQ(params.at(3).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Trip"));
    EXPECT_EQ(params.at(4).toBool(), false);

    QVariantMap changed = kPost;
    changed.insert(QStringLiteral("title"), QStringLiteral("Trip, again"));
    std::optional<BlogPostResult> edited;
    client.editPost(login, QStringLiteral("101"), changed, true, [&edited](const BlogPostResult &r) { edited = r; });
    const BlogPostResult edit = wait(edited);
    EXPECT_TRUE(edit.ok()) << edit.errorText.toStdString();
    // The result of an edit carries no id, so a caller must hold on to the one it passed in and
    // not overwrite it with this invalid value.
    EXPECT_FALSE(edit.postId.isValid()) << "an edit keeps the post's id";

    std::optional<WordPressXmlRpcClient::PostResult> fetched;
    client.fetchPost(login, QStringLiteral("101"), [&fetched](const WordPressXmlRpcClient::PostResult &r) { fetched = r; });
    const WordPressXmlRpcClient::PostResult post = wait(fetched);
    ASSERT_TRUE(post.ok()) << post.errorText.toStdString();
    // Read back from the server, the new title shows that the edit was stored, and the category
    // list returns as a list of strings.
    EXPECT_EQ(post.post.value(QStringLiteral("title")).toString(), QStringLiteral("Trip, again"));
    EXPECT_EQ(post.post.value(QStringLiteral("categories")).toStringList(), QStringList{QStringLiteral("News")});

    // Refusals come back as the blog's text: an unknown post, a wrong password.
    std::optional<BlogPostResult> missing;
    client.editPost(login, QStringLiteral("999"), kPost, true, [&missing](const BlogPostResult &r) { missing = r; });
    EXPECT_EQ(wait(missing).errorText, QStringLiteral("Invalid post ID."));
    // Changes the fixture's login for the rest of this test, so the good calls have to come before
    // it.
    login.password = QStringLiteral("wrong");
    std::optional<BlogPostResult> refused;
    client.newPost(login, kPost, true, [&refused](const BlogPostResult &r) { refused = r; });
    EXPECT_EQ(wait(refused).errorText, QStringLiteral("Incorrect username or password."));
}

// Here the test does not call newPost itself. The client is given the login and fields beforehand,
// the job is given only the HTML, and the job makes the client send the two together.
TEST_F(WordPressXmlRpcClientTest, AsThePublishJobsClientItSendsThePostItWasGivenWithTheJobsBody)
{
    QVariantMap fields = kPost;
    fields.insert(QStringLiteral("post_status"), QStringLiteral("publish"));
    // Must come before the job starts: the job is never told the login or the title. The
    // description in these fields, "<p>Sea</p>", gives way to the job's "<p>From the job</p>".
    client.setPublishedPost(login, fields);
    BlogPublishJob job(&client);
    job.setHtml(QStringLiteral("<p>From the job</p>"));
    std::optional<BlogPublishJob::Result> finished;
    std::optional<QString> failed;
    QObject::connect(&job, &BlogPublishJob::finished, [&](const BlogPublishJob::Result &r) { finished = r; });
    QObject::connect(&job, &BlogPublishJob::failed, [&](const QString &text) { failed = text; });
    ASSERT_TRUE(job.start());
    // Waits for either signal, so a failed job ends the wait at once and its text can be printed
    // by the next line.
    ASSERT_TRUE(VornTest::waitUntil([&] { return finished || failed; }, 15000));
    ASSERT_TRUE(finished.has_value()) << failed.value_or(QString()).toStdString();
    EXPECT_EQ(finished->post.postId, QVariant(QStringLiteral("101")));
    const QJsonObject call = calls().value(0);
    EXPECT_EQ(call.value(QStringLiteral("method")).toString(), QStringLiteral("metaWeblog.newPost"));
    const QJsonArray params = call.value(QStringLiteral("params")).toArray();
    EXPECT_EQ(params.at(1).toString(), QStringLiteral("writer"));
    EXPECT_EQ(params.at(3).toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Trip"));
    EXPECT_EQ(params.at(3).toObject().value(QStringLiteral("description")).toString(), QStringLiteral("<p>From the job</p>"));
    // No publish flag is passed anywhere in this test; true follows from the "publish" status set
    // above, where kPost has "draft".
    EXPECT_EQ(params.at(4).toBool(), true) << "the struct's status publishes it";
}

// Sends three files with three fates: a.png goes up, b.png is refused by the server, and the third
// does not exist on disk. One bad file must not stop the others.
TEST_F(WordPressXmlRpcClientTest, UploadsGiveTheAddressesThatWentUpAndNameEachFileThatDidNot)
{
    writeConfig({{QStringLiteral("failImages"), QJsonArray{QStringLiteral("b.png")}}});
    // Only the third entry has a first string that differs from its second: "gone%20x.png" is
    // percent-encoded, "gone x.png" is not, and the error text uses the plain form. The image()
    // calls run while the list is built, so both pictures exist before the upload.
    const QList<BlogPublishMedia> media{
        {QStringLiteral("media/a.png"), QStringLiteral("media/a.png"), image(QStringLiteral("media/a.png"))},
        {QStringLiteral("media/b.png"), QStringLiteral("media/b.png"), image(QStringLiteral("media/b.png"))},
        {QStringLiteral("media/gone%20x.png"), QStringLiteral("media/gone x.png"), VornTest::homePath() + QStringLiteral("/docs/gone x.png")},
    };
    std::optional<BlogUploadResult> answer;
    client.uploadFiles(login, media, [&answer](const BlogUploadResult &r) { answer = r; });
    const BlogUploadResult result = wait(answer);
    // A partial success fills both parts of the result: addresses holds the one file that went up,
    // and errorText tells of the other two.
    EXPECT_EQ(result.addresses, (QVariantMap{{QStringLiteral("media/a.png"), server.url(QStringLiteral("/uploads/1-a.png")).toString()}}));
    // The missing file is reported first although it is last in the list, and b.png follows. The
    // text between the two checks, the reason the file could not be read, is left open.
    EXPECT_TRUE(result.errorText.startsWith(QStringLiteral("Upload image media/gone x.png error: "))) << result.errorText.toStdString();
    EXPECT_TRUE(result.errorText.endsWith(QStringLiteral("Upload image media/b.png error: Could not write file b.png \n")))
        << result.errorText.toStdString();

    int uploads = 0;
    for (const QJsonObject &call : calls()) {
        ASSERT_EQ(call.value(QStringLiteral("method")).toString(), QStringLiteral("metaWeblog.newMediaObject"));
        const QJsonObject object = call.value(QStringLiteral("params")).toArray().at(3).toObject();
        EXPECT_EQ(object.value(QStringLiteral("type")).toString(), QStringLiteral("image/png"));
        EXPECT_EQ(object.value(QStringLiteral("overwrite")).toBool(), true);
        EXPECT_TRUE(object.value(QStringLiteral("bits")).toObject().contains(QStringLiteral("$base64")));
        ++uploads;
    }
    // Three files less the unreadable one make 2. The refused b.png counts, because it did reach
    // the server.
    EXPECT_EQ(uploads, 2) << "a file that can't be read is not sent";
}

// Rows are normalised on the way in. In the first, id " 4 " is trimmed to "4" and the numeric
// parent 3 becomes "3". In the second, the id "x" is not a number and becomes empty, the empty
// parent becomes "0", and the description stands in for the absent name.
TEST_F(WordPressXmlRpcClientTest, CategoriesComeAsRowsWithIdsParentsAndNames)
{
    writeConfig({{QStringLiteral("categories"),
                  QJsonArray{QJsonObject{{QStringLiteral("categoryId"), QStringLiteral(" 4 ")}, {QStringLiteral("parentId"), 3},
                                         {QStringLiteral("categoryName"), QStringLiteral("Local")}},
                             QJsonObject{{QStringLiteral("categoryId"), QStringLiteral("x")}, {QStringLiteral("parentId"), QStringLiteral("")},
                                         {QStringLiteral("description"), QStringLiteral("Only described")}}}}});
    std::optional<WordPressXmlRpcClient::CategoriesResult> answer;
    client.fetchCategories(login, [&answer](const WordPressXmlRpcClient::CategoriesResult &r) { answer = r; });
    const auto result = wait(answer);
    ASSERT_TRUE(result.ok()) << result.errorText.toStdString();
    // Fatal, because the lines below index both rows.
    ASSERT_EQ(result.categories.size(), 2);
    EXPECT_EQ(result.categories[0].id, QStringLiteral("4"));
    EXPECT_EQ(result.categories[0].parentId, QStringLiteral("3"));
    EXPECT_EQ(result.categories[0].name, QStringLiteral("Local"));
    EXPECT_EQ(result.categories[1].id, QString());
    EXPECT_EQ(result.categories[1].parentId, QStringLiteral("0"));
    EXPECT_EQ(result.categories[1].name, QStringLiteral("Only described"));
    EXPECT_EQ(calls().value(0).value(QStringLiteral("params")).toArray().at(0).toString(), QStringLiteral("7"));

    login.password = QStringLiteral("wrong");
    std::optional<WordPressXmlRpcClient::CategoriesResult> refused;
    client.fetchCategories(login, [&refused](const WordPressXmlRpcClient::CategoriesResult &r) { refused = r; });
    EXPECT_EQ(wait(refused).errorText, QStringLiteral("Incorrect username or password."));
}

TEST_F(WordPressXmlRpcClientTest, DiscoveryNamesTheFirstBlogOrSaysWhyNot)
{
    std::optional<WordPressXmlRpcClient::BlogResult> found;
    client.discoverBlog(login.endpoint, login.user, login.password, false,
                        [&found](const WordPressXmlRpcClient::BlogResult &r) { found = r; });
    const auto blog = wait(found);
    ASSERT_TRUE(blog.ok()) << blog.errorText.toStdString();
    EXPECT_EQ(blog.name, QStringLiteral("Stand-in Blog"));
    EXPECT_EQ(blog.url, server.url(QStringLiteral("/")).toString());
    EXPECT_EQ(blog.blogId, 7);
    EXPECT_EQ(calls().value(0).value(QStringLiteral("method")).toString(), QStringLiteral("wp.getUsersBlogs"));

    // A MetaWeblog blog is asked through Blogger's call, with an empty application key first.
    server.clearRequests();
    std::optional<WordPressXmlRpcClient::BlogResult> metaWeblog;
    client.discoverBlog(server.url(QStringLiteral("/RPC2")), login.user, login.password, true,
                        [&metaWeblog](const WordPressXmlRpcClient::BlogResult &r) { metaWeblog = r; });
    EXPECT_TRUE(wait(metaWeblog).ok());
    EXPECT_EQ(calls().value(0).value(QStringLiteral("method")).toString(), QStringLiteral("blogger.getUsersBlogs"));
    EXPECT_EQ(calls().value(0).value(QStringLiteral("params")).toArray(),
              (QJsonArray{QStringLiteral(""), QStringLiteral("writer"), QStringLiteral("secret")}));

    // Listening briefly makes the system pick a free port, and closing it leaves an address where
    // a connection is refused. The port number is read before close(), since a closed server
    // reports 0.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nobody(QStringLiteral("http://127.0.0.1:%1/xmlrpc.php").arg(closed.serverPort()));
    closed.close();
    // The stand-in's page: its first 200 characters are shown.
    const QString htmlPage = QStringLiteral("<!DOCTYPE html>\n<html><head><title>Welcome</title></head><body>")
                             + QStringLiteral("<p>This server has no XML-RPC endpoint here. ").repeated(8);
    // Each case fails discovery in its own way. For the HTML page the limit falls inside the body:
    // the head takes 63 characters and each repeat 45, so 200 characters end two characters into
    // the fourth repeat (63 + 3 * 45 = 198).
    const struct {
        const char *name;
        QUrl endpoint;
        QString password;
        QJsonObject config;
        QString error; // empty: any text
    } cases[] = {
        {"fault", login.endpoint, QStringLiteral("wrong"), {}, QStringLiteral("Incorrect username or password. Error Code:403")},
        {"html page", server.url(QStringLiteral("/html/xmlrpc.php")), login.password, {},
         htmlPage.left(200)},
        {"not utf-8", server.url(QStringLiteral("/latin1/xmlrpc.php")), login.password, {},
         QStringLiteral("Validation failed! Can't get the blog info!")},
        {"no blog", login.endpoint, login.password, {{QStringLiteral("blogs"), QJsonArray{}}},
         QStringLiteral("The server names no blog for this account, so it can't be added.")},
        {"nobody there", nobody, login.password, {}, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Written for each case, also when empty, so the empty blog list of one case does not
        // reach the next.
        writeConfig(c.config);
        std::optional<WordPressXmlRpcClient::BlogResult> answer;
        client.discoverBlog(c.endpoint, login.user, c.password, false,
                            [&answer](const WordPressXmlRpcClient::BlogResult &r) { answer = r; });
        const auto result = wait(answer);
        EXPECT_FALSE(result.ok());
        if (!c.error.isEmpty()) {
            EXPECT_EQ(result.errorText, c.error);
        }
    }
}

TEST_F(WordPressXmlRpcClientTest, CancelDropsTheAnswersOfEveryCallUnderWay)
{
    // Both answers are held back for half a second, so cancel() below comes while the two calls
    // are still open.
    writeConfig({{QStringLiteral("delays"), QJsonObject{{QStringLiteral("metaWeblog.getCategories"), 0.5},
                                                        {QStringLiteral("metaWeblog.newPost"), 0.5}}}});
    int answers = 0;
    client.fetchCategories(login, [&answers](const WordPressXmlRpcClient::CategoriesResult &) { ++answers; });
    client.newPost(login, kPost, true, [&answers](const BlogPostResult &) { ++answers; });
    client.cancel();
    // The condition is never true, so this lets the full 1.2 seconds pass and the result is of no
    // interest. Even one after the other, the two delays add up to 1.0 second, so an answer that
    // was not dropped would have time to arrive.
    VornTest::waitUntil([] { return false; }, 1200);
    EXPECT_EQ(answers, 0);

    // The client goes on working after a cancel.
    writeConfig({});
    std::optional<WordPressXmlRpcClient::CategoriesResult> answer;
    client.fetchCategories(login, [&answer](const WordPressXmlRpcClient::CategoriesResult &r) { answer = r; });
    EXPECT_TRUE(wait(answer).ok());
    // Checked again after a whole new exchange, in case an old answer came in with it.
    EXPECT_EQ(answers, 0);
}
