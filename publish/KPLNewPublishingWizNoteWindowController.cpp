/*
 * Builds the WizNote account sheet and turns its fields into an account. window() makes the dialog
 * once, and windowDidLoad creates the controls that the other methods write to, so those methods
 * need the window first or check m_isAwaked. m_serviceItem and m_isEditService decide what OK
 * does: it changes the held account and saves the list, or it makes a new account and leaves
 * adding it to the receiver. Both ways and Cancel end in buttonClicked; nothing here closes the
 * dialog.
 */
#include "publish/KPLNewPublishingWizNoteWindowController.h"

#include "publish/KPLPublishSheetSupport.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "app/AppOwners.h"
#include "app/SharedServices.h"
#include "app/KPLDialogButtonTag.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/net/ServiceConfiguration.h"
#include "upload/KPLUploadSheetDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using LocalizedText::loc;

} // namespace

KPLNewPublishingWizNoteWindowController::KPLNewPublishingWizNoteWindowController(QObject *parent) : QObject(parent) {}

KPLNewPublishingWizNoteWindowController::~KPLNewPublishingWizNoteWindowController()
{
    // m_window is a QPointer, so it reads null when the dialog was never made or is already gone,
    // and deleting null does nothing.
    delete m_window.data();
}

QDialog *KPLNewPublishingWizNoteWindowController::window()
{
    if (!m_window) {
        // Escape and the close button ask for Cancel; the window that began the sheet ends it. The
        // window goes with this controller.
        m_window = new KPLUploadSheetDialog([this] { btnCancelAction(nullptr); });
        // m_window must be set before this call, because windowDidLoad takes the parent of its
        // widgets from it.
        windowDidLoad();
    }
    return m_window;
}

// A manager given to setServiceManager wins over the application's. The result is null when
// neither exists, so callers must check it before saving.
KPLPublishingServiceManager *KPLNewPublishingWizNoteWindowController::serviceManager() const
{
    if (m_manager) {
        return m_manager;
    }
    const AppOwners owners = AppOwners::ofRunningApplication();
    return owners.isEmpty() ? nullptr : owners.services->publishingServiceManager();
}

