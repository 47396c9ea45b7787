#include "upload/KPLNewImagesUploadBaseWindowController.h"

#include "app/FilePanelInterface.h"
#include "app/SharedServices.h"
#include "upload/core/KPLImagesUploadManager.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "upload/KPLUploadSheetDialog.h"
#include "app/AppDelegatePointer.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLDialogButtonTag.h"
#include "core/LocalizedStrings.h"
#include "core/StringExt.h"

#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

KPLNewImagesUploadBaseWindowController::KPLNewImagesUploadBaseWindowController(QObject *parent) : QObject(parent) {}

KPLNewImagesUploadBaseWindowController::~KPLNewImagesUploadBaseWindowController()
{
    delete m_window.data();
}

AppDelegate *KPLNewImagesUploadBaseWindowController::appDelegate() const
{
    return AppDelegatePointer::runningApplication();

}

KPLImagesUploadServiceManager *KPLNewImagesUploadBaseWindowController::serviceManager() const
{
    if (m_serviceManager) {
        return m_serviceManager;
    }
    const AppOwners owners = AppOwners::of(appDelegate());
    return owners.isEmpty() ? nullptr : owners.services->imagesUploadServiceManager();

}

QString KPLNewImagesUploadBaseWindowController::titleOf(const QString &outlet)
{
    return KPLLocalizedString(QStringLiteral("Publish/") + outlet);
}

QString KPLNewImagesUploadBaseWindowController::trimmed(const QString &text)
{
    return StringExt::stringByTrimmingEmptyCharacters(text);
}

QString KPLNewImagesUploadBaseWindowController::slashAdded(const QString &text)
{
    QString value = trimmed(text);
    if (!value.isEmpty() && !value.endsWith(QLatin1Char('/'))) {
        value += QLatin1Char('/');
    }
    return value;
}

QWidget *KPLNewImagesUploadBaseWindowController::dialogWidget() const
{
    return m_window;
}

QLineEdit *KPLNewImagesUploadBaseWindowController::addLineEdit(QFormLayout *form, const QString &labelOutlet,
                                                              const QString &outlet)
{
    auto *label = new QLabel(m_window);
    label->setObjectName(labelOutlet);
    auto *edit = new QLineEdit(m_window);
    edit->setObjectName(outlet);
    // Wide enough for an upload address or a key at a glance.
    edit->setMinimumWidth(kFieldMinimumWidth);
    form->addRow(label, edit);
    return edit;
}

QWidget *KPLNewImagesUploadBaseWindowController::window()
{
    if (!m_window) {
        QPointer<KPLNewImagesUploadBaseWindowController> self(this);
        m_window = new KPLUploadSheetDialog([self] {
            if (self) {
                self->cancelButtonAction(nullptr);
            }
        });
        m_window->setObjectName(metaObject()->className());
        auto *layout = new QVBoxLayout(m_window);
        auto *form = new QFormLayout;
        layout->addLayout(form);
        auto *extra = new QVBoxLayout;
        layout->addLayout(extra);
        buildForm(form, extra);

        m_validationProgressIndicator = new QProgressBar(m_window);
        m_validationProgressIndicator->setObjectName(QStringLiteral("validationProgressIndicator"));
        m_validationProgressIndicator->setTextVisible(false);
        m_validationProgressIndicator->setMaximumWidth(80);
        m_validationProgressIndicator->setRange(0, 1);
        m_validationProgressIndicator->setVisible(false);
        m_btnValidate = new QPushButton(m_window);
        m_btnValidate->setObjectName(QStringLiteral("tranValidate"));
        m_btnCancel = new QPushButton(m_window);
        m_btnCancel->setObjectName(QStringLiteral("tranClose"));
        m_btnCancel->setProperty("tag", int(KPLDialogButtonTagCancel));
        m_btnOK = new QPushButton(m_window);
        m_btnOK->setObjectName(QStringLiteral("tranOK"));
        m_btnOK->setProperty("tag", int(KPLDialogButtonTagConfirm));
        m_btnOK->setDefault(true);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(m_validationProgressIndicator);
        buttons->addWidget(m_btnValidate);
        buttons->addStretch(1);
        buttons->addWidget(m_btnCancel);
        buttons->addWidget(m_btnOK);
        layout->addLayout(buttons);
        connect(m_btnOK, &QPushButton::clicked, this, [this] { okButtonAction(m_btnOK); });
        connect(m_btnCancel, &QPushButton::clicked, this, [this] { cancelButtonAction(m_btnCancel); });
        connect(m_btnValidate, &QPushButton::clicked, this, [this] { validaTheUploadImgAction(m_btnValidate); });

        // The window's labels, then the form as the mode says.
        m_window->setWindowTitle(KPLLocalizedString(QStringLiteral("Image Service")));
        m_btnOK->setText(titleOf(QStringLiteral("tranOK")));
        m_btnCancel->setText(titleOf(QStringLiteral("tranClose")));
        m_btnValidate->setText(titleOf(QStringLiteral("tranValidate")));
        translateUI();
        m_isAwaked = true;
        awakeFromNib();
        if (m_serviceItem && m_isEditService) {
            setupServiceData();
        } else {
            clearServiceData();
        }
    }
    return m_window;
}

