/*
 * Turns the sheets' media records into upload entries and supplies the default prepare step.
 */
#include "publish/core/BlogPublishClient.h"

QList<BlogPublishMedia> BlogPublishMedia::fromRecords(const QList<QVariantMap> &records)
{
    QList<BlogPublishMedia> media;
    media.reserve(records.size());
    for (const QVariantMap &record : records) {
        media.append({record.value(QStringLiteral("filenameEncoded")).toString(),
                      record.value(QStringLiteral("filename")).toString(), record.value(QStringLiteral("path")).toString()});
    }
    return media;
}

BlogPublishClient::~BlogPublishClient() = default;

// Answers before returning, so a caller must have its own state in place before the call.
void BlogPublishClient::prepare(PrepareDone done)
{
    done(QString());
}
