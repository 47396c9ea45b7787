/*
 * Builds and runs the sheet that posts a document to a blog over XML-RPC. The window fills its
 * fields from the document; an earlier publish record then starts a fetch of that post, whose
 * answer overwrites them. The category tree loads separately, so whichever answer comes second
 * ticks the post's categories. The nodes in m_categoriesArray hold the ticks, and the item model
 * is rebuilt from them. Publishing reads the fields once, hands rendered text, media and record to
 * a BlogPublishJob, and takes its state back on success, failure or cancel, so a retry knows what
 * was uploaded.
 */
#include "publish/KPLPublishingToWordpressWindowController.h"

#include "publish/core/BlogServiceSupport.h"

#include "app/SharedServices.h"
#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/BlogPublishJob.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "upload/core/MarkdownLinkTargets.h"
#include "app/AppOwners.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDialogButtonTag.h"
#include "app/KPLDocument.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "core/StringExt.h"
#include "platform/NotificationCenter.h"
#include "render/KPLMarkdownToHTMLInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>
#include <vector>

namespace {

// Holds the address of the category node a row stands for. The address is only compared with the
// nodes in m_categoriesArray, never dereferenced, and it keeps no node alive.
constexpr int kNodeRole = Qt::UserRole + 1;

using LocalizedText::loc;

// Turns a null string into an empty one, so the text values of the post struct are never null
// strings; other text passes through unchanged.
QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Every node of the trees, parents before their children, in tree order.
void preOrder(const QList<KPLPublishWodpressCategoryItem::Ptr> &roots,
              const std::function<void(const KPLPublishWodpressCategoryItem::Ptr &)> &visit)
{
    // Filled back to front, so the first root is on top. For roots A and B, where A has children
    // A1 and A2, the stack goes [B, A], then [B, A2, A1], and the visits come out as A, A1, A2, B.
    std::vector<KPLPublishWodpressCategoryItem::Ptr> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        // A copy, not a reference: pop_back() destroys the stack's own element while the node is
        // still needed below.
        const KPLPublishWodpressCategoryItem::Ptr node = stack.back();
        stack.pop_back();
        if (!node) {
            continue;
        }
        visit(node);
        const auto &children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            stack.push_back(*it);
        }
    }
}

// Accepts only a valid http or https address with a host. An empty address, as publishSucceeded
// passes when there is no account, is refused, and so is a file address.
bool isBlogAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

} // namespace

// This one client serves the category call, the fetch of the published post and the publish job,
// which is why cancelRequests has to cancel it as well as the job.
KPLPublishingToWordpressWindowController::KPLPublishingToWordpressWindowController(QObject *parent)
    : KPLBlogPublishingWindowController(parent),
      m_client(new WordPressXmlRpcClient(this))
{
}

KPLPublishingToWordpressWindowController::~KPLPublishingToWordpressWindowController()
{
    // The notification centre must not go on calling an observer that is being destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
}