// Every control has the dialog as parent and is destroyed with it, so the raw member pointers are
// valid only as long as the dialog. In the grid, the help button takes column 2 of the first row
// and the fields below span columns 1 and 2 to line up with it.
void KPLNewPublishingWizNoteWindowController::windowDidLoad()
{
    QDialog *w = m_window;
    w->resize(460, 220);
    m_tranWizNoteEmail = new QLabel(w);
    m_tbPublishEmail = new QLineEdit(w);
    m_tranServiceName = new QLabel(w);
    m_tbBlogName = new QLineEdit(w);
    m_tranServiceNameTB = new QLabel(w);
    m_tranServiceNameTB->setWordWrap(true);
    m_checkboxIsUseCMDV = new QCheckBox(w);
    m_tranUseCMDVPasteNote = new QLabel(w);
    m_tranUseCMDVPasteNote->setWordWrap(true);
    m_helpButton = new QPushButton(QStringLiteral("?"), w);
    m_helpButton->setFixedWidth(28);
    m_cancelButton = new QPushButton(w);
    m_okButton = new QPushButton(w);
    m_okButton->setDefault(true);

    auto *fields = new QGridLayout;
    fields->addWidget(m_tranWizNoteEmail, 0, 0);
    fields->addWidget(m_tbPublishEmail, 0, 1);
    fields->addWidget(m_helpButton, 0, 2);
    fields->addWidget(m_tranServiceName, 1, 0);
    fields->addWidget(m_tbBlogName, 1, 1, 1, 2);
    fields->addWidget(m_tranServiceNameTB, 2, 1, 1, 2);
    fields->addWidget(m_checkboxIsUseCMDV, 3, 1, 1, 2);
    fields->addWidget(m_tranUseCMDVPasteNote, 4, 1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_okButton);
    auto *layout = new QVBoxLayout(w);
    layout->addLayout(fields, 1);
    layout->addLayout(buttons);

    connect(m_okButton, &QPushButton::clicked, this, [this] { btnOKAction(m_okButton); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { btnCancelAction(m_cancelButton); });
    connect(m_helpButton, &QPushButton::clicked, this, [this] { wizNotePostbyEmailHelp(m_helpButton); });

    translateUI();
    // Set only after the controls exist, as setServiceItem fills the fields straight away once it
    // is true. An account set before that waits in m_serviceItem and is shown by the call below.
    m_isAwaked = true;
    if (m_serviceItem) {
        setupData();
    }
}

// Writes to the controls without a check, so the window must have been made.
void KPLNewPublishingWizNoteWindowController::translateUI()
{
    m_okButton->setText(KPLMnemonicSafe(loc("Publish/tranOK")));
    m_cancelButton->setText(KPLMnemonicSafe(loc("Publish/tranCancel")));
    m_tranWizNoteEmail->setText(loc("Publish/tranWizNoteEmail"));
    m_tranServiceName->setText(loc("Publish/tranServiceName"));
    m_tranServiceNameTB->setText(loc("Publish/tranServiceNameTB"));
    m_checkboxIsUseCMDV->setText(KPLMnemonicSafe(loc("Publish/tranUseCMDVPasteMarkdown")));
    m_tranUseCMDVPasteNote->setText(loc("Publish/tranUseCMDVPasteNote"));
}

// A null item does not switch back to adding: setupData returns at once and leaves fields and edit
// mode as they are. clearServiceData does that switch.
void KPLNewPublishingWizNoteWindowController::setServiceItem(KPLPublishingServiceItemPtr item)
{
    m_serviceItem = std::move(item);
    if (m_isAwaked) {
        setupData();
    }
}

void KPLNewPublishingWizNoteWindowController::setupData()
{
    if (!m_serviceItem) {
        return;
    }
    m_isEditService = true;
    m_tbBlogName->setText(m_serviceItem->name());
    // Only the value 1 ticks the box; btnOKAction writes back 1 or 0.
    m_checkboxIsUseCMDV->setChecked(m_serviceItem->exNum1() == 1);
    m_tbPublishEmail->setText(m_serviceItem->serviceKey());
}

void KPLNewPublishingWizNoteWindowController::clearServiceData()
{
    // Has to come first: making the window creates the controls and may fill them from an account
    // set earlier, which the lines below then undo.
    window();
    m_isEditService = false;
    m_serviceItem.reset();
    m_tbBlogName->clear();
    m_tbPublishEmail->clear();
    m_checkboxIsUseCMDV->setChecked(false);
}

void KPLNewPublishingWizNoteWindowController::btnOKAction(QObject *)
{
    window();
    // Trimmed, so an address of spaces alone is refused like an empty one.
    const QString address = m_tbPublishEmail->text().trimmed();
    if (address.isEmpty()) {
        alertWithMessage(loc("Please fill WizNote Post Email!"));
        m_tbPublishEmail->setFocus();
        return;
    }
    QString name = m_tbBlogName->text();
    if (name.isEmpty()) {
        name = loc("Post WizNote by Email");
    }
    const qint64 rich = m_checkboxIsUseCMDV->isChecked() ? 1 : 0;
    if (m_isEditService && m_serviceItem) {
        // Looked up before the setters, so that without a list the account stays unchanged.
        KPLPublishingServiceManager *manager = serviceManager();
        if (!manager) {
            alertWithMessage(loc("The account list is not available."));
            return;
        }
        m_serviceItem->setName(name);
        m_serviceItem->setExNum1(rich);
        m_serviceItem->setServiceKey(address);
        QString error;
        // A failed save emits nothing, so the sheet stays open and OK can be pressed again.
        if (!manager->saveServices(&error)) {
            alertWithMessage(loc("The account list was not saved: %@").replace(QStringLiteral("%@"), error));
            return;
        }
        // The null item tells the receiver that there is nothing to add.
        emit buttonClicked(int(KPLDialogButtonTagConfirm), nullptr);
        return;
    }
    auto item = std::make_shared<KPLPublishingServiceItem>();
    item->setServiceType(KPLPublishingServiceTypeWizNote);
    item->setName(name);
    item->setExNum1(rich);
    item->setServiceKey(address);
    // Only a new account gets the configured home page as its address; an edit leaves the address
    // alone.
    item->setUrl(ServiceConfiguration::shared().value(QStringLiteral("wiznote.homePage")));
    emit buttonClicked(int(KPLDialogButtonTagConfirm), item);
}

void KPLNewPublishingWizNoteWindowController::btnCancelAction(QObject *)
{
    emit buttonClicked(int(KPLDialogButtonTagCancel), nullptr);
}

void KPLNewPublishingWizNoteWindowController::wizNotePostbyEmailHelp(QObject *)
{
    KPLPublishSheetSupport::openURL(ServiceConfiguration::shared().value(QStringLiteral("wiznote.mailInHelp")));
}

void KPLNewPublishingWizNoteWindowController::alertWithMessage(const QString &text)
{
    KPLPublishSheetSupport::sheetAlert(text, QStringLiteral("Ok"));
}
