/*
 * Publishes the document to a WordPress.com blog, or updates the post recorded for it, and keeps a
 * checkable category tree beside the fields. Two independent requests feed the sheet: the blog's
 * category list and, when an update record exists, the published post. Their replies may come in
 * either order, so whichever is second ticks the post's categories in the tree. Category nodes
 * hold the checked state, and the tree widget is a view rebuilt from them. Publish copies the
 * fields into a WordPressComClient::Post and lets a BlogPublishJob send images and post, with its
 * finished and failed signals ending the run.
 */
#include "publish/KPLPublishingToWordpressCOMWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "publish/core/WordPressComClient.h"
#include "publish/KPLPublishingSheets.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <vector>

namespace {

using Item = KPLPublishWodpressCategoryItem;
using Support = KPLPublishSheetSupport;

// Trees larger than this are shown collapsed.
constexpr int kExpandAllLimit = 500;

using LocalizedText::loc;

} // namespace

void KPLPublishingToWordpressCOMWindowController::registerSheetKind()
{
    KPLPublishingSheets::registerSheetKind({QStringLiteral("wpcom"),
                                            {KPLPublishingServiceTypeWordPressCOM},
                                            [] { return new KPLPublishingToWordpressCOMWindowController; }});
}

KPLPublishingToWordpressCOMWindowController::KPLPublishingToWordpressCOMWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(parent), m_client(std::make_unique<WordPressComClient>()),
      m_job(std::make_unique<BlogPublishJob>(m_client.get()))
{
    connect(m_job.get(), &BlogPublishJob::finished, this, &KPLPublishingToWordpressCOMWindowController::publishFinished);
    connect(m_job.get(), &BlogPublishJob::failed, this, &KPLPublishingToWordpressCOMWindowController::publishFailed);
}

KPLPublishingToWordpressCOMWindowController::~KPLPublishingToWordpressCOMWindowController() = default;

// ---- Account and document ---------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::serviceItemDidChange(const SecretStore::ReadResult &)
{
    // Token and blog id go to the client before any request is made for the account; without an
    // account the blog id is 0. The categories are reloaded only once the window is up, since that
    // step writes to its labels. Before that, windowDidLoad does the first load itself.
    m_client->setAccessToken(m_servicePassword);
    m_client->setBlogId(serviceItem() ? serviceItem()->blogId() : 0);
    if (m_isAwaked) {
        setupCategoriesData();
    }
}

void KPLPublishingToWordpressCOMWindowController::setDoc(KPLDocument *document)
{
    setDocKeepingFields(document);
}

void KPLPublishingToWordpressCOMWindowController::sheetAlert(const QString &text)
{
    Support::sheetAlert(text, QStringLiteral("Ok"));
}

// ---- The window ------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::windowDidLoad()
{
    KPLBlogPublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(760, 460);

    m_tranPublishCat = new QLabel(w);
    m_categoriesProgressIndicator = makeBusyIndicator(w);
    m_outlineView = new QTreeWidget(w);
    m_outlineView->setHeaderHidden(true);
    m_outlineView->setColumnCount(1);
    m_outlineView->setMinimumWidth(220);

    makeAccountTitleAndTagsControls(w);
    m_tranPublishCustomURL = new QLabel(w);
    m_tbCustomURL = new QLineEdit(w);
    makeDateControls(w);
    makeStatusControls(w);
    makeButtonControls(w);

    auto *header = new QVBoxLayout;
    header->addWidget(m_lbPublishTo);
    header->addWidget(m_lbPublishURL);

    auto *categories = new QVBoxLayout;
    auto *categoriesTitle = new QHBoxLayout;
    categoriesTitle->addWidget(m_tranPublishCat);
    categoriesTitle->addStretch(1);
    categoriesTitle->addWidget(m_categoriesProgressIndicator);
    categories->addLayout(categoriesTitle);
    categories->addWidget(m_outlineView, 1);

    auto *fields = new QGridLayout;
    int row = 0;
    addTitleAndTagsRows(fields, row, 2);
    addFieldRow(fields, row, m_tranPublishCustomURL, m_tbCustomURL, 2);
    addDateRow(fields, row, m_tranPublishDate, m_dpPublishDate, m_tranPublishDateToday);
    addFieldRow(fields, row, m_tranPublishStatus, m_puStatus, 2);
    addUpdateRow(fields, row, 3);

    auto *body = new QHBoxLayout;
    body->addLayout(categories, 2);
    body->addLayout(fields, 3);

    auto *layout = new QVBoxLayout(w);
    layout->addLayout(header);
    layout->addLayout(body, 1);
    layout->addLayout(makeSheetButtonRow());

    // Connected before the tree is first filled; updateCategoriesUI blocks the view's signals
    // while it builds, so only later changes, such as a user's click, reach outlineItemChanged.
    connect(m_outlineView, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) { outlineItemChanged(item); });
    finishWindowDidLoad();
    // A document set before the window was loaded gets its data here. Both calls start their
    // requests and return at once, so neither may count on the other's reply.
    if (doc()) {
        setupCategoriesData();
        setupDocumentData(true);
    }
}

