// The upload job and the uploader's cancel against the loopback image hosts: a batch's answers,
// its one error text, its one access token, and what a cancel stops.
#include "tests/upload/UploadTestSupport.h"

#include "upload/core/ImagesUploadJob.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/MarkdownLinkTargets.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

using namespace UploadTest;

namespace {

// Adds to the hosts fixture what a job needs: image files in a temporary folder, a recorder for
// its signals and a pause. The folder and its images are deleted together with the fixture.
class ImagesUploadJobTest : public HostsTest
{
protected:
    // A file of the temporary folder holding a one-pixel PNG.
    QString imageFile(const QString &name, int red = 255)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and can't be
        // used in a function that returns one. The file is closed, and so fully written, when the
        // local goes out of scope.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(png(red));
        return path;
    }
    // The job's signals as they came.
    struct Recorded {
        QStringList answers; // "key|url|error"
        QList<QPair<int, int>> progress;
        int finished = 0;
    };
    std::shared_ptr<Recorded> record(ImagesUploadJob &job)
    {
        // The connected lambdas hold the record by shared pointer, so it lives as long as either
        // the job or the test still uses it. Call record() before start(), or early signals are
        // missed.
        auto recorded = std::make_shared<Recorded>();
        QObject::connect(&job, &ImagesUploadJob::fileFinished, [recorded](int, const QString &key, const QString &url, const QString &error) {
            recorded->answers << key + QLatin1Char('|') + url + QLatin1Char('|') + error;
        });
        QObject::connect(&job, &ImagesUploadJob::progress, [recorded](int done, int total) { recorded->progress << qMakePair(done, total); });
        QObject::connect(&job, &ImagesUploadJob::finished, [recorded] { ++recorded->finished; });
        return recorded;
    }
    // Waits for a condition that never comes true, so it always uses up its time. It gives signals
    // that should not come the chance to show up.
    static void settle(int ms) { waitUntil([] { return false; }, ms); }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ImagesUploadJobTest, UploadsEveryFileReportsEachAndWritesTheFailuresInFileOrder)
{
    startHosts({QStringLiteral("--refuse"), QStringLiteral("bad.png")});
    ImagesUploadJob job(customAccount());
    job.addFile({QStringLiteral("media/bad.png"), imageFile(QStringLiteral("bad.png"), 1), QStringLiteral("bad.png")});
    // Three different names for one file: the key as written in the document, the path read from
    // disk and the name sent to the host. The address returned below ends in a%20b.png, which
    // comes from the sent name, not from a.png.
    job.addFile({QStringLiteral("media/a%20b.png"), imageFile(QStringLiteral("a.png"), 2), QStringLiteral("a b.png")});
    job.addFile({QStringLiteral("media/gone.png"), dir.filePath(QStringLiteral("gone.png")), QStringLiteral("gone.png")});
    job.setErrorLine([](const ImagesUploadJob::File &file, const QString &error) { return file.key + QStringLiteral(": ") + error; },
                     QStringLiteral("\n"));
    auto recorded = record(job);
    job.start();
    ASSERT_TRUE(waitUntil([&] { return recorded->finished > 0; }));
    // The wait above ends at the first finished signal; this pause would let a second one arrive
    // and spoil the count of one.
    settle(50);

    EXPECT_EQ(recorded->finished, 1);
    EXPECT_FALSE(job.isRunning());
    // One answer per file, failures included. They are searched rather than compared by position,
    // because answers may come in another order than the files.
    ASSERT_EQ(recorded->answers.size(), 3);
    EXPECT_TRUE(recorded->answers.contains(QStringLiteral("media/a%20b.png|https://img.example/custom/a%20b.png|")))
        << recorded->answers.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(recorded->progress.last(), qMakePair(3, 3));
    EXPECT_EQ(job.uploaded(), (QHash<QString, QString>{{QStringLiteral("media/a%20b.png"), QStringLiteral("https://img.example/custom/a%20b.png")}}));
    const QStringList lines = job.errorText().split(QLatin1Char('\n'));
    // Two of the three files failed. Their lines follow the order in which the files were added,
    // though gone.png fails without any request and bad.png only after the host has answered.
    ASSERT_EQ(lines.size(), 2) << job.errorText().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("media/bad.png: ")) && lines[0].contains(QStringLiteral("not allowed")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("media/gone.png: "))) << lines[1].toStdString();
    EXPECT_EQ(requestsTo(hosts, QStringLiteral("/custom/upload")).size(), 2) << "an unreadable file is not sent";

    // The addresses are what the link rewriting puts into a document.
    EXPECT_EQ(MarkdownLinkTargets::rewriteMarkdown(QStringLiteral("![x](media/a%20b.png) ![y](media/bad.png)"), job.uploaded()),
              QStringLiteral("![x](https://img.example/custom/a%20b.png) ![y](media/bad.png)"));

    // By default each error is followed by one space.
    ImagesUploadJob plain(customAccount());
    plain.addFile({QStringLiteral("k"), dir.filePath(QStringLiteral("gone.png")), QStringLiteral("gone.png")});
    auto plainRecorded = record(plain);
    plain.start();
    ASSERT_TRUE(waitUntil([&] { return plainRecorded->finished > 0; }));
    EXPECT_TRUE(plain.errorText().endsWith(QLatin1Char(' '))) << plain.errorText().toStdString();
    EXPECT_FALSE(plain.errorText().startsWith(QLatin1Char(' ')));
}

