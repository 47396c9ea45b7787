#pragma once

#include "publish/core/BlogPublishClient.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class XMLRPCClient;
struct XMLRPCResult;

// The calls of a self-hosted WordPress or MetaWeblog blog over XML-RPC (the metaWeblog API and
// WordPress's and Blogger's blog lists): its categories, a published post, file uploads, new and
// edited posts, and the blogs of an account. Every call answers once, on the main thread, with an
// error text (the blog's fault text, else the transport's description) or its value; after
// cancel() the calls under way never answer. Main thread only.
//
// As the publish job's client it uploads with uploadFiles and sends, as a new post or an edit of the
// job's post, the struct set with setPublishedPost() (read from the sheet's fields once, when
// Publish is pressed) with the job's body as its "description".
class WordPressXmlRpcClient : public QObject, public BlogPublishClient
{
    Q_OBJECT
public:
    // Where and as whom the calls go.
    struct Login {
        QUrl endpoint;
        QString user;
        QString password;
        qint64 blogId = 0;
    };
    // A category as the blog lists it: `id` the row's "categoryId" read as a positive integer
    // (empty otherwise), `parentId` its "parentId" read as an integer ("0" otherwise), `name` its
    // "categoryName", else its "description".
    struct Category {
        QString id;
        QString parentId;
        QString name;
    };
    struct CategoriesResult {
        QString errorText;
        QList<Category> categories;
        bool ok() const { return errorText.isEmpty(); }
    };
    // metaWeblog.getPost: the post's struct as the blog sent it.
    struct PostResult {
        QString errorText;
        QVariantMap post;
        bool ok() const { return errorText.isEmpty(); }
    };
    // metaWeblog.newMediaObject: the file's remote address.
    struct MediaResult {
        QString errorText;
        QString url;
        bool ok() const { return errorText.isEmpty(); }
    };
    // The first blog of an account's blog list.
    struct BlogResult {
        QString errorText;
        QString name;
        QString url;
        qint64 blogId = 0; // 0 when the blog's id is no integer
        bool ok() const { return errorText.isEmpty(); }
    };

    explicit WordPressXmlRpcClient(QObject *parent = nullptr);
    ~WordPressXmlRpcClient() override;

    // metaWeblog.getCategories of the login's blog.
    void fetchCategories(const Login &login, std::function<void(const CategoriesResult &)> done);
    // metaWeblog.getPost of `postId`.
    void fetchPost(const Login &login, const QString &postId, std::function<void(const PostResult &)> done);
    // metaWeblog.newMediaObject of the file at `path`: {"name": its file name, "type":
    // mimeTypeOfImage, "bits": its bytes, "overwrite": true}. A file that can't be read answers at
    // once with the reason.
    void uploadFile(const Login &login, const QString &path, std::function<void(const MediaResult &)> done);
    // Every file with uploadFile, all at once; one answer when the last one answered: the addresses
    // of those that went up and, for each that did not, "Upload image <filename> error: <reason> \n".
    void uploadFiles(const Login &login, const QList<BlogPublishMedia> &media, BlogPublishClient::UploadDone done);
    // metaWeblog.newPost of the login's blog; the post's id (a qint64 when the blog sent a number)
    // or "The blog answered without a post.".
    void newPost(const Login &login, const QVariantMap &post, bool publish, BlogPublishClient::PostDone done);
    // metaWeblog.editPost of `postId`; no id comes back. An empty answer is "The blog answered
    // without a post.".
    void editPost(const Login &login, const QString &postId, const QVariantMap &post, bool publish,
                  BlogPublishClient::PostDone done);
    // The account's blogs (wp.getUsersBlogs, or blogger.getUsersBlogs with an empty application key
    // when `metaWeblog`), and the first one of them. Errors: no answer at all gives the transport's
    // description; a fault "<text> Error Code:<code>"; an answer that is no list the reply's text (its
    // first 200 characters when it is UTF-8), else "Validation failed! Can't get the blog info!";
    // a list without a blog "The server names no blog for this account, so it can't be added.".
    void discoverBlog(const QUrl &endpoint, const QString &user, const QString &password, bool metaWeblog,
                      std::function<void(const BlogResult &)> done);

    // Stops every call under way; none of them answers.
    void cancel() override;

    // ---- The publish job's client ----
    // Where the job's calls go, and the post struct they send; a "post_status" of "publish"
    // publishes it.
    void setPublishedPost(const Login &login, const QVariantMap &post);
    void uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done) override;
    void sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done) override;

    // The "type" sent with a file: its extension's MIME type, "application/octet-stream" when the
    // extension has none.
    static QString mimeTypeOfImage(const QString &path);

private:
    // Calls `method`; whatever the blog answers, `password` never shows in the result's texts.
    void call(const QUrl &endpoint, const QString &password, const QString &method, const QVariantList &params,
              std::function<void(const XMLRPCResult &)> done);
    static QVariantList credentials(const Login &login, const QVariant &first);
    static QString errorText(const XMLRPCResult &result);

    XMLRPCClient *m_rpc;
    quint64 m_generation = 0;
    Login m_publishLogin;
    QVariantMap m_publishedPost;
};