void KPLPublishingToWordpressCOMWindowController::translateUI()
{
    KPLBlogPublishingWindowController::translateUI();
    m_tranPublishCat->setText(loc("Publish/tranPublishCat"));
    m_tranPublishCustomURL->setText(loc("Publish/tranPublishCustomURL"));
    fillPublishedDraftStatusMenu(m_puStatus);
}

// ---- Document data ---------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::setupDocumentData(bool reset)
{
    // Only a full reset renders again and replaces the custom address with one made from the
    // title, at most 50 characters long. Without it the user's fields stay and just the update
    // state is looked up anew.
    if (reset) {
        const QString title = renderDocument(KPLPublishHTMLKindLatex, true);
        m_tbCustomURL->setText(StringExt::stringByReturnURLStyleStringWithMaxLength(title, 50));
    }
    setupUpdatePublishUI();
}

// Starts from "nothing published": media list emptied and update box hidden. Only a stored record
// brings the box back and has the post fetched, and the fetch reads its post id from
// m_publishedUpdateData, so the record must be assigned first.
void KPLPublishingToWordpressCOMWindowController::setupUpdatePublishUI()
{
    m_documentAllPublishedMedia.clear();
    m_checkboxIsUpdate->setVisible(false);
    m_publishedUpdateData = publishUpdateData();
    if (!m_publishedUpdateData) {
        return;
    }
    showUpdateRecord(m_checkboxIsUpdate, *m_publishedUpdateData);
    fetchPublishedDocumentInfo();
}

// ---- Categories ------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::setupCategoriesData()
{
    // m_itemNodes holds plain pointers into the nodes owned by this array. The tree is rebuilt
    // straight after the clearing so that no row is left pointing at a node that is gone.
    m_categoriesArray.clear();
    updateCategoriesUI();
    const auto account = serviceItem();
    m_lbPublishTo->setText(account ? StringExt::stringByDecodingCharacterReferences(account->name()) : QString());
    m_lbPublishURL->setText(account ? account->url() : QString());
    // An earlier list still under way is withdrawn first, as it may belong to the account shown
    // before. The flag and the busy indicator are reset here because they are otherwise reset in
    // the reply, and the function may return below without a new request.
    if (m_loadingCategories) {
        m_client->cancel(m_categoriesRequest);
        m_loadingCategories = false;
        m_categoriesProgressIndicator->setVisible(false);
    }
    if (!account) {
        return;
    }
    m_loadingCategories = true;
    m_categoriesProgressIndicator->setVisible(true);
    m_categoriesRequest = m_client->categories([this](const WordPressComClient::CategoriesResult &result) {
        m_loadingCategories = false;
        m_categoriesProgressIndicator->setVisible(false);
        // An error is shown, while a reply that lists nothing ends quietly. In both cases the tree
        // stays empty and the ready flag is not set by this reply.
        if (!result.error.isEmpty()) {
            Support::appAlert(loc("Fetch Categories Error:"), result.error);
            return;
        }
        if (!result.listed) {
            return;
        }
        QList<Item::FlatRow> rows;
        for (const WordPressComClient::Category &category : result.categories) {
            // A category without an id stands alone: it is no one's parent and keeps id "0".
            rows.append({category.id, category.parentId, category.name});
        }
        // The tree is built from the ids as they came; "0" is filled in afterwards, so
        // treeFromFlatList still sees an empty id as empty.
        m_categoriesArray = Item::treeFromFlatList(rows);
        std::vector<Item *> pending;
        for (const Item::Ptr &node : m_categoriesArray) {
            pending.push_back(node.get());
        }
        while (!pending.empty()) {
            Item *node = pending.back();
            pending.pop_back();
            if (node->categoryId().isEmpty()) {
                node->setCategoryId(QStringLiteral("0"));
            }
            for (const Item::Ptr &child : node->children()) {
                pending.push_back(child.get());
            }
        }
        // The meeting point with fetchPublishedDocumentInfo. If the post's category names are
        // already here, they are ticked now; if not, this flag tells the post's reply to do it.
        // The nodes are marked before updateCategoriesUI, which copies their state into the check
        // boxes.
        m_isPostCategoriesReady = true;
        if (m_postCategoriesInfo) {
            setupOutlineViewSelectedItems(m_categoriesArray);
        }
        updateCategoriesUI();
    });
}