// ---- The window ---------------------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::windowDidLoad()
{
    KPLBlogPublishingWindowController::windowDidLoad();
    QDialog *w = window();
    w->resize(560, 620);

    // Makes the labels and fields used from here on, m_lbPublishTo among them, so it must run
    // before the font change and the layout code.
    makeAccountTitleAndTagsControls(w);
    QFont bold = m_lbPublishTo->font();
    bold.setBold(true);
    m_lbPublishTo->setFont(bold);
    m_tranPublishCustomURL = new QLabel(w);
    // Made after the title and tags and before the date controls: Qt's default tab order follows
    // creation order, so Tab moves through the fields as the form shows them.
    m_tbCustomURL = new QLineEdit(w);
    makeDateControls(w);
    auto *dateRow = new QHBoxLayout;
    dateRow->addWidget(m_dpPublishDate, 1);
    dateRow->addWidget(m_tranPublishDateToday);
    makeStatusControls(w);

    m_outlineView = new QTreeView(w);
    m_outlineView->setHeaderHidden(true);
    // Category names can't be edited and rows can't be selected. Check boxes don't depend on
    // either setting, so ticking still works.
    m_outlineView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_outlineView->setSelectionMode(QAbstractItemView::NoSelection);
    // A view doesn't take ownership of its model, so the model gets this controller as its parent.
    m_categoriesModel = new QStandardItemModel(this);
    m_outlineView->setModel(m_categoriesModel);
    m_categoriesProgressIndicator = makeBusyIndicator(w, 0);

    m_checkboxIsUpdate = new QCheckBox(w);
    // Starts hidden, as there is nothing to update until setupUpdatePublishUI finds a record of an
    // earlier publish.
    m_checkboxIsUpdate->setVisible(false);
    m_checkboxIsPublishMarkdown = new QCheckBox(w);
    m_checkboxIsOpenBlogURL = new QCheckBox(w);

    m_publishProgressIndicator = makeBusyIndicator(w, 120);
    m_cancelButton = new QPushButton(w);
    m_okButton = new QPushButton(w);
    m_okButton->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_publishProgressIndicator);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);

    m_tranPublishCat = new QLabel(w);
    auto *form = new QFormLayout;
    form->addRow(m_tranPublishTitle, m_tbTitle);
    form->addRow(m_tranPublishTags, m_tbTokenTags);
    form->addRow(m_tranPublishCustomURL, m_tbCustomURL);
    form->addRow(m_tranPublishDate, dateRow);
    form->addRow(m_tranPublishStatus, m_puStatus);

    auto *divider = new QFrame(w);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);

    auto *layout = new QVBoxLayout(w);
    layout->addWidget(m_lbPublishTo);
    layout->addWidget(m_lbPublishURL);
    layout->addWidget(divider);
    layout->addLayout(form);
    layout->addWidget(m_tranPublishCat);
    // The only widget in the column with a stretch factor, so the category tree takes the extra
    // height when the window grows.
    layout->addWidget(m_outlineView, 1);
    layout->addWidget(m_categoriesProgressIndicator);
    layout->addWidget(m_checkboxIsUpdate);
    layout->addWidget(m_checkboxIsPublishMarkdown);
    layout->addWidget(m_checkboxIsOpenBlogURL);
    layout->addLayout(buttons);

    // Carries the user's ticks from the model back to the category nodes, which postStruct reads.
    connect(m_categoriesModel, &QStandardItemModel::itemChanged, this,
            [this](QStandardItem *item) { categoryItemChanged(item); });
    finishWindowDidLoad();
    // A document set before the window was loaded could not fill any field, because
    // setupDocumentData returns while m_isAwaked is false. That work is done here.
    if (doc()) {
        setupCategoriesData();
        setupDocumentData(true);
    }
}

void KPLPublishingToWordpressWindowController::translateUI()
{
    KPLBlogPublishingWindowController::translateUI();
    m_tranPublishCat->setText(loc("Publish/tranPublishCat"));
    m_tranPublishCustomURL->setText(loc("Publish/tranPublishCustomURL"));
    fillPublishedDraftStatusMenu(m_puStatus);
    // A check box reads "&" as the mark of a shortcut key, so the translated text goes through
    // KPLMnemonicSafe first.
    m_checkboxIsPublishMarkdown->setText(KPLMnemonicSafe(loc("Publish/tranPublishAsMarkdown")));
}

// ---- Account and document -----------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::serviceItemDidChange(const SecretStore::ReadResult &)
{
    // A password the keyring does not have is sent empty: the blog's answer then says so.
    if (m_isAwaked) {
        // The categories belong to the account, so a change of account or password loads them
        // again. Before the window is loaded nothing is requested here; windowDidLoad does it once
        // there is a document.
        setupCategoriesData();
    }
}

void KPLPublishingToWordpressWindowController::setDoc(KPLDocument *document)
{
    setDocKeepingFields(document);
}

