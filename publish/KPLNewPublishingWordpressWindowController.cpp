/*
 * Runs the sheet for a WordPress or MetaWeblog account, from filling the fields to handling the
 * blog's answer. Validate and OK share one path: validateInput checks the fields, asks before
 * using plain http, copies the input into members and starts discoverBlog, whose callback calls
 * validated. That fills empty fields and, after OK, ends in finishEditing or finishAdding.
 * m_isPressOKButton tells the two buttons apart, and m_call, 0 when idle, marks the one check
 * whose answer still counts. m_isAwaked keeps the setup methods off the controls until
 * awakeFromNib has made them.
 */
#include "publish/KPLNewPublishingWordpressWindowController.h"

#include "publish/core/BlogServiceSupport.h"

#include "app/SharedServices.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "app/AppOwners.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDialogButtonTag.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/StringExt.h"
#include "upload/KPLUploadSheetDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

using LocalizedText::loc;

// The plain-http addresses the user agreed to send a password to, for this run.
QSet<QString> &allowedPlainEndpoints()
{
    // One set for the whole process, shared by all controllers. It lives in memory only, so the
    // question comes back after a restart.
    static QSet<QString> endpoints;
    return endpoints;
}

// The key under which consent is remembered. User info, query and fragment are dropped, so an
// address ending in xmlrpc.php?x=1#a shares its key with the same one ending in xmlrpc.php, while
// another host, port or path has its own key and is asked about separately.
QString endpointKey(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}

} // namespace

KPLNewPublishingWordpressWindowController::KPLNewPublishingWordpressWindowController(QObject *parent)
    : QObject(parent), m_client(new WordPressXmlRpcClient(this))
{
}

KPLNewPublishingWordpressWindowController::~KPLNewPublishingWordpressWindowController()
{
    delete m_window.data();
}

QDialog *KPLNewPublishingWordpressWindowController::window()
{
    if (!m_window) {
        // Escape and the close button ask for Cancel; the window that began the sheet ends it. The
        // window goes with this controller.
        m_window = new KPLUploadSheetDialog([this] { cancelCreateBlogService(nullptr); });
        // awakeFromNib must run before windowDidLoad, whose translateUI writes texts into the
        // controls made here. Both need m_window to be set already.
        awakeFromNib();
        windowDidLoad();
    }
    return m_window;
}

KPLPublishingServiceManager *KPLNewPublishingWordpressWindowController::serviceManager() const
{
    // m_manager is a QPointer: a manager destroyed in the meantime reads as null, and the
    // application's is used instead. Callers must still expect null, when there are no application
    // owners.
    if (m_manager) {
        return m_manager;
    }
    const AppOwners owners = AppOwners::ofRunningApplication();
    return owners.isEmpty() ? nullptr : owners.services->publishingServiceManager();
}

// ---- The window ---------------------------------------------------------------------------------

