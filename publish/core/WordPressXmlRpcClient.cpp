/*
 * Speaks XML-RPC to a blog: categories, posts, image uploads and the search for an account's blog.
 * Requests pass through call(), which forwards them to m_rpc and drops replies from before the
 * latest cancel(); each handler then turns the XMLRPCResult into a small result with an error
 * text. uploadFiles() fans out into one uploadFile() per image and gathers the outcomes in a
 * shared group. For the publish job, setPublishedPost() must come first, because uploadMedia() and
 * sendPost() take the login and post from what it stored.
 */
#include "publish/core/WordPressXmlRpcClient.h"

#include "core/LocalizedStrings.h"
#include "core/StringExt.h"
#include "core/net/SecretRemover.h"
#include "core/net/XMLRPCClient.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <memory>

namespace {

constexpr qsizetype kBodyShown = 200;

using LocalizedText::loc;

// A QString can be null or merely empty; this turns the first into the second, so login parameters
// are real, if empty, texts.
QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// An XML-RPC value read as an integer (servers send ids as int or as text); `fallback` otherwise.
qint64 integerOf(const QVariant &value, qint64 fallback)
{
    // Going through text lets one path serve both forms: 42 and " 42 " both give 42. A missing map
    // entry reads as an empty text, which fails to convert and gives the fallback.
    bool ok = false;
    const qint64 number = value.toString().trimmed().toLongLong(&ok);
    return ok ? number : fallback;
}

// The blog's reply as the user may read it: its text without the secrets, cut to 200 characters;
// empty when it is not UTF-8 text.
QString bodyText(const QByteArray &body, const SecretRemover &secrets)
{
    if (body.isEmpty()) {
        return QString();
    }
    // Stateless makes a character cut off at the end of the body count as an error, instead of
    // being held back for a next piece that never comes. hasError() means something only after the
    // conversion on the next line.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    if (decoder.hasError()) {
        return QString();
    }
    // Secrets go before the cut. In the other order, a password lying across the 200th character
    // would be shortened to a piece that no longer matches and would stay visible.
    text = secrets.removedFrom(text);
    return text.size() > kBodyShown ? text.left(kBodyShown) : text;
}

} // namespace

WordPressXmlRpcClient::WordPressXmlRpcClient(QObject *parent) : QObject(parent), m_rpc(new XMLRPCClient(this)) {}

WordPressXmlRpcClient::~WordPressXmlRpcClient() = default;

void WordPressXmlRpcClient::call(const QUrl &endpoint, const QString &password, const QString &method,
                                 const QVariantList &params, std::function<void(const XMLRPCResult &)> done)
{
    // Each call remembers the number current when it was sent. After a cancel() the numbers differ
    // and done is not run.
    const quint64 generation = m_generation;
    m_rpc->call(
        endpoint, method, params,
        [this, generation, done = std::move(done)](const XMLRPCResult &result) {
            if (generation != m_generation) {
                return; // cancelled
            }
            done(result);
        },
        SecretRemover({password}));
}

void WordPressXmlRpcClient::cancel()
{
    // Comes before cancelAll(), so replies reported while the calls are being stopped are already
    // out of date.
    ++m_generation;
    m_rpc->cancelAll();
}

// Builds the three leading parameters the metaWeblog calls here share; callers append their own
// after them. newPost(), for instance, ends up with blog id, user, password, post and publish
// flag, and since the server reads them by position, the order matters.
QVariantList WordPressXmlRpcClient::credentials(const Login &login, const QVariant &first)
{
    return {first, nonNull(login.user), nonNull(login.password)};
}

// A fault is the blog's own refusal and carries its words; otherwise the description of the failed
// request is used. Meant for results that are not ok().
QString WordPressXmlRpcClient::errorText(const XMLRPCResult &result)
{
    if (result.isFault) {
        return result.faultString;
    }
    return result.errorDescription;
}

QString WordPressXmlRpcClient::mimeTypeOfImage(const QString &path)
{
    const QString type = StringExt::theMIMETypeByPathExtension(QFileInfo(path).suffix());
    return type.isEmpty() ? QStringLiteral("application/octet-stream") : type;
}

// ---- Categories and posts -------------------------------------------------------------------------

void WordPressXmlRpcClient::fetchCategories(const Login &login, std::function<void(const CategoriesResult &)> done)
{
    call(login.endpoint, login.password, QStringLiteral("metaWeblog.getCategories"), credentials(login, QString::number(login.blogId)),
         [done = std::move(done)](const XMLRPCResult &result) {
             CategoriesResult categories;
             if (!result.ok()) {
                 categories.errorText = errorText(result);
                 done(categories);
                 return;
             }
             // A reply that is not a list converts to an empty one, so it ends as no categories
             // and no error.
             const QVariantList rows = result.value.toList();
             categories.categories.reserve(rows.size());
             for (const QVariant &value : rows) {
                 const QVariantMap row = value.toMap();
                 Category category;
                 const qint64 id = integerOf(row.value(QStringLiteral("categoryId")), 0);
                 // Ids of 0 or below become an empty text, while a missing parent becomes "0".
                 category.id = id > 0 ? QString::number(id) : QString();
                 category.parentId = QString::number(integerOf(row.value(QStringLiteral("parentId")), 0));
                 category.name = row.value(QStringLiteral("categoryName")).toString();
                 if (category.name.isEmpty()) {
                     category.name = row.value(QStringLiteral("description")).toString();
                 }
                 categories.categories.append(category);
             }
             done(categories);
         });
}