WordPressXmlRpcClient::Login KPLPublishingToWordpressWindowController::login() const
{
    // Built afresh for each request, so a changed account or password counts from the next call
    // on. Without an account only the password is filled in; setupCategoriesData,
    // fetchPublishedDocumentInfo and doPublishTheDocumentMedia check for an account before they
    // ask.
    WordPressXmlRpcClient::Login login;
    if (const auto account = serviceItem()) {
        login.endpoint = QUrl(account->xmlrpc());
        login.user = account->serviceKey();
        login.blogId = account->blogId();
    }
    login.password = m_servicePassword;
    return login;
}

void KPLPublishingToWordpressWindowController::setupDocumentData(bool reset)
{
    if (!m_isAwaked) {
        return;
    }
    // Without a reset the fields keep what the user typed, unless the published post is fetched
    // again and its answer overwrites them.
    if (!reset) {
        setupUpdatePublishUI();
        return;
    }
    KPLDocument *document = doc();
    // Stands as the title if getThePublishHTMLString leaves it alone.
    QString title = QStringLiteral("untitled");
    KPLMarkdownToHTMLInfo info;
    m_publishHTML = getThePublishHTMLString(KPLPublishHTMLKindPlain, &title, &info);
    m_tbTitle->setText(title);
    m_dpPublishDate->setDateTime(document ? document->documentCreateDate() : QDateTime::currentDateTime());
    // Tags remembered from a fetched post must not be matched against this document's tags when
    // keptTags runs in postStruct.
    m_tagsAsWritten.clear();
    m_tbTokenTags->setText(libraryCategoriesAndTagsText());
    m_tbCustomURL->setText(StringExt::stringByReturnURLStyleStringWithMaxLength(title, 50));
    // Cleared before setupUpdatePublishUI, which may tick it again from the record; the other way
    // round the recorded choice would be lost.
    m_checkboxIsPublishMarkdown->setChecked(false);
    // Comes last, because the post it fetches is meant to replace the values just taken from the
    // document.
    setupUpdatePublishUI();
}

void KPLPublishingToWordpressWindowController::setupUpdatePublishUI()
{
    if (!m_isAwaked) {
        return;
    }
    // Back to the state of a document never published. If no record is found the box stays
    // unticked, and Publish makes a new post.
    m_checkboxIsUpdate->setVisible(false);
    m_checkboxIsUpdate->setChecked(false);
    // Known image addresses and the retry list belong to the document and account shown before, so
    // they are dropped before the record is read.
    m_documentAllPublishedMedia.clear();
    m_uploadedForRetry.clear();
    m_publishedUpdateData = publishUpdateData();
    if (m_publishedUpdateData) {
        showUpdateRecord(m_checkboxIsUpdate, *m_publishedUpdateData);
        // Only ever ticks the box. Without the mark in the record the box keeps its present state.
        if (m_publishedUpdateData->othersValueByKey(QStringLiteral("isMarkdown")).toBool()) {
            m_checkboxIsPublishMarkdown->setChecked(true);
        }
    }
    fetchPublishedDocumentInfo();
}

// ---- Categories -----------------------------------------------------------------------------------

QList<KPLPublishingToWordpressWindowController::Category>
KPLPublishingToWordpressWindowController::categoryTree(const QList<WordPressXmlRpcClient::Category> &rows)
{
    QList<KPLPublishWodpressCategoryItem::FlatRow> flat;
    flat.reserve(rows.size());
    for (const WordPressXmlRpcClient::Category &row : rows) {
        // FlatRow is filled by position: id, parent id, name. treeFromFlatList needs the parent id
        // to hang each row under its parent.
        flat.append({row.id, row.parentId, row.name});
    }
    return KPLPublishWodpressCategoryItem::treeFromFlatList(flat);
}

