/*
 * Drives BlogPublishJob through a publish run with no network: uploads, the post, the publish
 * record, retry and cancel. ScriptedClient takes the job's requests and keeps their callbacks in
 * queues, so a test decides when and how each one is answered. Watcher collects the signals the
 * job emits on the way. A test sets the job up, calls start(), answers the upload if there is
 * media, then answers the post, checking the queues and the watcher between the steps. The answer
 * helpers take the oldest request from a queue, so the job must have sent one before they are
 * called.
 */
#include "publish/core/BlogPublishJob.h"

#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A service that answers when the test says so: each request waits in a queue.
class ScriptedClient : public BlogPublishClient
{
public:
    // One batch as the job handed it over, with the callback that answers it. Keeping both lets a
    // test look at the media first and answer later, even after a cancel.
    struct Upload {
        QList<BlogPublishMedia> media;
        UploadDone done;
    };
    // The arguments of one sendPost() call, kept so that tests can compare the exact body and see
    // whether the job asked for a new post or an update.
    struct Post {
        QString body;
        bool isUpdate = false;
        QString postId;
        PostDone done;
    };

    std::optional<QString> prepareError; // answered at once when set
    QList<Upload> uploads;
    QList<Post> posts;
    // Counts calls only; cancel() leaves the queues alone.
    int cancels = 0;

    // Answers before it returns, with an empty text when no error is set, and the job goes on
    // after an empty text. That is why the tests find an upload or a post queued as soon as
    // start() returns.
    void prepare(PrepareDone done) override { done(prepareError.value_or(QString())); }
    void uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done) override { uploads.append({media, std::move(done)}); }
    void sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done) override
    {
        posts.append({body, isUpdate, postId, std::move(done)});
    }
    // The waiting callbacks stay in their queues on purpose: the cancel test calls them afterwards
    // to play a service that answers too late.
    void cancel() override { ++cancels; }

    // The remote address the service gives a source.
    static QString remote(const QString &source) { return QStringLiteral("https://blog.example/up/") + source.section(u'/', -1); }
    // Answers the oldest upload: every file up except those named in `failing`.
    void answerUpload(const QStringList &failing = {})
    {
        // Taken out of the queue before the callback runs, because done() can make the job send
        // its post at once. What remains in the queue is then only what is still unanswered.
        // takeFirst() needs a list that isn't empty.
        Upload upload = uploads.takeFirst();
        BlogUploadResult result;
        for (const BlogPublishMedia &file : upload.media) {
            // Matched by filename, not by source: the second test image fails as "media/7/b
            // c.png", although its source is "media/7/b%20c.png".
            if (failing.contains(file.filename)) {
                // Appended, so several failures in one batch add up to one text. The tests compare
                // this text exactly, including the space and line break at its end.
                result.errorText += QStringLiteral("Upload image %1 error: refused \n").arg(file.filename);
            } else {
                // Keyed by the source as the HTML spells it, since that is what gets replaced
                // later. A source uploaded twice ends up as one entry.
                result.addresses.insert(file.source, remote(file.source));
            }
        }
        upload.done(result);
    }
    // The id is a QVariant so that a test can answer with a text, a number or nothing at all; the
    // record test depends on the difference.
    void answerPost(const QVariant &postId, const QString &error = QString())
    {
        Post post = posts.takeFirst();
        BlogPostResult result;
        result.postId = postId;
        result.errorText = error;
        post.done(result);
    }
};

// What a job told its watcher.
struct Watcher {
    // Empty until the job finishes, which lets a test tell "not finished" from a result with
    // default values.
    std::optional<BlogPublishJob::Result> finished;
    // A list rather than the last text, so comparing it also shows that the failure was reported
    // exactly once.
    QStringList failures;
    QStringList uploadFailures;
    int cancelled = 0;