void WordPressXmlRpcClient::fetchPost(const Login &login, const QString &postId, std::function<void(const PostResult &)> done)
{
    call(login.endpoint, login.password, QStringLiteral("metaWeblog.getPost"), credentials(login, postId),
         [done = std::move(done)](const XMLRPCResult &result) {
             PostResult post;
             if (!result.ok()) {
                 post.errorText = errorText(result);
             } else {
                 // A value that is not a struct gives an empty map without an error, so callers
                 // can't count on particular keys being there.
                 post.post = result.value.toMap();
             }
             done(post);
         });
}

void WordPressXmlRpcClient::newPost(const Login &login, const QVariantMap &post, bool publish, BlogPublishClient::PostDone done)
{
    call(login.endpoint, login.password, QStringLiteral("metaWeblog.newPost"),
         credentials(login, QString::number(login.blogId)) << QVariant(post) << publish,
         [done = std::move(done)](const XMLRPCResult &result) {
             BlogPostResult posted;
             if (!result.ok()) {
                 posted.errorText = errorText(result);
                 done(posted);
                 return;
             }
             const QVariant &value = result.value;
             // The id keeps its kind: an integer is stored as a number, and " 57 " as the text
             // "57". Other types, a boolean included, match neither test and end in the error
             // below, because without an id the new post could not be edited later.
             const bool isNumber = value.metaType().id() == QMetaType::LongLong || value.metaType().id() == QMetaType::Int;
             const QString text = value.metaType().id() == QMetaType::QString ? value.toString().trimmed() : QString();
             if (isNumber) {
                 posted.postId = value.toLongLong();
             } else if (!text.isEmpty()) {
                 posted.postId = text;
             } else {
                 posted.errorText = loc("The blog answered without a post.");
             }
             done(posted);
         });
}

void WordPressXmlRpcClient::editPost(const Login &login, const QString &postId, const QVariantMap &post, bool publish,
                                     BlogPublishClient::PostDone done)
{
    call(login.endpoint, login.password, QStringLiteral("metaWeblog.editPost"), credentials(login, postId) << QVariant(post) << publish,
         [done = std::move(done)](const XMLRPCResult &result) {
             BlogPostResult posted;
             if (!result.ok()) {
                 posted.errorText = errorText(result);
             } else {
                 const QVariant &value = result.value;
                 // An edit needs an answer but no id, as the caller already named the post. No
                 // value at all or a blank text is reported as an error, and postId is not filled
                 // in on success either.
                 const bool emptyText = value.metaType().id() == QMetaType::QString && value.toString().trimmed().isEmpty();
                 if (!value.isValid() || emptyText) {
                     posted.errorText = loc("The blog answered without a post.");
                 }
             }
             done(posted);
         });
}

// ---- Files ----------------------------------------------------------------------------------------

void WordPressXmlRpcClient::uploadFile(const Login &login, const QString &path, std::function<void(const MediaResult &)> done)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // This is the one outcome delivered inside the call itself, before uploadFile() returns;
        // uploadFiles() has to allow for that.
        MediaResult unreadable;
        unreadable.errorText = file.errorString();
        done(unreadable);
        return;
    }
    const QVariantMap object{
        {QStringLiteral("name"), QFileInfo(path).fileName()},
        {QStringLiteral("type"), mimeTypeOfImage(path)},
        {QStringLiteral("bits"), file.readAll()},
        {QStringLiteral("overwrite"), true},
    };
    call(login.endpoint, login.password, QStringLiteral("metaWeblog.newMediaObject"),
         credentials(login, QString::number(login.blogId)) << QVariant(object),
         [done = std::move(done)](const XMLRPCResult &result) {
             MediaResult media;
             if (!result.ok()) {
                 media.errorText = errorText(result);
             } else {
                 media.url = result.value.toMap().value(QStringLiteral("url")).toString();
                 // A reply without an address counts as a failure even though the call succeeded,
                 // since the post would have nothing to point to.
                 if (media.url.isEmpty()) {
                     media.errorText = loc("The blog gave no address for the image.");
                 }
             }
             done(media);
         });
}