QWidget *KPLNewImagesUploadBaseWindowController::outlet(const QString &name)
{
    QWidget *root = window();
    if (root->objectName() == name) {
        return root;
    }
    return root->findChild<QWidget *>(name);
}

QString KPLNewImagesUploadBaseWindowController::focusedOutlet() const
{
    if (!m_window) {
        return {};
    }
    QWidget *focus = m_window->focusWidget();
    if (!focus) {
        focus = m_lastFocused;
    }
    return focus ? focus->objectName() : QString();
}

// ---- Modes -------------------------------------------------------------------------------------

void KPLNewImagesUploadBaseWindowController::setServiceItem(KPLImagesUploadServiceItemPtr item)
{
    m_serviceItem = std::move(item);
    m_isEditService = m_serviceItem != nullptr;
    if (m_isAwaked) {
        setupServiceData();
    }
}

KPLImagesUploadServiceItemPtr KPLNewImagesUploadBaseWindowController::tempServiceItem()
{
    if (!m_tempServiceItem) {
        m_tempServiceItem = std::make_shared<KPLImagesUploadServiceItem>();
    }
    return m_tempServiceItem;
}

void KPLNewImagesUploadBaseWindowController::clearTempServiceItem()
{
    m_tempServiceItem = std::make_shared<KPLImagesUploadServiceItem>();
}

void KPLNewImagesUploadBaseWindowController::clearServiceData()
{
    m_isEditService = false;
    clearTempServiceItem();
    if (m_isAwaked) {
        clearForm();
    }
}

void KPLNewImagesUploadBaseWindowController::setupServiceData()
{
    clearTempServiceItem();
    if (!m_serviceItem) {
        return;
    }
    m_isEditService = true;
    // The form works on a copy; OK puts it back into the account.
    m_tempServiceItem = m_serviceItem->copy();
    if (m_isAwaked) {
        clearForm();
        fillForm(*m_tempServiceItem);
    }
}

bool KPLNewImagesUploadBaseWindowController::saveServiceItemData()
{
    window();
    for (const RequiredField &required : requiredFields()) {
        if (trimmed(required.value).isEmpty()) {
            alertErrorAndFocus(required.messageKey, required.field);
            return false;
        }
    }
    KPLImagesUploadServiceItem &target = *tempServiceItem();
    writeForm(target);
    target.setServiceType(serviceTypeCode());
    return true;
}

void KPLNewImagesUploadBaseWindowController::alertErrorAndFocus(const QString &messageKey, QWidget *field)
{
    if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
        owners.services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error:")),
                                                            KPLLocalizedString(messageKey));
    }
    if (field) {
        field->setFocus(Qt::OtherFocusReason);
        m_lastFocused = field;
    }
}

// ---- OK and Cancel -------------------------------------------------------------------------------

void KPLNewImagesUploadBaseWindowController::post(int tag, const KPLImagesUploadServiceItemPtr &newItem)
{
    emit buttonClicked(tag, newItem);
}

