#pragma once

#include "publish/KPLBlogPublishingWindowController.h"
#include "publish/KPLPublishWodpressCategoryItem.h"
#include "publish/core/WordPressXmlRpcClient.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class BlogPublishJob;

// The publish sheet of self-hosted WordPress (code 10) and MetaWeblog (code 12) accounts. It shows
// the blog's category tree with check boxes and the post's title, tags, slug, date and status;
// Publish uploads the document's local images (all at once, metaWeblog.newMediaObject), puts their
// remote addresses into the body and creates the post, or edits the post an earlier publish of the
// same document to the same account made (the update record of the base).
//
// A failed or unreadable image stops the publish before the post is sent, with one alert naming
// each; images that did upload are remembered for the retry. Cancel stops every request in flight
// and ends the sheet: nothing more is posted or recorded, and late answers are dropped.
//
// Main thread only; the calls go through a WordPressXmlRpcClient, a publish runs as a BlogPublishJob.
class KPLPublishingToWordpressWindowController : public KPLBlogPublishingWindowController
{
    Q_OBJECT
public:
    using Category = KPLPublishWodpressCategoryItem::Ptr;

    explicit KPLPublishingToWordpressWindowController(QObject *parent = nullptr);
    ~KPLPublishingToWordpressWindowController() override;

    // The same document again refreshes the update state only; another one is stored and, once the
    // window exists, fills the fields.
    void setDoc(KPLDocument *doc) override;

    // ---- State ----
    const QList<Category> &categoriesArray() const { return m_categoriesArray; }
    bool isPostCategoriesReady() const { return m_isPostCategoriesReady; }
    // The category names of the published post as the blog gave them; none before it answered.
    const std::optional<QStringList> &postCategoriesInfo() const { return m_postCategoriesInfo; }
    std::shared_ptr<KPLPublishUpdateData> publishedUpdateData() const { return m_publishedUpdateData; }
    // Source text in the HTML -> remote address, for this document and account.
    bool isAwaked() const { return m_isAwaked; }
    bool isLoadingCategories() const { return m_categoriesCall != 0; }
    bool isFetchingPublishedPost() const { return m_postInfoCall != 0; }
    WordPressXmlRpcClient *client() const { return m_client; }
    // The publish under way or the last one; null before the first.
    BlogPublishJob *publishJob() const { return m_job; }

    // ---- Controls (made with the window) ----
    QLineEdit *tbCustomURL() const { return m_tbCustomURL; }
    QTreeView *outlineView() const { return m_outlineView; }
    QCheckBox *checkboxIsPublishMarkdown() const { return m_checkboxIsPublishMarkdown; }
    QProgressBar *categoriesProgressIndicator() const { return m_categoriesProgressIndicator; }
    QPushButton *publishDateTodayButton() const { return m_tranPublishDateToday; }

    // ---- Steps ----
    void translateUI() override;
    // With `reset`, fills the fields from the document: title, creation date, a library document's
    // categories and tags as tags, the slug of the title; then (alone without `reset`) the update
    // state.
    void setupDocumentData(bool reset) override;
    // Shows the update check box when the document was published to this account before, takes
    // the record's uploaded images and Markdown choice, and fetches the published post.
    void setupUpdatePublishUI();
    // Loads the blog's categories (metaWeblog.getCategories).
    void setupCategoriesData();
    // Fetches the published post (metaWeblog.getPost) and puts its values into the fields.
    void fetchPublishedDocumentInfo();
    // Shows categoriesArray in the tree.
    void updateCategoriesUI();
    // Ticks the categories whose names the published post has.
    void setupOutlineViewSelectedItems(const QList<Category> &nodes);
    // The names of the ticked categories, each once, in tree order.
    static void fetchOutlineViewSelectedValues(const QList<Category> &nodes, QStringList *names);
    // The category trees of the blog's category rows. Loops end.
    static QList<Category> categoryTree(const QList<WordPressXmlRpcClient::Category> &rows);
    void alertWithMessage(const QString &text);
    // Records that `source` was uploaded to `remote` and puts `remote` in its place: in the HTML
    // where it is a double-quoted attribute value, in the Markdown body where it is an image or
    // link target.
    void replaceLocalMedia(const QString &source, const QString &remote) override;
    // The post the fields describe: exactly "title", "description", "post_type", "dateCreated",
    // "post_status", "categories", "mt_keywords" and "wp_slug".
    QVariantMap postStruct() const;
    // Publish: render again, read the fields once into the client's post, and run the publish job
    // over the client: upload the images not yet uploaded, send the post, then record it.
    void doPublishTheDocumentMedia();
    // Sends the post the fields describe with `body` as its description (newPost, or editPost of
    // `postId` when `isUpdate`), as the job's post step does.
    void doPublishTheDocument(const QString &body, bool isUpdate, const QString &postId,
                              std::function<void(const BlogPostResult &result)> done);

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr) override;

    // The "type" sent with an image: its extension's MIME type, "application/octet-stream" when
    // the extension has none.
    static QString mimeTypeOfImage(const QString &path);

signals:
    // The category list arrived (ok) or failed (an alert was shown).
    void categoriesFinished(bool ok);
    // The published post's values arrived (ok) or failed.
    void publishedPostFinished(bool ok);
    // A publish ended: 12 posted and recorded, 11 cancelled, 0 failed (an alert was shown).
    void publishFinished(int tag);

protected:
    void windowDidLoad() override;
    // Loads the new account's categories once the window exists.
    void serviceItemDidChange(const SecretStore::ReadResult &secret) override;
    void cancelRequests() override;
    void publishCancelled() override;

private:
    WordPressXmlRpcClient::Login login() const;
    void showCategories();
    void categoryItemChanged(QStandardItem *item);
    // The job's HTML, Markdown and known media become the sheet's; what it uploaded is kept for
    // the retry.
    void takeJobState(BlogPublishJob *job);
    void publishSucceeded(const QString &recordError);
    void failPublish(const QString &text);

    WordPressXmlRpcClient *m_client = nullptr;
    BlogPublishJob *m_job = nullptr;
    QList<Category> m_categoriesArray;
    bool m_isPostCategoriesReady = false;
    std::optional<QStringList> m_postCategoriesInfo;
    // The tags of the published post as the blog wrote them; the field shows them decoded.
    QString m_tagsAsWritten;
    // Sources uploaded by this sheet for a publish that did not go through: reused on the retry.
    QStringList m_uploadedForRetry;

    // Requests in flight; a new account, a new document or Cancel drops the answers of older ones.
    quint64 m_categoriesCall = 0;
    quint64 m_postInfoCall = 0;

    QLineEdit *m_tbCustomURL = nullptr;
    QTreeView *m_outlineView = nullptr;
    QStandardItemModel *m_categoriesModel = nullptr;
    QCheckBox *m_checkboxIsPublishMarkdown = nullptr;
    QProgressBar *m_categoriesProgressIndicator = nullptr;
    QLabel *m_tranPublishCat = nullptr;
    QLabel *m_tranPublishCustomURL = nullptr;
};