    void watch(BlogPublishJob &job)
    {
        // The lambdas hold a bare pointer to this watcher and the connections have no context
        // object to end them. The watcher must therefore outlive the job, which is why the tests
        // declare it first. One watcher may follow several jobs; their signals then land in the
        // same fields.
        QObject::connect(&job, &BlogPublishJob::finished, [this](const BlogPublishJob::Result &r) { finished = r; });
        QObject::connect(&job, &BlogPublishJob::failed, [this](const QString &text) { failures << text; });
        QObject::connect(&job, &BlogPublishJob::uploadsFailed, [this](const QString &text) { uploadFailures << text; });
        QObject::connect(&job, &BlogPublishJob::cancelled, [this] { ++cancelled; });
    }
};

const QString kA = QStringLiteral("media/7/a.png");
// The space is percent-encoded here as in an HTML attribute, while the media entry's filename has
// a plain space. Mixing the two up shows as a failed lookup or a wrong error text.
const QString kB = QStringLiteral("media/7/b%20c.png");

QList<BlogPublishMedia> twoImagesOneTwice()
{
    // Each entry is the source as written in the HTML, the filename used in error texts, and the
    // local path. ScriptedClient never opens the files. The first image is listed twice, as the
    // HTML shows it twice.
    return {{kA, kA, QStringLiteral("/docs/") + kA},
            {kB, QStringLiteral("media/7/b c.png"), QStringLiteral("/docs/media/7/b c.png")},
            {kA, kA, QStringLiteral("/docs/") + kA}};
}

QString twoImagesHtml()
{
    // The upper-case SRC checks that attribute names match in any case and keep their spelling.
    // The two-argument arg() fills both markers in one pass, so the %20 inside kB isn't taken for
    // a marker.
    return QStringLiteral("<p><img src=\"%1\" alt=\"a\"><img SRC=\"%2\"><img src=\"%1\"></p>").arg(kA, kB);
}

} // namespace

TEST(BlogPublishJob, AFailedUploadPostsNothingAndTheRetryUploadsOnlyWhatIsMissing)
{
    ScriptedClient client;
    Watcher watcher;
    BlogPublishJob job(&client);
    watcher.watch(job);
    job.setHtml(twoImagesHtml());
    job.setMedia(twoImagesOneTwice());
    ASSERT_TRUE(job.start());
    ASSERT_EQ(client.uploads.size(), 1);
    ASSERT_EQ(client.uploads[0].media.size(), 2) << "a source the HTML shows twice goes up once";
    EXPECT_FALSE(job.start()) << "one run at a time";
    client.answerUpload({QStringLiteral("media/7/b c.png")});

    EXPECT_TRUE(client.posts.isEmpty());
    // The service's text reaches the watcher unchanged, and it names only the file that failed.
    EXPECT_EQ(watcher.failures, QStringList{QStringLiteral("Upload image media/7/b c.png error: refused \n")});
    EXPECT_EQ(job.failedStep(), BlogPublishJob::Step::Upload);
    EXPECT_FALSE(job.isRunning());
    EXPECT_FALSE(watcher.finished.has_value());
    // The image that went up is remembered although the run failed; this list and publishedMedia()
    // are what the retry is built from.
    EXPECT_EQ(job.uploadedSources(), QStringList{kA});
    EXPECT_EQ(job.publishedMedia(), (QVariantMap{{kA, ScriptedClient::remote(kA)}}));

    // The retry (a new job, as a sheet makes one per publish) reuses what went up.
    const QStringList uploaded = job.uploadedSources();
    BlogPublishJob retry(&client);
    watcher.watch(retry);
    retry.setHtml(twoImagesHtml());
    retry.setMedia(twoImagesOneTwice());
    retry.setPublishedMedia(job.publishedMedia());
    // A file is skipped only when its address is known and this rule agrees. The list is captured
    // by value, so the rule doesn't depend on the first job any longer.
    retry.setReuse([uploaded](const QString &source) { return uploaded.contains(source); });
    ASSERT_TRUE(retry.start());
    ASSERT_EQ(client.uploads.size(), 1);
    ASSERT_EQ(client.uploads[0].media.size(), 1);
    // Three entries, two sources, one of them known and allowed for reuse: only kB is left to
    // send.
    EXPECT_EQ(client.uploads[0].media[0].source, kB);
    client.answerUpload();
    ASSERT_EQ(client.posts.size(), 1);
    // Both showings of kA get the address from the first run, and kB gets the one from this run.
    EXPECT_EQ(client.posts[0].body, QStringLiteral("<p><img src=\"%1\" alt=\"a\"><img SRC=\"%2\"><img src=\"%1\"></p>")
                                        .arg(ScriptedClient::remote(kA), ScriptedClient::remote(kB)));
    client.answerPost(QStringLiteral("42"));
    // The watcher is shared with the first job, but its result was checked to be empty above, so
    // this one comes from the retry.
    ASSERT_TRUE(watcher.finished.has_value());
    EXPECT_EQ(watcher.finished->post.postId.toString(), QStringLiteral("42"));
    EXPECT_TRUE(retry.uploadedSources().isEmpty()) << "nothing is left for a retry after the post was taken";
}