void KPLPublishingToWordpressWindowController::setupCategoriesData()
{
    m_isPostCategoriesReady = false;
    m_categoriesArray.clear();
    // 0 means that no answer is awaited. It is set before the account check, so an answer for the
    // former account is dropped even when there is no account now.
    m_categoriesCall = 0;
    if (m_isAwaked) {
        updateCategoriesUI();
        m_lbPublishTo->setText(serviceItem() ? StringExt::stringByDecodingCharacterReferences(serviceItem()->name()) : QString());
        m_lbPublishURL->setText(serviceItem() ? serviceItem()->url() : QString());
        m_categoriesProgressIndicator->setVisible(false);
    }
    if (!serviceItem()) {
        return;
    }
    // Numbers start at 1, so none equals the idle value 0. If call 4 is pending when the account
    // changes, m_categoriesCall becomes 5: answer 4 is ignored when it arrives, and answer 5 is
    // used.
    static quint64 calls = 0;
    const quint64 call = ++calls;
    m_categoriesCall = call;
    if (m_isAwaked) {
        m_categoriesProgressIndicator->setVisible(true);
    }
    m_client->fetchCategories(login(), [this, call](const WordPressXmlRpcClient::CategoriesResult &result) {
                       if (call != m_categoriesCall) {
                           return; // another account's, or cancelled
                       }
                       // The call is marked as answered and the indicator hidden before an alert
                       // can hold things up.
                       m_categoriesCall = 0;
                       // The request can also start before the window is loaded, and then there
                       // may be no indicator yet.
                       if (m_categoriesProgressIndicator) {
                           m_categoriesProgressIndicator->setVisible(false);
                       }
                       if (!result.ok()) {
                           alertWithMessage(result.errorText);
                           emit categoriesFinished(false);
                           return;
                       }
                       m_categoriesArray = categoryTree(result.categories);
                       m_isPostCategoriesReady = true;
                       // The post's answer came first and could not tick anything without a tree,
                       // so its categories are ticked now. This must precede updateCategoriesUI,
                       // which copies the ticks from the nodes to the rows.
                       if (m_postCategoriesInfo) {
                           setupOutlineViewSelectedItems(m_categoriesArray);
                       }
                       updateCategoriesUI();
                       emit categoriesFinished(true);
                   });
}

void KPLPublishingToWordpressWindowController::updateCategoriesUI()
{
    if (!m_categoriesModel) {
        return;
    }
    // The view follows the model's own signals. Each row is complete before it joins the model, so
    // filling it announces rows, never a tick.
    m_categoriesModel->clear();
    // Built without recursion: server trees may be deep.
    std::vector<std::pair<Category, QStandardItem *>> stack;
    // Pushed in reverse, as in preOrder, so rows are appended in the order of the array. Each
    // entry carries the model item its row will join.
    for (auto it = m_categoriesArray.rbegin(); it != m_categoriesArray.rend(); ++it) {
        stack.emplace_back(*it, m_categoriesModel->invisibleRootItem());
    }
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        // WordPress sends names as HTML text ("Branching &amp; Merging"); shown decoded, sent as they came.
        auto *item = new QStandardItem(StringExt::stringByDecodingCharacterReferences(node->name()));
        item->setCheckable(true);
        item->setCheckState(node->isChecked() ? Qt::Checked : Qt::Unchecked);
        // Set before appendRow, so the row already has its node address when it enters the model
        // and categoryItemChanged can use it.
        item->setData(QVariant::fromValue(quintptr(node.get())), kNodeRole);
        parent->appendRow(item);
        const auto &children = node->children();
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            // The children get this row as their parent item. It is popped and appended before any
            // of them, so the parent row is already in the model.
            stack.emplace_back(*it, item);
        }
    }
    if (m_outlineView) {
        m_outlineView->expandAll();
    }
}