TEST_F(ImagesUploadJobTest, OneAccessTokenServesTheWholeBatchAndNoTokenEndsItBeforeAnyUpload)
{
    startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r0")});
    ImagesUploadJob job(oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("someone"), QStringLiteral("r0")));
    job.setTokenCache(&tokens);
    // Makes the job fetch the token once, before the first upload, instead of leaving each upload
    // to ask the cache.
    job.setOneTokenForTheBatch(true);
    for (const QString &name : {QStringLiteral("a.png"), QStringLiteral("b.png"), QStringLiteral("c.png")}) {
        job.addFile({name, imageFile(name), name});
    }
    auto recorded = record(job);
    job.start();
    ASSERT_TRUE(waitUntil([&] { return recorded->finished > 0; }));
    EXPECT_EQ(job.uploaded().size(), 3) << job.errorText().toStdString();
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/oauth2/token")).size(), 1);
    EXPECT_EQ(requestsTo(imgur, QStringLiteral("/3/image")).size(), 3);

    // Forgets the first job's requests, so that the last check of the test sees only what the
    // second one sent.
    imgur.clearRequests();
    // An empty refresh token leaves nothing to get an access token with. The account also has
    // another name, so the token cached for someone doesn't serve it.
    ImagesUploadJob unsigned_(oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("nobody"), QString()));
    unsigned_.setTokenCache(&tokens);
    unsigned_.setOneTokenForTheBatch(true);
    unsigned_.addFile({QStringLiteral("a.png"), imageFile(QStringLiteral("a.png")), QStringLiteral("a.png")});
    auto none = record(unsigned_);
    unsigned_.start();
    ASSERT_TRUE(waitUntil([&] { return none->finished > 0; }));
    // A missing token is reported apart from the files' errors: finished still comes, but there
    // are no answers and errorText() stays empty. A caller has to look at tokenError() to tell
    // this from a batch without failures.
    EXPECT_FALSE(unsigned_.tokenError().isEmpty());
    EXPECT_TRUE(none->answers.isEmpty());
    EXPECT_TRUE(unsigned_.errorText().isEmpty());
    EXPECT_TRUE(imgur.requests().isEmpty());
}