void KPLNewImagesUploadBaseWindowController::okButtonAction(QObject *)
{
    if (!saveServiceItemData()) {
        return;
    }
    const KPLImagesUploadServiceItemPtr edited = tempServiceItem();
    if (m_isEditService && m_serviceItem) {
        for (const QString &key : KPLImagesUploadServiceItem::mutableKeys()) {
            m_serviceItem->setValueForKey(key, edited->valueForKey(key));
        }
        if (KPLImagesUploadServiceManager *manager = serviceManager()) {
            const KPLImagesUploadServiceManager::SaveResult saved = manager->saveServices();
            if (const AppOwners owners = AppOwners::of(appDelegate()); !saved.ok() && !owners.isEmpty()) {
                const QString why = !saved.written ? saved.error : saved.secretError;
                owners.services->alertPresenter()->alertWithMessage(
                    KPLLocalizedString(QStringLiteral("Error:")),
                    KPLLocalizedString(QStringLiteral("The image accounts could not be saved: %@")).replace(QStringLiteral("%@"), why));
            }
        }
        post(KPLDialogButtonTagConfirm, nullptr);
    } else {
        post(KPLDialogButtonTagConfirm, edited->copy());
    }
    clearTempServiceItem();
    if (m_isEditService && m_serviceItem) {
        // The form goes on showing the account as it now is.
        m_tempServiceItem = m_serviceItem->copy();
    }
}

void KPLNewImagesUploadBaseWindowController::cancelButtonAction(QObject *)
{
    clearTempServiceItem();
    if (m_isEditService && m_serviceItem) {
        m_tempServiceItem = m_serviceItem->copy();
    }
    post(KPLDialogButtonTagCancel, nullptr);
}

// ---- Test upload ---------------------------------------------------------------------------------

void KPLNewImagesUploadBaseWindowController::validaTheUploadImgAction(QObject *)
{
    if (!saveServiceItemData()) {
        return;
    }
    const AppOwners owners = AppOwners::of(appDelegate());
    if (owners.isEmpty() || !owners.services->filePanel()) {
        return;
    }
    FilePanelInterface::OpenOptions options;
    options.allowedFileTypes = {QStringLiteral("jpg"), QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpeg")};
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.purpose = FilePanelInterface::Purpose::Images;
    const KPLImagesUploadServiceItemPtr target = tempServiceItem();
    QPointer<KPLNewImagesUploadBaseWindowController> self(this);
    owners.services->filePanel()->runOpenPanel(window(), options, [self, target](const QStringList &paths) {
        if (self && !paths.isEmpty()) {
            self->uploadImageWithImageURL(paths.first(), target);
        }
    });
}

void KPLNewImagesUploadBaseWindowController::uploadImageWithImageURL(const QString &path,
                                                                     const KPLImagesUploadServiceItemPtr &target)
{
    QFile file(path);
    if (!target || !file.open(QIODevice::ReadOnly)) {
        const QString why = KPLLocalizedString(QStringLiteral("The image %@ can't be read.")).replace(QStringLiteral("%@"), path);
        if (const AppOwners owners = AppOwners::of(appDelegate()); !owners.isEmpty()) {
            owners.services->alertPresenter()->alertWithMessage(KPLLocalizedString(QStringLiteral("Error!")), why);
        }
        emit validationDidFinish(QString(), why);
        return;
    }
    const QByteArray data = file.readAll();
    window();
    m_validationProgressIndicator->setRange(0, 0);
    m_validationProgressIndicator->setVisible(true);
    // A copy: the form may change while the test runs.
    auto uploader = std::make_shared<KPLImagesUploadManager>(target->copy());
    m_validationUploader = uploader;
    QPointer<KPLNewImagesUploadBaseWindowController> self(this);
    KPLImagesUploadManager *running = uploader.get();
    uploader->uploadImageWithData(data, QFileInfo(path).fileName(), [self, running](const QString &url, const QString &error) {
        if (!self || self->m_validationUploader.get() != running) {
            return;
        }
        self->m_validationUploader.reset();
        self->m_validationProgressIndicator->setRange(0, 1);
        self->m_validationProgressIndicator->setVisible(false);
        if (const AppOwners owners = AppOwners::of(self->appDelegate()); !owners.isEmpty()) {
            KPLAlertPresenter *alerts = owners.services->alertPresenter();
            if (!error.isEmpty()) {
                alerts->alertWithMessage(KPLLocalizedString(QStringLiteral("Error!")), error);
            } else {
                alerts->noticeWithMessage(KPLLocalizedString(QStringLiteral("Success!")),
                                         KPLLocalizedString(QStringLiteral("Uploaded Image URL is: %@")).replace(QStringLiteral("%@"), url));
            }
        }
        emit self->validationDidFinish(url, error);
    });
}