void KPLPublishingToWordpressWindowController::categoryItemChanged(QStandardItem *item)
{
    // Looks the address up among the present nodes instead of casting it back to a pointer.
    // itemChanged also reports changes other than ticks; copying the state then just repeats the
    // value the node has.
    const auto address = item->data(kNodeRole).value<quintptr>();
    preOrder(m_categoriesArray, [&](const Category &node) {
        if (quintptr(node.get()) == address) {
            node->setIsChecked(item->checkState() == Qt::Checked);
        }
    });
}

void KPLPublishingToWordpressWindowController::setupOutlineViewSelectedItems(const QList<Category> &nodes)
{
    if (!m_postCategoriesInfo) {
        return;
    }
    preOrder(nodes, [this](const Category &node) {
        // Compares the name as the blog sent it, not the decoded text on the row. Categories with
        // the same name under different parents are all ticked. Nothing is unticked here, so ticks
        // made by the user stay.
        if (m_postCategoriesInfo->contains(node->name())) {
            node->setIsChecked(true);
        }
    });
}

void KPLPublishingToWordpressWindowController::fetchOutlineViewSelectedValues(const QList<Category> &nodes,
                                                                              QStringList *names)
{
    preOrder(nodes, [names](const Category &node) {
        // Categories are sent by name, so two ticked nodes both called "News" under different
        // parents give a single "News". The names come parents first, in tree order.
        if (node->isChecked() && !names->contains(node->name())) {
            names->append(node->name());
        }
    });
}

// ---- The published post ---------------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::fetchPublishedDocumentInfo()
{
    // Forgets the former post's categories, so a tree that arrives later isn't ticked from them.
    m_postCategoriesInfo.reset();
    m_postInfoCall = 0;
    // Without an account, a record or a post id there is nothing to fetch, and the fields keep the
    // document's values.
    if (!serviceItem() || !m_publishedUpdateData || m_publishedUpdateData->publishedUUID().isEmpty()) {
        return;
    }
    // Numbered like the category calls but counted apart, so either request can be replaced or
    // dropped without touching the other.
    static quint64 calls = 0;
    const quint64 call = ++calls;
    m_postInfoCall = call;
    m_client->fetchPost(login(), m_publishedUpdateData->publishedUUID(),
                   [this, call](const WordPressXmlRpcClient::PostResult &result) {
                       if (call != m_postInfoCall) {
                           return;
                       }
                       m_postInfoCall = 0;
                       if (!result.ok()) {
                           alertWithMessage(result.errorText);
                           emit publishedPostFinished(false);
                           return;
                       }
                       const QVariantMap &post = result.post;
                       // A post without this member gives an empty list, which still counts as an
                       // answer and differs from the unset state of not having one.
                       m_postCategoriesInfo = post.value(QStringLiteral("categories")).toStringList();
                       // If the tree isn't there yet, the handler in setupCategoriesData does the
                       // ticking when it arrives.
                       if (m_isPostCategoriesReady) {
                           setupOutlineViewSelectedItems(m_categoriesArray);
                           updateCategoriesUI();
                       }
                       if (m_isAwaked) {
                           if (post.contains(QStringLiteral("mt_keywords"))) {
                               // The text is kept as the blog sent it, while the field shows a
                               // readable form. postStruct gives both to keptTags.
                               m_tagsAsWritten = post.value(QStringLiteral("mt_keywords")).toString();
                               m_tbTokenTags->setText(BlogServiceSupport::shownText(m_tagsAsWritten));
                           }
                           const QVariant date = post.value(QStringLiteral("date_created_gmt"));
                           // A member that is missing or did not arrive as a date and time leaves
                           // the document's date in the field.
                           if (date.metaType().id() == QMetaType::QDateTime && date.toDateTime().isValid()) {
                               // Shown as the blog wrote it: no time zone is applied.
                               m_dpPublishDate->setDateTime(date.toDateTime());
                           }
                           if (post.contains(QStringLiteral("wp_slug"))) {
                               // Shows a percent-encoded slug as readable text: "caf%C3%A9"
                               // becomes "café".
                               m_tbCustomURL->setText(
                                   QUrl::fromPercentEncoding(post.value(QStringLiteral("wp_slug")).toString().toUtf8()));
                           }
                           if (post.contains(QStringLiteral("title"))) {
                               m_tbTitle->setText(post.value(QStringLiteral("title")).toString());
                           }
                           // Only a draft moves the menu; any other status leaves it as it is.
                           if (post.value(QStringLiteral("post_status")).toString() == QLatin1String("draft")) {
                               m_puStatus->setCurrentIndex(1);
                           }
                       }
                       emit publishedPostFinished(true);
                   });
}

