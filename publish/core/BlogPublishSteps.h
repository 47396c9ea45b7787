#pragma once

#include "publish/core/BlogPublishClient.h"

// A BlogPublishClient made of functions, for a sheet that fills a service's request from its own
// fields. An unset `prepare` is ready at once; an unset `upload` or `post` answers with the error
// "Nothing can be sent to this service."; an unset `stop` does nothing.
class BlogPublishSteps : public BlogPublishClient
{
public:
    std::function<void(PrepareDone done)> prepareStep;
    std::function<void(const QList<BlogPublishMedia> &media, UploadDone done)> uploadStep;
    std::function<void(const QString &body, bool isUpdate, const QString &postId, PostDone done)> postStep;
    std::function<void()> cancelStep;

    void prepare(PrepareDone done) override;
    void uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done) override;
    void sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done) override;
    void cancel() override;
};