TEST(BlogPublishJob, RemoteAddressesReplaceOnlyAttributeValuesAndMarkdownTargets)
{
    // Holds both an ampersand and quotes, the characters on which the two ways of writing an
    // address differ: QuotesEscaped changes only the quotes, HtmlEscaped changes both.
    const QString remote = QStringLiteral("https://cdn.example/a.png?x=1&y=\"2\"");
    const struct {
        BlogPublishJob::HtmlAddress form;
        QString written;
    } forms[] = {
        {BlogPublishJob::HtmlAddress::QuotesEscaped, QStringLiteral("https://cdn.example/a.png?x=1&y=%222%22")},
        {BlogPublishJob::HtmlAddress::HtmlEscaped, QStringLiteral("https://cdn.example/a.png?x=1&amp;y=&quot;2&quot;")},
    };
    // Four places with nearly the same path: a src, an HREF in capitals, link text and a longer
    // file name. The first two must change, so the path is compared without regard to case. The
    // text stays because it is no attribute value, and "a.png.old" stays because the whole value
    // has to match.
    const QString html = QStringLiteral("<img src=\"%1\"><a HREF=\"%2\">%1</a><img src=\"%1.old\">").arg(kA, kA.toUpper());
    for (const auto &c : forms) {
        EXPECT_EQ(BlogPublishJob::replaceInHtml(html, kA, remote, c.form),
                  QStringLiteral("<img src=\"%1\"><a HREF=\"%1\">%2</a><img src=\"%2.old\">").arg(c.written, kA));
    }

    // Markdown for publish: image and link targets change, text and code stay; it is the body sent.
    ScriptedClient client;
    Watcher watcher;
    BlogPublishJob job(&client);
    watcher.watch(job);
    job.setHtml(QStringLiteral("<img src=\"%1\">").arg(kA));
    // The path stands in an image target with a title, in plain text, in a code span and in a link
    // target. Only the first and the last may change; the title and the outer line breaks have to
    // survive.
    job.setMarkdown(QStringLiteral("\n![a](%1 \"A\") and %1 and `![c](%1)`\n\n[l](%1)\n").arg(kA));
    job.setPublishMarkdown(true);
    job.setMedia({{kA, kA, QStringLiteral("/docs/") + kA}});
    job.setHtmlAddress(BlogPublishJob::HtmlAddress::HtmlEscaped);
    ASSERT_TRUE(job.start());
    client.answerUpload();
    const QString up = ScriptedClient::remote(kA);
    ASSERT_EQ(client.posts.size(), 1);
    EXPECT_EQ(client.posts[0].body, QStringLiteral("\n![a](%2 \"A\") and %1 and `![c](%1)`\n\n[l](%2)\n").arg(kA, up));
    // The HTML is rewritten as well, even though the Markdown was the body sent. This address has
    // no ampersand or quote, so HtmlEscaped leaves it as it is.
    EXPECT_EQ(job.html(), QStringLiteral("<img src=\"%1\">").arg(up));
}