// ---- Publishing -----------------------------------------------------------------------------------

QString KPLPublishingToWordpressWindowController::mimeTypeOfImage(const QString &path)
{
    return WordPressXmlRpcClient::mimeTypeOfImage(path);
}

QVariantMap KPLPublishingToWordpressWindowController::postStruct() const
{
    QStringList categories;
    fetchOutlineViewSelectedValues(m_categoriesArray, &categories);
    const bool asMarkdown = m_checkboxIsPublishMarkdown && m_checkboxIsPublishMarkdown->isChecked();
    // Decided by the entry's data, not its position or translated text. Without a menu the post
    // goes out as a draft.
    const bool published = m_puStatus && m_puStatus->currentData().toInt() == kStatusTagPublished;
    QDateTime date = m_dpPublishDate ? m_dpPublishDate->dateTime() : QDateTime::currentDateTime();
    // Drops the milliseconds: 10:15:30.250 becomes 10:15:30.
    date.setTime(QTime(date.time().hour(), date.time().minute(), date.time().second()));
    return {
        {QStringLiteral("title"), nonNull(m_tbTitle ? m_tbTitle->text() : QString())},
        {QStringLiteral("description"), nonNull(asMarkdown ? markdownStringForPublish() : m_publishHTML)},
        {QStringLiteral("post_type"), QStringLiteral("post")},
        {QStringLiteral("dateCreated"), date},
        {QStringLiteral("post_status"), published ? QStringLiteral("publish") : QStringLiteral("draft")},
        {QStringLiteral("categories"), categories},
        {QStringLiteral("mt_keywords"),
         nonNull(m_tbTokenTags ? BlogServiceSupport::keptTags(m_tbTokenTags->text(), m_tagsAsWritten) : QString())},
        {QStringLiteral("wp_slug"), nonNull(m_tbCustomURL ? m_tbCustomURL->text() : QString())},
    };
}

void KPLPublishingToWordpressWindowController::replaceLocalMedia(const QString &source, const QString &remote)
{
    // The address recorded first for a source is kept if the same source comes again.
    if (!m_documentAllPublishedMedia.contains(source)) {
        m_documentAllPublishedMedia.insert(source, remote);
    }
    // In the HTML: the source as a double-quoted attribute value, in any letter case.
    m_publishHTML = BlogPublishJob::replaceInHtml(m_publishHTML, source, remote, BlogPublishJob::HtmlAddress::HtmlEscaped);
    // In the Markdown: image and link targets that name it, nothing else.
    if (!markdownStringForPublish().isEmpty()) {
        setMarkdownStringForPublish(MarkdownLinkTargets::replaceTarget(markdownStringForPublish(), source, remote));
    }
}

void KPLPublishingToWordpressWindowController::okButtonAction(QObject *)
{
    doPublishTheDocumentMedia();
}