void KPLPublishingToWordpressCOMWindowController::updateCategoriesUI()
{
    if (!m_outlineView) {
        return;
    }
    // Filling in text and check states would otherwise emit itemChanged for every row being built.
    const QSignalBlocker blocker(m_outlineView);
    m_outlineView->clear();
    m_itemNodes.clear();
    // Built without recursion: a tree may be thousands of levels deep.
    std::vector<std::pair<Item *, QTreeWidgetItem *>> pending;
    // Pushed last to first because the stack gives back the newest entry first. With roots A and
    // B, and C under A, the stack holds B, A; A is taken and pushes C, then C and B follow, so
    // rows are made as A, C, B and a parent row exists before its children need it.
    for (qsizetype i = m_categoriesArray.size() - 1; i >= 0; --i) {
        pending.emplace_back(m_categoriesArray[i].get(), nullptr);
    }
    int count = 0;
    while (!pending.empty()) {
        auto [node, parent] = pending.back();
        pending.pop_back();
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_outlineView);
        // WordPress sends names as HTML text ("Branching &amp; Merging"); shown decoded, sent as they came.
        item->setText(0, StringExt::stringByDecodingCharacterReferences(node->name()));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, node->isChecked() ? Qt::Checked : Qt::Unchecked);
        m_itemNodes.insert(item, node);
        ++count;
        for (qsizetype i = node->children().size() - 1; i >= 0; --i) {
            pending.emplace_back(node->children()[i].get(), item);
        }
    }
    // Exactly 500 rows are still expanded; 501 stay collapsed.
    if (count <= kExpandAllLimit) {
        m_outlineView->expandAll();
    }
}

// Carries a tick in the view back to its node, which is where fetchOutlineViewSelectedValues reads
// it. A row without an entry in the map yields null and is ignored.
void KPLPublishingToWordpressCOMWindowController::outlineItemChanged(QTreeWidgetItem *item)
{
    if (Item *node = m_itemNodes.value(item)) {
        node->setIsChecked(item->checkState(0) == Qt::Checked);
    }
}

// Ticks each node whose name is among the post's categories, at any depth. It only sets ticks and
// never removes one, so choices the user made while the post was loading survive. The view isn't
// touched: callers run updateCategoriesUI afterwards.
void KPLPublishingToWordpressCOMWindowController::setupOutlineViewSelectedItems(const QList<Item::Ptr> &nodes)
{
    if (!m_postCategoriesInfo) {
        return;
    }
    std::vector<Item *> pending;
    for (const Item::Ptr &node : nodes) {
        pending.push_back(node.get());
    }
    while (!pending.empty()) {
        Item *node = pending.back();
        pending.pop_back();
        if (m_postCategoriesInfo->contains(node->name())) {
            node->setIsChecked(true);
        }
        for (const Item::Ptr &child : node->children()) {
            pending.push_back(child.get());
        }
    }
}

// Gathers the ids of ticked nodes in the order the tree shows them, each id once. Nodes that came
// without an id share "0", so ticked nodes with ids 5, 0, 0, 9 give 5, 0, 9. A ticked child
// doesn't bring in its parent.
QStringList KPLPublishingToWordpressCOMWindowController::fetchOutlineViewSelectedValues() const
{
    QStringList ids;
    std::vector<Item *> pending;
    for (qsizetype i = m_categoriesArray.size() - 1; i >= 0; --i) {
        pending.push_back(m_categoriesArray[i].get());
    }
    while (!pending.empty()) {
        Item *node = pending.back();
        pending.pop_back();
        if (node->isChecked() && !ids.contains(node->categoryId())) {
            ids << node->categoryId();
        }
        for (qsizetype i = node->children().size() - 1; i >= 0; --i) {
            pending.push_back(node->children()[i].get());
        }
    }
    return ids;
}

