#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>

// One local file of a document that a publish uploads.
struct BlogPublishMedia
{
    // The file's address as the HTML writes it (percent-encoded): the key of the uploaded media.
    QString source;
    // The address percent-decoded, as error texts name the file.
    QString filename;
    // The file on disk.
    QString path;

    // The files of the sheets' media records ({"filenameEncoded", "filename", "path"}), in order.
    static QList<BlogPublishMedia> fromRecords(const QList<QVariantMap> &records);
};

// What an upload of some files gave.
struct BlogUploadResult
{
    // source -> remote address, for each file that went up.
    QVariantMap addresses;
    // The service's words for the files that did not; empty when every file went up.
    QString errorText;
};

// What sending the post gave.
struct BlogPostResult
{
    // The service's refusal; empty when the post was taken.
    QString errorText;
    // The post's id: a qint64 for a numeric id, else a QString; invalid when the service named none.
    QVariant postId;
    // The post's own address, where the service gives one.
    QString address;

    bool ok() const { return errorText.isEmpty(); }
};

// What a publish job needs of a blog service, in the order it asks: get ready (a token, say),
// upload the document's files, send the post. A client may answer at once or later, but answers
// each request once; after cancel() it need not answer at all (the job drops late answers).
class BlogPublishClient
{
public:
    using PrepareDone = std::function<void(const QString &errorText)>;
    using UploadDone = std::function<void(const BlogUploadResult &result)>;
    using PostDone = std::function<void(const BlogPostResult &result)>;

    virtual ~BlogPublishClient();

    // Anything the service needs before the first upload; an error text stops the publish. Ready at
    // once unless a client says otherwise.
    virtual void prepare(PrepareDone done);
    // Uploads the files (one request each, or all in one: the client's choice).
    virtual void uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done) = 0;
    // Sends the post with `body` as its content: a new one, or (`isUpdate`) the post `postId`.
    virtual void sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done) = 0;
    // Stops every request under way.
    virtual void cancel() = 0;
};