void KPLPublishingToWordpressWindowController::doPublishTheDocumentMedia()
{
    // Publish does nothing while a publish is under way. publishSucceeded and failPublish clear
    // the flag.
    if (m_publishing) {
        return;
    }
    KPLDocument *document = doc();
    if (!document || !serviceItem()) {
        alertWithMessage(loc("There is no document or account to publish."));
        emit publishFinished(0);
        return;
    }
    KPLMarkdownToHTMLInfo info;
    // Rendered again, so the post starts from local image sources and the job puts the addresses
    // in. No title is asked for, since the title field may hold the user's own text.
    m_publishHTML = getThePublishHTMLString(KPLPublishHTMLKindPlain, nullptr, &info);
    disableCancelAndOKButton();
    m_publishing = true;

    const bool updateChecked = m_checkboxIsUpdate && m_checkboxIsUpdate->isChecked();
    const bool asMarkdown = m_checkboxIsPublishMarkdown && m_checkboxIsPublishMarkdown->isChecked();
    const QString postId = m_publishedUpdateData ? m_publishedUpdateData->publishedUUID() : QString();
    // A post is edited only with a known id and the box ticked. With id 42 and the box unticked,
    // or with no id at all, a new post is made.
    const bool isEdit = !postId.isEmpty() && updateChecked;

    if (m_job) {
        // The old job must not report into this publish. deleteLater is used because this code may
        // have been reached from one of that job's own signals, where deleting it at once would
        // pull it away mid-call.
        m_job->disconnect(this);
        m_job->deleteLater();
    }
    // The fields are read once, here: what the post says is what Publish was pressed on.
    m_client->setPublishedPost(login(), postStruct());
    auto *job = new BlogPublishJob(m_client, this);
    m_job = job;
    job->setHtml(m_publishHTML);
    job->setMarkdown(markdownStringForPublish());
    job->setPublishMarkdown(asMarkdown);
    job->setHtmlAddress(BlogPublishJob::HtmlAddress::HtmlEscaped);
    job->setMedia(BlogPublishMedia::fromRecords(allMediasWithHtml(m_publishHTML, false)));
    job->setPublishedMedia(m_documentAllPublishedMedia);
    // Copied into the lambda, so what this job uploads doesn't change its own reuse rule.
    const QStringList uploadedForRetry = m_uploadedForRetry;
    job->setReuse([updateChecked, uploadedForRetry](const QString &source) {
        // An update may reuse every known address. A new post reuses only images uploaded by an
        // attempt that did not finish: after a.png went up and the publish failed, a retry skips
        // a.png but uploads the rest.
        return updateChecked || uploadedForRetry.contains(source);
    });
    job->setUpdate(isEdit, isEdit ? postId : QString());
    // A new post replaces the record's id; an edit keeps it. The Markdown choice: a new post as
    // Markdown starts the record's own values afresh, an edit adds or removes it.
    job->setRecord(
        m_publishedUpdateData, BlogPublishJob::RecordWhen::Always,
        [this](const std::shared_ptr<KPLPublishUpdateData> &record, QString *error) {
            // A document without a place for records (no file) publishes as new every time.
            return publishedMetaDataPath().isEmpty() || savePublishUpdateData(record, error);
        },
        [isEdit, asMarkdown](KPLPublishUpdateData &record) {
            if (!isEdit) {
                if (asMarkdown) {
                    record.setOthers({{QStringLiteral("isMarkdown"), true}});
                }
                return;
            }
            // Works on a copy of all the values and puts it back, so an edit changes only the
            // Markdown mark and keeps the others.
            QVariantMap others = record.others();
            if (asMarkdown) {
                others.insert(QStringLiteral("isMarkdown"), true);
            } else {
                others.remove(QStringLiteral("isMarkdown"));
            }
            record.setOthers(others);
        });
    // Both signals are connected before start(), so a result reported from within that call isn't
    // missed.
    connect(job, &BlogPublishJob::finished, this, [this, job](const BlogPublishJob::Result &result) {
        m_publishedUpdateData = result.record;
        takeJobState(job);
        // Must follow takeJobState, which adds this job's uploads to the list. After a success
        // nothing is left to retry.
        m_uploadedForRetry.clear();
        publishSucceeded(result.recordError);
    });
    connect(job, &BlogPublishJob::failed, this, [this, job](const QString &text) {
        // The uploads made before the failure are kept here, so the next press of Publish can
        // reuse them.
        takeJobState(job);
        failPublish(text);
    });
    job->start();
}