// ---- The published post ----------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::fetchPublishedDocumentInfo()
{
    // Forgets the names of the post fetched before, so that a category list arriving meanwhile
    // doesn't tick them for this one.
    m_postCategoriesInfo.reset();
    if (m_fetchingPost) {
        m_client->cancel(m_postRequest);
        m_fetchingPost = false;
    }
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    if (postId.isEmpty()) {
        return;
    }
    m_fetchingPost = true;
    m_postRequest = m_client->post(postId, [this](const WordPressComClient::PostInfo &post) {
        m_fetchingPost = false;
        if (!post.error.isEmpty()) {
            Support::appAlert(QStringLiteral("Fetch Post Error:"), post.error);
            return;
        }
        if (!post.found) {
            return;
        }
        // A post that names no categories at all leaves m_postCategoriesInfo unset. If the tree
        // isn't ready yet, the names just wait there for the category reply.
        if (post.categoryNames) {
            m_postCategoriesInfo = post.categoryNames;
            if (m_isPostCategoriesReady) {
                setupOutlineViewSelectedItems(m_categoriesArray);
                updateCategoriesUI();
            }
        }
        // From here on a field is overwritten only when the post supplies a value; otherwise it
        // keeps what setupDocumentData or the user put there.
        if (!post.tags.isEmpty()) {
            m_tbTokenTags->setText(post.tags.join(QLatin1Char(',')));
        }
        if (post.date) {
            m_dpPublishDate->setDateTime(post.date->toLocalTime());
        }
        if (post.slug) {
            m_tbCustomURL->setText(*post.slug);
        }
        if (post.title) {
            m_tbTitle->setText(*post.title);
        }
        // Index 1 is the second entry of the menu filled by fillPublishedDraftStatusMenu, so this
        // line depends on that menu's order, whereas okButtonAction goes by the item's tag.
        if (!post.published) {
            m_puStatus->setCurrentIndex(1);
        }
    });
}

// ---- Publish ---------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::okButtonAction(QObject *)
{
    if (!mayStartPublish([this](const QString &text) { sheetAlert(text); })) {
        return;
    }
    // Must come before the job is set up, since the body and the images found in it are both taken
    // from m_publishHTML. The record is read into local values next, so one answer to "update or
    // new" holds for the whole setup.
    beginPublish(KPLPublishHTMLKindLatex);
    const bool update = isUpdating();
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    // The fields are read once, here: what the post says is what Publish was pressed on.
    WordPressComClient::Post post;
    post.title = m_tbTitle->text();
    post.date = Support::dateStringWithZone(m_dpPublishDate->dateTime());
    post.published = m_puStatus->currentData().toInt() == kStatusTagPublished;
    post.categoryIds = fetchOutlineViewSelectedValues();
    post.tags = m_tbTokenTags->text();
    post.slug = m_tbCustomURL->text();
    m_client->setPost(post);
    m_job->setHtml(m_publishHTML);
    m_job->setMedia(BlogPublishMedia::fromRecords(allMediasWithHtml(m_publishHTML, false)));
    m_job->setPublishedMedia(m_documentAllPublishedMedia);
    // The answer is the same for every image: an update may reuse earlier uploads, a new post may
    // not.
    m_job->setReuse([update](const QString &) { return update; });
    // Updating needs both the ticked box and a post id. With the box ticked but an empty id in the
    // record, the job is not told to update.
    m_job->setUpdate(update && !postId.isEmpty(), postId);
    // The job gets the record together with the function that stores it, so saving stays with this
    // class while the job decides the moment, under the WhenPostIdGiven rule.
    m_job->setRecord(m_publishedUpdateData, BlogPublishJob::RecordWhen::WhenPostIdGiven,
                     [this](const std::shared_ptr<KPLPublishUpdateData> &record, QString *error) {
                         return savePublishUpdateData(record, error);
                     });
    m_job->start();
}

void KPLPublishingToWordpressCOMWindowController::publishFinished(const BlogPublishJob::Result &result)
{
    // The job's state is taken back before anything else, on success as on failure. The record is
    // then dealt with before the sheet reports the publish and opens the blog.
    takeBackFromJob(*m_job);
    keepRecordOfJob(result, loc("Error:"));
    postPublishedAndOpenBlog();
}

void KPLPublishingToWordpressCOMWindowController::publishFailed(const QString &errorText)
{
    takeBackFromJob(*m_job);
    // The step that failed picks the kind of alert: an application alert when the post itself was
    // refused, the sheet's own alert for anything earlier.
    if (m_job->failedStep() == BlogPublishJob::Step::Post) {
        Support::appAlert(loc("Error:"), errorText);
    } else {
        // An upload refused: no post was sent.
        sheetAlert(errorText);
    }
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLPublishingToWordpressCOMWindowController::cancelRequests()
{
    // The job is stopped before the client's remaining requests. Both flags are cleared by hand
    // because their usual place is in the reply handlers, and one left set would make the next
    // load cancel a request that has already ended.
    m_job->cancel();
    m_client->cancelAll();
    m_loadingCategories = false;
    m_fetchingPost = false;
    // The indicator is created in windowDidLoad, so it can't be touched if the sheet is cancelled
    // before its window was loaded.
    if (m_isAwaked) {
        m_categoriesProgressIndicator->setVisible(false);
    }
}