void WordPressXmlRpcClient::uploadFiles(const Login &login, const QList<BlogPublishMedia> &media,
                                        BlogPublishClient::UploadDone done)
{
    // State shared by the uploads of one batch. Each handler holds a reference, so the group lives
    // until the last handler is gone, and done runs when pending reaches 0.
    struct Group {
        int pending = 0;
        BlogUploadResult result;
        BlogPublishClient::UploadDone done;
    };
    auto group = std::make_shared<Group>();
    // The full count is set before the first upload starts, because an unreadable file finishes
    // inside the loop. With three files and the first unreadable, pending goes from 3 to 2;
    // counting up per file would reach 0 at once and report too early.
    group->pending = int(media.size());
    group->done = std::move(done);
    // With no files no handler would ever run, so the empty result is delivered here, inside the
    // call.
    if (media.isEmpty()) {
        group->done(group->result);
        return;
    }
    for (const BlogPublishMedia &file : media) {
        uploadFile(login, file.path, [group, file](const MediaResult &uploaded) {
            if (uploaded.ok()) {
                // Two files may share a source; the upload that finishes first supplies the
                // address and later ones leave it alone.
                if (!group->result.addresses.contains(file.source)) {
                    group->result.addresses.insert(file.source, uploaded.url);
                }
            } else {
                // A failure does not stop the others: its line is added to the text, and the final
                // result can hold both addresses and errors.
                group->result.errorText +=
                    KPLFormatString(loc("Upload image %@ error: %@ \n"), {file.filename, uploaded.errorText});
            }
            // A cancel() drops the outstanding handlers, so pending then stays above 0 and done is
            // not run.
            if (--group->pending == 0) {
                group->done(group->result);
            }
        });
    }
}

// ---- Blogs of an account --------------------------------------------------------------------------

void WordPressXmlRpcClient::discoverBlog(const QUrl &endpoint, const QString &user, const QString &password,
                                         bool metaWeblog, std::function<void(const BlogResult &)> done)
{
    // The flag picks the method and with it the parameters: wp.getUsersBlogs takes user and
    // password, while blogger.getUsersBlogs takes one more text ahead of them.
    const QString method = metaWeblog ? QStringLiteral("blogger.getUsersBlogs") : QStringLiteral("wp.getUsersBlogs");
    QVariantList params{user, password};
    if (metaWeblog) {
        params.prepend(QStringLiteral("")); // no application key
    }
    call(endpoint, password, method, params, [password, done = std::move(done)](const XMLRPCResult &result) {
        BlogResult blog;
        // An error code other than these two means no usable reply arrived at all, so only the
        // request's description can be shown. A bad status or an unparsable body did bring a
        // reply, and the branches below look into it.
        const bool noResponse = result.errorCode != 0 && result.errorCode != HTTPResult::kBadServerResponse
                                && result.errorCode != XMLRPCResult::kCannotParseResponse;
        if (noResponse) {
            blog.errorText = result.errorDescription;
        } else if (result.isFault) {
            blog.errorText = KPLFormatString(loc("%@ Error Code:%@"), {result.faultString, QString::number(result.faultCode)});
        } else if (!result.ok() || result.value.metaType().id() != QMetaType::QVariantList) {
            // What the server sent, such as an error page, says more than a general message, so
            // that is used only when the body gives no readable text.
            const QString text = bodyText(result.body, SecretRemover({password}));
            blog.errorText = text.isEmpty() ? loc("Validation failed! Can't get the blog info!") : text;
        } else {
            // An account is made only for a blog the server names: without one it would have no blog id.
            const QVariant first = result.value.toList().value(0);
            // value(0) on an empty list gives an invalid QVariant, so an empty list and a first
            // entry that is not a struct both end here. Further blogs in the list are ignored.
            if (first.metaType().id() != QMetaType::QVariantMap) {
                blog.errorText = loc("The server names no blog for this account, so it can't be added.");
            } else {
                const QVariantMap found = first.toMap();
                blog.name = found.value(QStringLiteral("blogName")).toString();
                blog.url = found.value(QStringLiteral("url")).toString();
                // A missing or non-numeric id becomes 0 and is not reported as an error.
                blog.blogId = integerOf(found.value(QStringLiteral("blogid")), 0);
            }
        }
        done(blog);
    });
}

// ---- The publish job's client ----

void WordPressXmlRpcClient::setPublishedPost(const Login &login, const QVariantMap &post)
{
    // Both are kept for the uploads and the post that follow, so the images and the post go to the
    // same blog.
    m_publishLogin = login;
    m_publishedPost = post;
}

void WordPressXmlRpcClient::uploadMedia(const QList<BlogPublishMedia> &media, UploadDone done)
{
    uploadFiles(m_publishLogin, media, std::move(done));
}

void WordPressXmlRpcClient::sendPost(const QString &body, bool isUpdate, const QString &postId, PostDone done)
{
    QVariantMap post = m_publishedPost;
    // Replaces a description already in the stored post, but only in this copy; m_publishedPost
    // keeps its own.
    post.insert(QStringLiteral("description"), body.isNull() ? QStringLiteral("") : body);
    // The publish flag is derived from the post's own status, so the two can't disagree: "publish"
    // gives true, while "draft" or a missing status gives false.
    const bool published = post.value(QStringLiteral("post_status")).toString() == QLatin1String("publish");
    if (isUpdate) {
        editPost(m_publishLogin, postId, post, published, std::move(done));
    } else {
        newPost(m_publishLogin, post, published, std::move(done));
    }
}