void KPLPublishingToWordpressWindowController::doPublishTheDocument(const QString &body, bool isUpdate,
                                                                   const QString &postId,
                                                                   std::function<void(const BlogPostResult &)> done)
{
    // Sends one post straight through the client, without a job: no images are uploaded and no
    // record is written here. The fields and login are set just before sending, so they are those
    // of this moment.
    m_client->setPublishedPost(login(), postStruct());
    m_client->sendPost(body, isUpdate, postId, std::move(done));
}

void KPLPublishingToWordpressWindowController::takeJobState(BlogPublishJob *job)
{
    m_publishHTML = job->html();
    setMarkdownStringForPublish(job->markdown());
    // Replaced as a whole, as the job was started with the addresses known before. This map
    // carries uploads over to the next publish, because the HTML is rendered again there. The
    // retry list below instead grows over several failed attempts, each source once.
    m_documentAllPublishedMedia = job->publishedMedia();
    for (const QString &source : job->uploadedSources()) {
        if (!m_uploadedForRetry.contains(source)) {
            m_uploadedForRetry << source;
        }
    }
}

void KPLPublishingToWordpressWindowController::publishSucceeded(const QString &recordError)
{
    // Cleared before the signals go out, so a receiver already sees the publish as ended.
    m_publishing = false;
    enableCancelAndOKButton();
    // A record that has a place but can't be written is reported, as the next publish would make a
    // second post.
    if (!recordError.isEmpty()) {
        // The post itself is on the blog, so this is only a warning and the sheet still finishes
        // as confirmed.
        alertWithMessage(KPLFormatString(loc("The post was published, but its record was not saved: %@"), {recordError}));
    }
    emit publishFinished(KPLDialogButtonTagConfirm);
    emit buttonClicked(int(KPLDialogButtonTagConfirm));
    const QUrl blog(serviceItem() ? serviceItem()->url() : QString());
    // The blog is opened last, after the sheet has reported its end, and only if the preference
    // asks for it and the account has a web address.
    if (prfs()->isOpenBlogWhenPublished() && isBlogAddress(blog)) {
        KPLPublishSheetSupport::openURL(blog.toString());
    }
}

void KPLPublishingToWordpressWindowController::failPublish(const QString &text)
{
    m_publishing = false;
    enableCancelAndOKButton();
    alertWithMessage(text);
    // 0 tells listeners that the publish failed. buttonClicked is not sent, so the sheet isn't
    // asked to close, and the buttons are usable again for another try.
    emit publishFinished(0);
}

void KPLPublishingToWordpressWindowController::cancelRequests()
{
    // Answers already on their way no longer match 0, so their handlers return without changing
    // the tree or the fields.
    m_categoriesCall = 0;
    m_postInfoCall = 0;
    if (m_job && m_job->isRunning()) {
        // Cancelled before its state is read, so what takeJobState copies is the state the job
        // stopped in.
        m_job->cancel();
        takeJobState(m_job); // what did upload stays known for the next publish
    }
    m_client->cancel();
    if (m_isAwaked) {
        m_categoriesProgressIndicator->setVisible(false);
    }
}

void KPLPublishingToWordpressWindowController::publishCancelled()
{
    // Sends the cancel tag, not the 0 that a failure sends, so listeners can tell the two apart.
    emit publishFinished(KPLDialogButtonTagCancel);
}

// ---- Controls ---------------------------------------------------------------------------------------

void KPLPublishingToWordpressWindowController::alertWithMessage(const QString &text)
{
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = loc("Error:");
    alert.informativeText = text;
    alert.buttons = {loc("Ok")};
    // The application's shared presenter is used when there is one; otherwise a temporary
    // presenter shows the same alert, so the message isn't lost.
    if (const AppOwners owners = appOwners(); !owners.isEmpty()) {
        owners.services->alertPresenter()->runModal(alert);

    } else {
        KPLAlertPresenter().runModal(alert);
    }
}
