#include "publish/KPLBlogPublishingWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "render/KPLMarkdownToHTMLInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using LocalizedText::loc;

} // namespace

KPLBlogPublishingWindowController::KPLBlogPublishingWindowController(QObject *parent)
    : KPLBasePublishingWindowController(parent)
{
}

KPLBlogPublishingWindowController::~KPLBlogPublishingWindowController() = default;

// ---- Account and document ---------------------------------------------------------------------------

void KPLBlogPublishingWindowController::setServiceItem(std::shared_ptr<KPLPublishingServiceItem> item)
{
    KPLBasePublishingWindowController::setServiceItem(std::move(item));
    const SecretStore::ReadResult secret = serviceItemSecret();
    m_servicePassword = secret.ok && secret.found ? secret.secret : QString();
    m_secretError = secret.ok ? QString() : secret.error;
    serviceItemDidChange(secret);
    enableCancelAndOKButton();
}

void KPLBlogPublishingWindowController::serviceItemDidChange(const SecretStore::ReadResult &) {}

void KPLBlogPublishingWindowController::setDoc(KPLDocument *document)
{
    if (document != doc()) {
        KPLBasePublishingWindowController::setDoc(document);
    }
    if (m_isAwaked) {
        setupDocumentData(true);
    }
}

void KPLBlogPublishingWindowController::setDocKeepingFields(KPLDocument *document)
{
    if (document && document == doc()) {
        if (m_isAwaked) {
            setupDocumentData(false);
        }
        return;
    }
    KPLBasePublishingWindowController::setDoc(document);
    if (m_isAwaked) {
        setupDocumentData(true);
    }
}

// ---- The window ------------------------------------------------------------------------------------

void KPLBlogPublishingWindowController::makeAccountTitleAndTagsControls(QWidget *window)
{
    m_lbPublishTo = makePlainTextLabel(window);
    m_lbPublishURL = makePlainTextLabel(window);
    m_tranPublishTitle = new QLabel(window);
    m_tbTitle = new QLineEdit(window);
    m_tranPublishTags = new QLabel(window);
    m_tbTokenTags = new QLineEdit(window);
}

void KPLBlogPublishingWindowController::makeDateControls(QWidget *window)
{
    m_tranPublishDate = new QLabel(window);
    m_dpPublishDate = makePublishDateEdit(window);
    m_tranPublishDateToday = new QPushButton(window);
}

void KPLBlogPublishingWindowController::makeStatusControls(QWidget *window)
{
    m_tranPublishStatus = new QLabel(window);
    m_puStatus = new QComboBox(window);
}

void KPLBlogPublishingWindowController::makeButtonControls(QWidget *window)
{
    m_checkboxIsOpenBlogURL = new QCheckBox(window);
    m_checkboxIsUpdate = new QCheckBox(window);
    m_checkboxIsUpdate->setVisible(false);
    m_publishProgressIndicator = makeBusyIndicator(window);
    m_cancelButton = new QPushButton(window);
    m_okButton = new QPushButton(window);
    m_okButton->setDefault(true);
}

void KPLBlogPublishingWindowController::addAccountRows(QGridLayout *fields, int &row, int columns)
{
    fields->addWidget(m_lbPublishTo, row++, 0, 1, columns);
    fields->addWidget(m_lbPublishURL, row++, 0, 1, columns);
}

void KPLBlogPublishingWindowController::addTitleAndTagsRows(QGridLayout *fields, int &row, int span)
{
    addFieldRow(fields, row, m_tranPublishTitle, m_tbTitle, span);
    addFieldRow(fields, row, m_tranPublishTags, m_tbTokenTags, span);
}

void KPLBlogPublishingWindowController::addUpdateRow(QGridLayout *fields, int &row, int columns)
{
    fields->addWidget(m_checkboxIsUpdate, row++, 0, 1, columns);
    fields->setRowStretch(row, 1);
}

QHBoxLayout *KPLBlogPublishingWindowController::makeSheetButtonRow() const
{
    return makeButtonRow(m_checkboxIsOpenBlogURL, m_publishProgressIndicator, m_cancelButton, m_okButton);
}

void KPLBlogPublishingWindowController::layOutFieldsAndButtons(QWidget *window, QGridLayout *fields)
{
    auto *layout = new QVBoxLayout(window);
    layout->addLayout(fields, 1);
    layout->addLayout(makeSheetButtonRow());
}

void KPLBlogPublishingWindowController::finishWindowDidLoad()
{
    translateUI();
    m_isAwaked = true;
    connectCancelAndOK(m_cancelButton, m_okButton, [this](QObject *sender) { okButtonAction(sender); });
    if (m_tranPublishDateToday) {
        connect(m_tranPublishDateToday, &QPushButton::clicked, this,
                [this] { setPublishDateToCurrent(m_tranPublishDateToday); });
    }
    connect(m_checkboxIsOpenBlogURL, &QCheckBox::clicked, this, [this] { checkboxOpenBlogURLAction(m_checkboxIsOpenBlogURL); });
    m_checkboxIsOpenBlogURL->setChecked(prfs()->isOpenBlogWhenPublished());
}