void KPLNewPublishingWordpressWindowController::awakeFromNib()
{
    QDialog *w = m_window;
    w->resize(460, 300);
    m_puBlogType = new QComboBox(w);
    // The item data are the blogType values. The code finds entries by these numbers and not by
    // position, so the order of the entries may change but the numbers may not.
    m_puBlogType->addItem(QStringLiteral("WordPress"), 1);
    m_puBlogType->addItem(QStringLiteral("MetaWeblog API"), 2);
    m_tbBlogURL = new QLineEdit(w);
    m_tbBlogURL->setPlaceholderText(QStringLiteral("https://"));
    m_tbAccount = new QLineEdit(w);
    m_tbPassword = new QLineEdit(w);
    m_tbPassword->setEchoMode(QLineEdit::Password);
    m_tbPublishURL = new QLineEdit(w);
    m_tbPublishURL->setPlaceholderText(QStringLiteral("https://"));
    m_lbPublishURL = new QLabel(w);
    m_tbBlogName = new QLineEdit(w);
    m_btnValidate = new QPushButton(w);
    m_btnOK = new QPushButton(w);
    m_btnOK->setProperty("tag", int(KPLDialogButtonTagConfirm));
    m_btnOK->setDefault(true);
    m_btnCancel = new QPushButton(w);
    m_btnCancel->setProperty("tag", int(KPLDialogButtonTagCancel));

    m_tranBlogType = new QLabel(w);
    m_tranBlogURL = new QLabel(w);
    m_tranBlogAccount = new QLabel(w);
    m_tranBlogPassword = new QLabel(w);
    m_tranBlogName = new QLabel(w);
    auto *form = new QFormLayout;
    form->addRow(m_tranBlogType, m_puBlogType);
    form->addRow(m_tranBlogURL, m_tbBlogURL);
    form->addRow(m_lbPublishURL, m_tbPublishURL);
    form->addRow(m_tranBlogAccount, m_tbAccount);
    form->addRow(m_tranBlogPassword, m_tbPassword);
    form->addRow(m_tranBlogName, m_tbBlogName);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_btnValidate);
    buttons->addStretch(1);
    buttons->addWidget(m_btnCancel);
    buttons->addWidget(m_btnOK);
    auto *layout = new QVBoxLayout(w);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // activated comes only from a choice by the user, not from setCurrentIndex. Code that sets the
    // index must therefore call setupPuBlogTypeState itself, as setBlogType does.
    connect(m_puBlogType, &QComboBox::activated, this, [this] { blogTypeAction(m_puBlogType); });
    connect(m_btnValidate, &QPushButton::clicked, this, [this] { validateBlogAction(m_btnValidate); });
    connect(m_btnOK, &QPushButton::clicked, this, [this] { okCreateBlogService(m_btnOK); });
    connect(m_btnCancel, &QPushButton::clicked, this, [this] { cancelCreateBlogService(m_btnCancel); });

    // Set before the calls below, because setupPuBlogTypeState and setupServiceData return at once
    // while it is false and clearServiceData then leaves the fields alone.
    m_isAwaked = true;
    // A type set before the window existed is only in m_blogType. It has to reach the pop-up
    // first, since setupPuBlogTypeState reads the type back from there.
    m_puBlogType->setCurrentIndex(m_puBlogType->findData(int(m_blogType == 2 ? 2 : 1)));
    setupPuBlogTypeState();
    // Having an account is not enough, as clearServiceData keeps m_serviceItem. m_fillFromItem
    // tells whether the account was set after the last clearing; if not, the dialog starts in add
    // mode.
    if (m_serviceItem && m_fillFromItem) {
        setupServiceData();
    } else {
        clearServiceData();
    }
}

void KPLNewPublishingWordpressWindowController::windowDidLoad()
{
    translateUI();
}

void KPLNewPublishingWordpressWindowController::translateUI()
{
    m_btnOK->setText(KPLMnemonicSafe(loc("Publish/tranOK")));
    m_btnCancel->setText(KPLMnemonicSafe(loc("Publish/tranCancel")));
    m_tranBlogType->setText(loc("Publish/tranBlogType"));
    m_tranBlogURL->setText(loc("Publish/tranBlogURL"));
    m_tranBlogAccount->setText(loc("Publish/tranBlogAccount"));
    m_tranBlogPassword->setText(loc("Publish/tranBlogPassword"));
    m_lbPublishURL->setText(loc("Publish/tranPublishURL"));
    m_btnValidate->setText(KPLMnemonicSafe(loc("Publish/tranBlogValidate")));
    m_tranBlogName->setText(loc("Publish/tranBlogName"));
}

// ---- Mode and type --------------------------------------------------------------------------------

void KPLNewPublishingWordpressWindowController::setBlogType(quint64 type)
{
    // Any value but 2 counts as 1, so m_blogType is always one of the two. The pop-up index is set
    // before setupPuBlogTypeState, which would otherwise overwrite the new type with the old
    // choice.
    m_blogType = type == 2 ? 2 : 1;
    if (m_isAwaked) {
        m_puBlogType->setCurrentIndex(m_puBlogType->findData(int(m_blogType)));
        setupPuBlogTypeState();
        setupValidatedSetting();
    }
}

// Before the window exists this only records the account and m_fillFromItem, and awakeFromNib
// fills the fields later. A null item leaves the fields and the edit mode as they are, because
// setupServiceData returns at once.
void KPLNewPublishingWordpressWindowController::setServiceItem(KPLPublishingServiceItemPtr item)
{
    m_serviceItem = std::move(item);
    m_fillFromItem = m_serviceItem != nullptr;
    if (m_isAwaked) {
        setupServiceData();
    }
}

