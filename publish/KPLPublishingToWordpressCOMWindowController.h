#pragma once

#include "publish/KPLBlogPublishingWindowController.h"
#include "publish/core/BlogPublishJob.h"
#include "publish/KPLPublishWodpressCategoryItem.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class WordPressComClient;

// The sheet that posts the current document to a WordPress.com site (account code 11) through the
// site's REST API, or updates the post published before from the same document to the same
// account. It loads the site's category tree, fills the fields from the document (and, for a
// document published before, from the fetched post), uploads the local images not uploaded yet in
// one request, puts their addresses into the body, sends the post and keeps the post id and the
// image addresses in the document's update record.
//
// Every request carries "Authorization: BEARER <access token>". Cancel stops whatever is under way:
// nothing more of that publish is sent, recorded or opened. The window that begins the sheet ends
// it when it emits buttonClicked (tag 11 or 12).
// Main thread only.
class KPLPublishingToWordpressCOMWindowController : public KPLBlogPublishingWindowController
{
    Q_OBJECT
public:
    // Makes the main windows open this sheet for WordPress.com accounts.
    static void registerSheetKind();

    explicit KPLPublishingToWordpressCOMWindowController(QObject *parent = nullptr);
    ~KPLPublishingToWordpressCOMWindowController() override;

    // Another document fills the fields from it; the same one again only re-reads its record.
    void setDoc(KPLDocument *doc) override;

    // ---- Steps ----
    void translateUI() override;
    // With `reset` the fields are filled from the document; without, only its record is read again.
    void setupDocumentData(bool reset) override;
    void setupUpdatePublishUI();
    void setupCategoriesData();
    // Shows `categoriesArray` in the outline view.
    void updateCategoriesUI();
    void fetchPublishedDocumentInfo();
    // Checks every category named in the fetched post, at any depth below `nodes`.
    void setupOutlineViewSelectedItems(const QList<KPLPublishWodpressCategoryItem::Ptr> &nodes);
    // The ids of the checked categories, parents before children, each once.
    QStringList fetchOutlineViewSelectedValues() const;

    // ---- Actions ----
    Q_INVOKABLE void okButtonAction(QObject *sender = nullptr) override;

    // ---- State ----
    const QList<KPLPublishWodpressCategoryItem::Ptr> &categoriesArray() const { return m_categoriesArray; }
    std::optional<QStringList> postCategoriesInfo() const { return m_postCategoriesInfo; }
    bool isPostCategoriesReady() const { return m_isPostCategoriesReady; }
    bool isLoadingCategories() const { return m_loadingCategories; }
    bool isFetchingPost() const { return m_fetchingPost; }

    // ---- Controls (made with the window) ----
    QTreeWidget *outlineView() const { return m_outlineView; }
    QProgressBar *categoriesProgressIndicator() const { return m_categoriesProgressIndicator; }
    QLineEdit *tbCustomURL() const { return m_tbCustomURL; }

protected:
    void windowDidLoad() override;
    // Sets the account's token on every request; on a loaded window reloads the category tree.
    void serviceItemDidChange(const SecretStore::ReadResult &secret) override;
    void cancelRequests() override;

private:
    // The end of the publish job's run: the record kept and the blog opened, or the failure shown.
    void publishFinished(const BlogPublishJob::Result &result);
    void publishFailed(const QString &errorText);
    void sheetAlert(const QString &text);
    void outlineItemChanged(QTreeWidgetItem *item);

    QList<KPLPublishWodpressCategoryItem::Ptr> m_categoriesArray;
    std::optional<QStringList> m_postCategoriesInfo;
    bool m_isPostCategoriesReady = false;

    std::unique_ptr<WordPressComClient> m_client;
    std::unique_ptr<BlogPublishJob> m_job;
    quint64 m_categoriesRequest = 0;
    quint64 m_postRequest = 0;
    bool m_loadingCategories = false;
    bool m_fetchingPost = false;

    QHash<QTreeWidgetItem *, KPLPublishWodpressCategoryItem *> m_itemNodes;

    QTreeWidget *m_outlineView = nullptr;
    QProgressBar *m_categoriesProgressIndicator = nullptr;
    QLabel *m_tranPublishCat = nullptr;
    QLabel *m_tranPublishCustomURL = nullptr;
    QLineEdit *m_tbCustomURL = nullptr;
};
