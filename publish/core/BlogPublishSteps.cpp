/*
 * Passes a publish client's calls on to the functions a sheet has set, and answers by itself where
 * a prepare, upload or post function is unset, so a waiting run still gets its answer.
 */
#include "publish/core/BlogPublishSteps.h"

namespace {

QString noService()
{
    return QStringLiteral("Nothing can be sent to this service.");
}

} // namespace

void BlogPublishSteps::prepare(PrepareDone done)
{
    if (prepareStep) {
        prepareStep(std::move(done));
    } else {
        done(QString());
    }
}

void BlogPublishSteps::uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done)
{
    if (uploadStep) {
        uploadStep(media, std::move(done));
    } else {
        // This answer comes before the call returns, so the caller's state must be ready by then.
        BlogUploadResult result;
        result.errorText = noService();
        done(result);
    }
}

void BlogPublishSteps::sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done)
{
    if (postStep) {
        postStep(body, isUpdate, postId, std::move(done));
    } else {
        BlogPostResult result;
        result.errorText = noService();
        done(result);
    }
}

void BlogPublishSteps::cancel()
{
    if (cancelStep) {
        cancelStep();
    }
}