TEST(BlogPublishJob, KnownFilesAreReusedOnlyAsTheRuleSaysAndEachShowingMayUploadAgain)
{
    // Only kA has an address from before, so kB has to go up in each case, whatever the reuse rule
    // answers.
    const QVariantMap known{{kA, QStringLiteral("https://old.example/a.png")}};
    const struct {
        const char *name;
        bool reuse;
        bool eachShowing;
        // Files expected in the batch, out of three entries for two sources: 1 when kA is reused,
        // 2 when each source goes up once, 3 when each showing goes up by itself.
        int uploaded;
        QString firstSrc;
    } cases[] = {
        {"reused", true, false, 1, QStringLiteral("https://old.example/a.png")},
        {"not reused", false, false, 2, ScriptedClient::remote(kA)},
        {"each showing", false, true, 3, ScriptedClient::remote(kA)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient client;
        BlogPublishJob job(&client);
        job.setHtml(twoImagesHtml());
        job.setMedia(twoImagesOneTwice());
        job.setPublishedMedia(known);
        job.setUploadEachShowing(c.eachShowing);
        const bool reuse = c.reuse;
        job.setReuse([reuse](const QString &) { return reuse; });
        ASSERT_TRUE(job.start());
        ASSERT_EQ(client.uploads.size(), 1);
        EXPECT_EQ(client.uploads[0].media.size(), c.uploaded);
        client.answerUpload();
        ASSERT_EQ(client.posts.size(), 1);
        // The body follows the run: the old address when reused, the new one when uploaded again.
        EXPECT_TRUE(client.posts[0].body.startsWith(QStringLiteral("<p><img src=\"%1\"").arg(c.firstSrc)))
            << client.posts[0].body.toStdString();
        // publishedMedia() may differ from the body here: after a new upload the body shows the
        // new address, while the map keeps the earlier one.
        EXPECT_EQ(job.publishedMedia().value(kA), known.value(kA)) << "the address known first stays";
    }
}

TEST(BlogPublishJob, TheTakenPostIsRecordedAndWrittenOrTheWriterSaysWhyNot)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("record.data"));

    // A new post: the record is made with the uploaded media, the numeric id and the sheet's values.
    {
        ScriptedClient client;
        Watcher watcher;
        BlogPublishJob job(&client);
        watcher.watch(job);
        job.setHtml(QStringLiteral("<img src=\"%1\">").arg(kA));
        job.setMedia({{kA, kA, QStringLiteral("/docs/") + kA}});
        // With no earlier record the job makes one itself. The last argument fills in further
        // values before the writer runs, so they are found in the file below.
        job.setRecord(nullptr, BlogPublishJob::RecordWhen::WhenPostIdGiven, BlogPublishJob::fileWriter(path),
                      [](KPLPublishUpdateData &record) { record.setOthers({{QStringLiteral("isMarkdown"), true}}); });
        ASSERT_TRUE(job.start());
        client.answerUpload();
        // A number as the answer makes the record note that its id is numeric, though it stores it
        // as the text "101".
        client.answerPost(qint64(101));
        ASSERT_TRUE(watcher.finished.has_value());
        EXPECT_TRUE(watcher.finished->recordWritten);
        EXPECT_TRUE(watcher.finished->recordError.isEmpty());
        // Read back from the disk instead of taken from the result, so this covers the writer and
        // the JSON form too.
        const auto stored = KPLPublishUpdateData::fromJSON(QJsonDocument::fromJson(VornTest::readFile(path)).object());
        ASSERT_NE(stored, nullptr);
        EXPECT_TRUE(stored->isPublishedUUIDNumber());
        EXPECT_EQ(stored->publishedUUID(), QStringLiteral("101"));
        EXPECT_EQ(stored->medias(), (QVariantMap{{kA, ScriptedClient::remote(kA)}}));
        EXPECT_EQ(stored->others(), (QVariantMap{{QStringLiteral("isMarkdown"), true}}));
        EXPECT_FALSE(stored->lastPublishDateString().isEmpty());
    }

    // An update whose answer names no id keeps the record's id (Always); WhenPostIdGiven records
    // nothing then; Never never.
    const struct {
        BlogPublishJob::RecordWhen when;
        bool recorded;
    } rules[] = {
        {BlogPublishJob::RecordWhen::Always, true},
        {BlogPublishJob::RecordWhen::WhenPostIdGiven, false},
        {BlogPublishJob::RecordWhen::Never, false},
    };
    for (const auto &rule : rules) {
        auto earlier = std::make_shared<KPLPublishUpdateData>();
        earlier->setPublishedUUID(QStringLiteral("77"));
        int writes = 0;
        ScriptedClient client;
        Watcher watcher;
        BlogPublishJob job(&client);
        watcher.watch(job);
        job.setHtml(QStringLiteral("<p>x</p>"));
        job.setUpdate(true, QStringLiteral("77"));
        // Stands in for the file writer and reports success, so the count shows whether the rule
        // let the job write at all.
        job.setRecord(earlier, rule.when, [&writes](const std::shared_ptr<KPLPublishUpdateData> &, QString *) {
            ++writes;
            return true;
        });
        ASSERT_TRUE(job.start());
        // Without media there is no upload step; the post is queued right after start().
        ASSERT_EQ(client.posts.size(), 1);
        EXPECT_TRUE(client.posts[0].isUpdate);
        EXPECT_EQ(client.posts[0].postId, QStringLiteral("77"));
        client.answerPost(QVariant());
        ASSERT_TRUE(watcher.finished.has_value());
        EXPECT_EQ(writes, rule.recorded ? 1 : 0);
        EXPECT_EQ(watcher.finished->record != nullptr, rule.recorded);
        // Holds under each rule: an answer without an id neither clears the earlier one nor turns
        // it into a numeric one.
        EXPECT_EQ(earlier->publishedUUID(), QStringLiteral("77"));
        EXPECT_FALSE(earlier->isPublishedUUIDNumber());
    }

    // A record that can't be written: the post still counts, the writer's text comes with it.
    const QString blocked = dir.filePath(QStringLiteral("file"));
    // An ordinary file where the record's folder would have to be, so the path below it can't be
    // created and the writer must fail.
    ASSERT_TRUE(VornTest::writeFile(blocked, "not a folder"));
    ScriptedClient client;
    Watcher watcher;
    BlogPublishJob job(&client);
    watcher.watch(job);
    job.setRecord(nullptr, BlogPublishJob::RecordWhen::WhenPostIdGiven,
                  BlogPublishJob::fileWriter(blocked + QStringLiteral("/record.data")));
    ASSERT_TRUE(job.start());
    client.answerPost(QStringLiteral("9"));
    ASSERT_TRUE(watcher.finished.has_value());
    // The service has already taken the post, so a failed write is told in the result and not
    // through failed(), which could lead the user to publish twice.
    EXPECT_TRUE(watcher.failures.isEmpty());
    EXPECT_FALSE(watcher.finished->recordWritten);
    EXPECT_TRUE(watcher.finished->recordError.startsWith(QStringLiteral("The publish record ")))
        << watcher.finished->recordError.toStdString();
    // The record in the result carries the new id although nothing reached the disk.
    EXPECT_EQ(watcher.finished->record->publishedUUID(), QStringLiteral("9"));
}