void KPLNewPublishingWordpressWindowController::setupServiceData()
{
    if (!m_serviceItem || !m_isAwaked) {
        return;
    }
    m_isEditService = true;
    // Every service type other than MetaWeblog is shown as WordPress.
    setBlogType(m_serviceItem->serviceType() == KPLPublishingServiceTypeMetaWeblog ? 2 : 1);
    m_tbAccount->setText(m_serviceItem->serviceKey());
    // The name is kept as stored beside the text shown, because keptText needs both when the
    // account is written back.
    m_blogNameAsWritten = m_serviceItem->name();
    m_tbBlogName->setText(BlogServiceSupport::shownText(m_blogNameAsWritten));
    m_tbBlogURL->setText(m_serviceItem->url());
    m_tbPublishURL->setText(m_serviceItem->xmlrpc());
    QString password;
    if (KPLPublishingServiceManager *manager = serviceManager()) {
        const SecretStore::ReadResult secret = manager->readSecret(*m_serviceItem);
        // A failed read and a missing entry both give an empty field. validateInput refuses an
        // empty password, so the user has to type it again before the account can be checked.
        password = secret.ok && secret.found ? secret.secret : QString();
    }
    m_tbPassword->setText(password);
}

void KPLNewPublishingWordpressWindowController::clearServiceData()
{
    // The flags are reset even without a window, so that awakeFromNib then opens in add mode. With
    // m_isEditService false, OK makes a new account although m_serviceItem may still hold the old
    // one.
    m_isEditService = false;
    m_fillFromItem = false;
    m_blogNameAsWritten.clear();
    if (!m_isAwaked) {
        return;
    }
    m_tbAccount->clear();
    m_tbBlogName->clear();
    m_tbBlogURL->clear();
    m_tbPublishURL->clear();
    m_tbPassword->clear();
}

void KPLNewPublishingWordpressWindowController::setupPuBlogTypeState()
{
    if (!m_isAwaked) {
        return;
    }
    // The pop-up decides here and m_blogType follows. Missing item data converts to 0 and so
    // becomes type 1.
    m_blogType = m_puBlogType->currentData().toULongLong() == 2 ? 2 : 1;
    // The endpoint field is hidden for WordPress, where validateInput builds the endpoint from the
    // blog's address and never reads that field.
    const bool hidden = m_blogType == 1;
    m_tbPublishURL->setVisible(!hidden);
    m_lbPublishURL->setVisible(!hidden);
}

void KPLNewPublishingWordpressWindowController::blogTypeAction(QObject *)
{
    setupPuBlogTypeState();
}

void KPLNewPublishingWordpressWindowController::setupValidatingSetting()
{
    // Cancel stays enabled, as it is the user's way to stop the check.
    if (m_isAwaked) {
        m_btnValidate->setEnabled(false);
        m_btnOK->setEnabled(false);
    }
}

void KPLNewPublishingWordpressWindowController::setupValidatedSetting()
{
    if (m_isAwaked) {
        m_btnValidate->setEnabled(true);
        m_btnOK->setEnabled(true);
    }
}

// ---- Validation -----------------------------------------------------------------------------------

void KPLNewPublishingWordpressWindowController::validateBlogAction(QObject *)
{
    // With the mark off, a good answer only fills empty fields; the account is neither added nor
    // changed.
    m_isPressOKButton = false;
    validateInput();
}

void KPLNewPublishingWordpressWindowController::okCreateBlogService(QObject *)
{
    // Must be set before the check starts, because validated reads it when the answer comes.
    m_isPressOKButton = true;
    validateInput();
}

void KPLNewPublishingWordpressWindowController::cancelCreateBlogService(QObject *)
{
    // A validation in flight ends here: its answer can't add or change an account any more.
    m_call = 0;
    // m_call is already 0 and check numbers start at 1, so a callback run from within cancel()
    // would be dropped too. A cancelled check does not emit validationFinished.
    m_client->cancel();
    setupValidatedSetting();
    emit buttonClicked(int(KPLDialogButtonTagCancel), nullptr, QString());
}

void KPLNewPublishingWordpressWindowController::fail(const QString &key, QLineEdit *field)
{
    // The alert runs modally, so the focus is set after it has been answered. The key is the
    // English message itself.
    alertWithMessage(KPLLocalizedString(key));
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        m_firstResponder = field;
    }
    emit validationFinished();
}