TEST_F(ImagesUploadJobTest, CancelWhileTheTokenIsFetchedSendsNoUploadAndReportsNothingMore)
{
    // The job's own token wait, and the uploader's (each upload asks the cache).
    for (const bool oneToken : {true, false}) {
        SCOPED_TRACE(oneToken);
        imgur.stop();
        startImgur({QStringLiteral("--refresh-token"), QStringLiteral("r0")});
        // Holds back the token's answer, so that the cancel after 200 ms falls while the job is
        // still waiting for it.
        ASSERT_TRUE(imgur.setScenario(QJsonObject{{QStringLiteral("routes"),
                                                   QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                                                          {QStringLiteral("path"), QStringLiteral("/oauth2/token")},
                                                                          {QStringLiteral("delay"), 1.0}}}}}));
        // Without this, the second round would find the token cached by the first and would have
        // nothing to wait for.
        tokens.clear();
        auto job = std::make_unique<ImagesUploadJob>(
            oauthAccount(KPLImagesUploadServiceTypeImgur, QStringLiteral("someone"), QStringLiteral("r0")));
        job->setTokenCache(&tokens);
        job->setOneTokenForTheBatch(oneToken);
        job->addFile({QStringLiteral("a.png"), imageFile(QStringLiteral("a.png")), QStringLiteral("a.png")});
        job->addFile({QStringLiteral("b.png"), imageFile(QStringLiteral("b.png")), QStringLiteral("b.png")});
        auto recorded = record(*job);
        job->start();
        settle(200);
        job->cancel();
        EXPECT_TRUE(job->isCancelled());
        EXPECT_FALSE(job->isRunning());
        // The token's answer comes (the cache is shared), but nothing goes up after it.
        ASSERT_TRUE(waitUntil([&] { return !requestsTo(imgur, QStringLiteral("/oauth2/token")).isEmpty(); }));
        settle(500);
        // Guards the checks below: if the token had never arrived, the absence of uploads would
        // prove nothing about the cancel.
        EXPECT_FALSE(tokens.cachedToken(QStringLiteral("UUID-someone")).isEmpty()) << "the token did come";
        EXPECT_TRUE(requestsTo(imgur, QStringLiteral("/3/image")).isEmpty());
        EXPECT_TRUE(recorded->answers.isEmpty());
        // A cancelled job does not emit finished, so code that cleans up on that signal has to do
        // so itself after calling cancel().
        EXPECT_EQ(recorded->finished, 0);
    }
}

TEST_F(ImagesUploadJobTest, UploaderCancelAbortsUploadsUnderWayAndTheirCompletionsNeverRun)
{
    startHosts();
    // Delays the upload's answer, so that both uploads are still under way when cancel() is
    // called.
    ASSERT_TRUE(hosts.setScenario(QJsonObject{{QStringLiteral("routes"),
                                               QJsonArray{QJsonObject{{QStringLiteral("method"), QStringLiteral("POST")},
                                                                      {QStringLiteral("path"), QStringLiteral("/custom/upload")},
                                                                      {QStringLiteral("delay"), 1.0}}}}}));
    auto uploader = std::make_shared<KPLImagesUploadManager>(customAccount());
    int calls = 0;
    for (int i = 0; i < 2; ++i) {
        uploader->uploadImageWithData(png(), QStringLiteral("a.png"), [&calls](const QString &, const QString &) { ++calls; });
    }
    settle(200);
    uploader->cancel();
    // Long enough for the delayed answers to have come, had the uploads not been aborted.
    settle(1500);
    // The completions are not called with an error either. A caller that counts them to know when
    // it is done must reset its count when it cancels.
    EXPECT_EQ(calls, 0);

    // The uploader goes on working for later uploads.
    ASSERT_TRUE(hosts.setScenario(QJsonObject{}));
    // An empty scenario takes the delay away again, so the next upload is answered at once.
    QString url;
    uploader->uploadImageWithData(png(), QStringLiteral("b.png"), [&](const QString &address, const QString &) {
        url = address;
        ++calls;
    });
    ASSERT_TRUE(waitUntil([&] { return calls > 0; }));
    // Still one in all: the later upload completed, and neither of the cancelled ones came in
    // behind it.
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(url, QStringLiteral("https://img.example/custom/b.png"));
}