TEST(BlogPublishJob, CancelStopsTheClientAndDropsLateAnswers)
{
    const struct {
        const char *name;
        bool duringPost;
    } stages[] = {{"during uploads", false}, {"during the post", true}};
    for (const auto &stage : stages) {
        SCOPED_TRACE(stage.name);
        ScriptedClient client;
        Watcher watcher;
        BlogPublishJob job(&client);
        watcher.watch(job);
        const QString path = VornTest::homePath() + QStringLiteral("/cancel.data");
        job.setHtml(twoImagesHtml());
        job.setMedia(twoImagesOneTwice());
        // Always is the rule most willing to write, so a late answer that slipped through would
        // leave a file behind and show up below.
        job.setRecord(nullptr, BlogPublishJob::RecordWhen::Always, BlogPublishJob::fileWriter(path));
        ASSERT_TRUE(job.start());
        if (stage.duringPost) {
            client.answerUpload();
            ASSERT_EQ(client.posts.size(), 1);
        }
        job.cancel();
        EXPECT_EQ(client.cancels, 1);
        EXPECT_EQ(watcher.cancelled, 1);
        EXPECT_FALSE(job.isRunning());
        job.cancel();
        EXPECT_EQ(watcher.cancelled, 1) << "a second cancel has nothing to stop";

        // Answers the request that was open when the job was cancelled. The client still has its
        // callback, so the job itself has to ignore the call.
        if (stage.duringPost) {
            client.answerPost(QStringLiteral("5"));
        } else {
            client.answerUpload();
        }
        EXPECT_TRUE(client.posts.isEmpty()) << "nothing is sent after cancel";
        EXPECT_FALSE(watcher.finished.has_value());
        EXPECT_TRUE(watcher.failures.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(job.record(), nullptr);
    }
}

TEST(BlogPublishJob, AServiceThatPostsDespiteFailedUploadsOrIsNotReadyReportsIt)
{
    // Post anyway: the failed file keeps its local address, the text comes after the post was sent.
    {
        ScriptedClient client;
        Watcher watcher;
        BlogPublishJob job(&client);
        watcher.watch(job);
        job.setHtml(twoImagesHtml());
        job.setMedia(twoImagesOneTwice());
        job.setPostDespiteUploadFailures(true);
        ASSERT_TRUE(job.start());
        client.answerUpload({QStringLiteral("media/7/b c.png")});
        ASSERT_EQ(client.posts.size(), 1);
        // The image that failed keeps its source, and the attribute keeps its capitals.
        EXPECT_TRUE(client.posts[0].body.contains(QStringLiteral("SRC=\"%1\"").arg(kB)));
        EXPECT_EQ(watcher.uploadFailures, QStringList{QStringLiteral("Upload image media/7/b c.png error: refused \n")});
        client.answerPost(QStringLiteral("1"));
        ASSERT_TRUE(watcher.finished.has_value());
        // The same text comes twice: by signal while the post is under way and again in the final
        // result.
        EXPECT_EQ(watcher.finished->uploadErrorText, watcher.uploadFailures.value(0));
    }
    // Not ready (no token): nothing is uploaded or sent.
    ScriptedClient client;
    client.prepareError = QStringLiteral("Google gave no access token.");
    Watcher watcher;
    BlogPublishJob job(&client);
    watcher.watch(job);
    job.setHtml(twoImagesHtml());
    job.setMedia(twoImagesOneTwice());
    // True although the run fails before start() returns: the return value only says that a run
    // began, and the reason comes through failed(). The watcher has to be connected beforehand to
    // hear it.
    ASSERT_TRUE(job.start());
    EXPECT_EQ(watcher.failures, QStringList{QStringLiteral("Google gave no access token.")});
    EXPECT_EQ(job.failedStep(), BlogPublishJob::Step::Prepare);
    EXPECT_TRUE(client.uploads.isEmpty());
    EXPECT_TRUE(client.posts.isEmpty());
}