bool KPLNewPublishingWordpressWindowController::isSafeToSendPassword(const QUrl &endpoint)
{
    if (endpoint.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0) {
        return true; // https, or an address no request can be made to
    }
    const QString host = endpoint.host().toLower();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool KPLNewPublishingWordpressWindowController::askToSendUnencrypted(const QUrl &endpoint)
{
    // Nothing is asked for https, for this machine or for an endpoint already agreed to in this
    // run.
    if (isSafeToSendPassword(endpoint) || allowedPlainEndpoints().contains(endpointKey(endpoint))) {
        return true;
    }
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = loc("Send the password unencrypted?");
    alert.informativeText = KPLFormatString(loc("%@ is not an https:// address: your user name and password will travel "
                                       "unencrypted and can be read on the way. Use the blog's https:// address "
                                       "when it has one."),
                                   {endpoint.toDisplayString()});
    alert.buttons = {loc("Send Unencrypted"), loc("Cancel")};
    const AppOwners owners = AppOwners::ofRunningApplication();
    const int answer = !owners.isEmpty() ? owners.services->alertPresenter()->runModal(alert) : KPLAlertPresenter().runModal(alert);
    // 0 stands for the first button, Send Unencrypted; any other answer refuses. A refusal is not
    // remembered, so the next attempt asks again.
    if (answer != 0) {
        return false;
    }
    allowedPlainEndpoints().insert(endpointKey(endpoint));
    return true;
}

void KPLNewPublishingWordpressWindowController::validateInput()
{
    // One check at a time: while one is under way a further call does nothing, without an alert or
    // a signal.
    if (!m_isAwaked || m_call != 0) {
        return;
    }
    m_firstResponder = nullptr;
    QString endpoint;
    if (m_blogType == 1) {
        endpoint = m_tbBlogURL->text();
        // The length test only catches empty or barely begun input; the text is not checked to be
        // a proper address.
        if (endpoint.size() <= 3) {
            fail(QStringLiteral("Please fill Blog URL!"), m_tbBlogURL);
            return;
        }
        // The slash is added only when missing: an address ending in /blog and one ending in
        // /blog/ both give /blog/xmlrpc.php.
        if (!endpoint.endsWith(QLatin1Char('/'))) {
            endpoint += QLatin1Char('/');
        }
        endpoint += QStringLiteral("xmlrpc.php");
    } else {
        // A MetaWeblog endpoint is used exactly as typed, with nothing appended.
        endpoint = m_tbPublishURL->text();
        if (endpoint.size() <= 3) {
            fail(QStringLiteral("Please fill Publish URL!"), m_tbPublishURL);
            return;
        }
    }
    const QString account = m_tbAccount->text();
    if (account.isEmpty()) {
        fail(QStringLiteral("Please fill Account!"), m_tbAccount);
        return;
    }
    const QString password = m_tbPassword->text();
    if (password.isEmpty()) {
        fail(QStringLiteral("Please fill Password!"), m_tbPassword);
        return;
    }
    const QUrl url(endpoint);
    // Asked before anything is copied or disabled, so after a refusal the dialog is as it was and
    // can be used at once.
    if (!askToSendUnencrypted(url)) {
        emit validationFinished(); // nothing is sent
        return;
    }
    // These copies are what the blog is asked about. The fields can still be edited during the
    // wait, so the finishing methods save the account, password and endpoint from here and not
    // from the fields.
    m_account = account;
    m_password = password;
    m_xmlrpcURL = url;
    setupValidatingSetting();

    // Counts across all controllers from 1, which leaves 0 free to mean idle. If check 5 is
    // cancelled and check 6 started, a late answer to 5 finds m_call at 6 and is dropped.
    static quint64 calls = 0;
    const quint64 call = ++calls;
    // Set before the request starts, so that the callback finds its number even if it should run
    // at once.
    m_call = call;
    m_client->discoverBlog(m_xmlrpcURL, m_account, m_password, m_blogType != 1,
                           [this, call](const WordPressXmlRpcClient::BlogResult &blog) {
                               if (call != m_call) {
                                   return; // cancelled
                               }
                               // Freed before validated runs, so receivers of buttonClicked
                               // already see isValidating() false. The password is cleared only
                               // afterwards, because finishEditing and finishAdding still use it.
                               m_call = 0;
                               validated(blog);
                               m_password.clear();
                               emit validationFinished();
                           });
}

void KPLNewPublishingWordpressWindowController::validated(const WordPressXmlRpcClient::BlogResult &blog)
{
    // Comes first so that the buttons work again after a failed answer as well.
    setupValidatedSetting();
    if (!blog.ok()) {
        alertWithMessage(blog.errorText);
        return;
    }
    const QString &blogName = blog.name;
    const QString &url = blog.url;
    const qint64 blogId = blog.blogId;
    // Only empty fields are filled; what the user typed stays. This matters for MetaWeblog above
    // all, whose check runs without the blog's address.
    if (m_tbBlogURL->text().isEmpty() && !url.isEmpty()) {
        m_tbBlogURL->setText(url);
    }
    if (m_tbBlogName->text().isEmpty() && !blogName.isEmpty()) {
        // The raw name and the shown one are set together; otherwise keptText would compare the
        // field with the name of another blog.
        m_blogNameAsWritten = blogName;
        m_tbBlogName->setText(BlogServiceSupport::shownText(blogName));
    }
    if (!m_isPressOKButton) {
        return; // the user confirms with OK, which asks again
    }
    // Used up here, so that one press of OK finishes at most once.
    m_isPressOKButton = false;
    if (m_isEditService && m_serviceItem) {
        finishEditing(blogId);
    } else {
        finishAdding(blogId);
    }
}

void KPLNewPublishingWordpressWindowController::finishEditing(qint64 blogId)
{
    KPLPublishingServiceManager *manager = serviceManager();
    if (!manager) {
        alertWithMessage(loc("The account list is not available."));
        return;
    }
    // The password first: when the keyring refuses it, nothing about the account changes.
    const SecretStore::ReadResult stored = manager->readSecret(*m_serviceItem);
    // The keyring is written only when the stored password differs, is missing or can't be read.
    if (!(stored.ok && stored.found && stored.secret == m_password)) {
        QString error;
        if (!manager->storeSecret(*m_serviceItem, m_password, &error)) {
            alertWithMessage(KPLFormatString(loc("The password could not be stored in the keyring: %@"), {error}));
            return;
        }
    }
    // The account object is changed in place, so whoever shares it sees the new values. Its
    // service value is left as it is.
    m_serviceItem->setBlogId(blogId);
    m_serviceItem->setServiceType(m_blogType == 2 ? KPLPublishingServiceTypeMetaWeblog : KPLPublishingServiceTypeWordPress);
    m_serviceItem->setXmlrpc(m_xmlrpcURL.toString());
    m_serviceItem->setName(BlogServiceSupport::keptText(m_tbBlogName->text(), m_blogNameAsWritten));
    m_serviceItem->setUrl(m_tbBlogURL->text());
    m_serviceItem->setServiceKey(m_account);
    QString error;
    // When saving fails no buttonClicked is emitted, so the dialog stays open with its fields for
    // another try.
    if (!manager->saveServices(&error)) {
        alertWithMessage(KPLFormatString(loc("The account list was not saved: %@"), {error}));
        return;
    }
    // No account and no password are passed: both have been saved above, and the receiver has
    // nothing to add.
    emit buttonClicked(int(KPLDialogButtonTagConfirm), nullptr, QString());
}

// Stores nothing itself: the account and its password leave only through the signal, and the
// receiver has to keep them.
void KPLNewPublishingWordpressWindowController::finishAdding(qint64 blogId)
{
    auto item = std::make_shared<KPLPublishingServiceItem>();
    item->setBlogId(blogId);
    item->setServiceType(m_blogType == 2 ? KPLPublishingServiceTypeMetaWeblog : KPLPublishingServiceTypeWordPress);
    item->setXmlrpc(m_xmlrpcURL.toString());
    item->setName(BlogServiceSupport::keptText(m_tbBlogName->text(), m_blogNameAsWritten));
    item->setUrl(m_tbBlogURL->text());
    item->setServiceKey(m_account);
    // Each added account gets a fresh value of its own here, which finishEditing later leaves
    // untouched.
    item->setServiceValue(StringExt::makeUUIDString());
    // A directly connected slot gets a reference to m_password, which is cleared once validated
    // returns, so the slot must use or copy the text before then.
    emit buttonClicked(int(KPLDialogButtonTagConfirm), item, m_password);
}

void KPLNewPublishingWordpressWindowController::alertWithMessage(const QString &text)
{
    KPLAlert alert;
    alert.style = KPLAlert::Warning;
    alert.messageText = loc("Error:");
    alert.informativeText = text;
    alert.buttons = {loc("Ok")};
    // Without application owners a temporary presenter shows the alert, so the message appears in
    // either case.
    if (const AppOwners owners = AppOwners::ofRunningApplication(); !owners.isEmpty()) {
        owners.services->alertPresenter()->runModal(alert);
    } else {
        KPLAlertPresenter().runModal(alert);
    }
}