void KPLBlogPublishingWindowController::translateUI()
{
    translateCancelAndOK(m_cancelButton, m_okButton);
    m_tranPublishTitle->setText(loc("Publish/tranPublishTitle"));
    m_tranPublishTags->setText(loc("Publish/tranPublishTags"));
    m_tranPublishStatus->setText(loc("Publish/tranPublishStatus"));
    m_checkboxIsOpenBlogURL->setText(KPLMnemonicSafe(loc("Publish/tranPublishedPreview")));
    if (m_tranPublishDate) {
        m_tranPublishDate->setText(loc("Publish/tranPublishDate"));
        m_tranPublishDateToday->setText(KPLMnemonicSafe(loc("Publish/tranPublishDateToday")));
    }
}

// ---- Filling and publishing -------------------------------------------------------------------------

QString KPLBlogPublishingWindowController::renderDocument(quint64 kind, bool reset)
{
    KPLMarkdownToHTMLInfo info;
    QString title = QStringLiteral("untitled");
    m_publishHTML = getThePublishHTMLString(kind, &title, &info);
    if (reset) {
        m_tbTokenTags->setText(libraryCategoriesAndTagsText());
        m_tbTitle->setText(title);
        if (m_dpPublishDate) {
            m_dpPublishDate->setDateTime(documentDateOrNow());
        }
    }
    return title;
}

bool KPLBlogPublishingWindowController::mayStartPublish(const std::function<void(const QString &)> &alert) const
{
    if (m_publishing) {
        return false;
    }
    if (!m_secretError.isEmpty()) {
        alert(m_secretError);
        return false;
    }
    return true;
}

void KPLBlogPublishingWindowController::beginPublish(quint64 kind)
{
    KPLMarkdownToHTMLInfo info;
    m_publishHTML = getThePublishHTMLString(kind, nullptr, &info);
    ++m_publishRun;
    m_publishing = true;
    disableCancelAndOKButton();
}

void KPLBlogPublishingWindowController::saveUpdateRecord(const QString &message)
{
    QString error;
    if (!savePublishUpdateData(m_publishedUpdateData, &error)) {
        KPLPublishSheetSupport::appAlert(message, error);
    }
}

bool KPLBlogPublishingWindowController::isUpdating() const
{
    return m_publishedUpdateData && m_checkboxIsUpdate->isChecked() && !m_checkboxIsUpdate->isHidden();
}

// ---- Actions ---------------------------------------------------------------------------------------

void KPLBlogPublishingWindowController::cancelButtonAction(QObject *)
{
    // Nothing more of what is under way may be sent, recorded or opened.
    ++m_publishRun;
    cancelRequests();
    const bool wasPublishing = m_publishing;
    m_publishing = false;
    enableCancelAndOKButton();
    if (wasPublishing) {
        publishCancelled();
    }
    postCancelled();
}

void KPLBlogPublishingWindowController::publishCancelled() {}

void KPLBlogPublishingWindowController::setPublishDateToCurrent(QObject *)
{
    if (m_dpPublishDate) {
        m_dpPublishDate->setDateTime(QDateTime::currentDateTime());
    }
}

void KPLBlogPublishingWindowController::checkboxOpenBlogURLAction(QObject *)
{
    if (m_checkboxIsOpenBlogURL) {
        prfs()->setIsOpenBlogWhenPublished(m_checkboxIsOpenBlogURL->isChecked());
    }
}

void KPLBlogPublishingWindowController::disableCancelAndOKButton()
{
    if (m_isAwaked) {
        showPublishing(m_publishProgressIndicator, m_cancelButton, m_okButton, true);
    }
}

void KPLBlogPublishingWindowController::enableCancelAndOKButton()
{
    if (m_isAwaked) {
        showPublishing(m_publishProgressIndicator, m_cancelButton, m_okButton, false);
    }
}

void KPLBlogPublishingWindowController::takeBackFromJob(const BlogPublishJob &job)
{
    m_publishHTML = job.html();
    m_documentAllPublishedMedia = job.publishedMedia();
    finishPublish();
}

void KPLBlogPublishingWindowController::keepRecordOfJob(const BlogPublishJob::Result &result,
                                                        const QString &alertTitle)
{
    if (!result.record) {
        return;
    }
    m_publishedUpdateData = result.record;
    if (!result.recordWritten) {
        KPLPublishSheetSupport::appAlert(alertTitle, result.recordError);
    }
}
