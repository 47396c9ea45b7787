#include "external/KPLExternalTopCatViewController.h"

#include "external/core/KPLExternalSettingData.h"
#include "external/core/KPLExternalSourceItem.h"

#include "app/SharedServices.h"
#include "upload/core/KPLImagesUploadServiceItem.h"
#include "upload/core/KPLImagesUploadServiceManager.h"
#include "core/LocalizedStrings.h"
#include "editor/KPLEditorViewController.h"
#include "platform/NotificationCenter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>


namespace {

QString tr_(const char *key)
{
    return KPLLocalizedString(QString::fromLatin1(key));
}

} // namespace

KPLExternalTopCatViewController::KPLExternalTopCatViewController(QObject *parent)
    : KPLExternalTopCatBaseViewController(parent)
{
}

QMap<qint64, QString> KPLExternalTopCatViewController::orderListItemsDic()
{
    return {{1, tr_("Create Date DESC")}, {2, tr_("Create Date ASC")}, {3, tr_("File Name ASC")},
            {4, tr_("File Name DESC")},   {5, tr_("Modify Date DESC")}, {6, tr_("Modify Date ASC")}};
}

QList<qint64> KPLExternalTopCatViewController::orderListItemsOrderedCodes()
{
    return {1, 2, 4, 3, 5, 6};
}

QStringList KPLExternalTopCatViewController::orderListItemsOrderedArray()
{
    const QMap<qint64, QString> dic = orderListItemsDic();
    QStringList out;
    for (qint64 code : orderListItemsOrderedCodes()) {
        out << dic.value(code);
    }
    return out;
}

QStringList KPLExternalTopCatViewController::fileExtensionItemsOrderedArray()
{
    return {QStringLiteral(".md"),   QStringLiteral(".markdown"), QStringLiteral(".mdown"),
            QStringLiteral(".txt"),  QStringLiteral(".text"),     QStringLiteral(".Rmd")};
}

QMap<qint64, QString> KPLExternalTopCatViewController::newlinesToBRItemsDic()
{
    return {{0, tr_("Same as Preferences")}, {1, tr_("Enable Newlines to <br>")}, {2, tr_("Disable Newlines to <br>")}};
}

QStringList KPLExternalTopCatViewController::newlinesToBRItemsOrderedArray()
{
    const QMap<qint64, QString> dic = newlinesToBRItemsDic();
    return {dic.value(0), dic.value(1), dic.value(2)};
}

QMap<qint64, QString> KPLExternalTopCatViewController::floderTypeListItemsDic()
{
    return {{10, tr_("Relative")}, {11, tr_("Absolute")}};
}

qint64 KPLExternalTopCatViewController::theIntegerByValue(const QString &title, const QMap<qint64, QString> &dic)
{
    for (auto it = dic.constBegin(); it != dic.constEnd(); ++it) {
        if (it.value() == title) {
            return it.key();
        }
    }
    return 0;
}

QWidget *KPLExternalTopCatViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLExternalTopCatViewController"));
    auto *form = new QFormLayout(view);
    form->setContentsMargins(4, 4, 4, 4);
    auto label = [view] { return new QLabel(view); };
    m_tranDisplayName = label();
    m_tranNewDocExt = label();
    m_tranNewLineToBR = label();
    m_tranMediaFolderName = label();
    m_tranMediaSavePath = label();
    m_tranMediaSavePathNote = label();
    m_tranMediaSavePathNote->setWordWrap(true);
    m_tbName = new QLineEdit(view);
    m_tbName->setMinimumWidth(220);
    m_puFileExtension = new QComboBox(view);
    m_puNewlinesToBR = new QComboBox(view);
    m_tbMediaFloder = new QLineEdit(view);
    m_puFloderType = new QComboBox(view);
    m_checkboxAutoUploadImages = new QCheckBox(view);
    m_puImagesUploadServicesList = new QComboBox(view);
    m_puImagesUploadServicesList->setIconSize(QSize(14, 14));
    for (auto [control, name] : {std::pair<QWidget *, const char *>{m_tbName, "tbName"}, {m_puFileExtension, "puFileExtension"},
                                  {m_puNewlinesToBR, "puNewlinesToBR"}, {m_tbMediaFloder, "tbMediaFloder"},
                                  {m_puFloderType, "puFloderType"}, {m_checkboxAutoUploadImages, "checkboxAutoUploadImages"},
                                  {m_puImagesUploadServicesList, "puImagesUploadServicesList"}}) {
        control->setObjectName(QString::fromLatin1(name));
    }
    form->addRow(m_tranDisplayName, m_tbName);
    form->addRow(m_tranNewDocExt, m_puFileExtension);
    form->addRow(m_tranNewLineToBR, m_puNewlinesToBR);
    form->addRow(m_tranMediaFolderName, m_tbMediaFloder);
    form->addRow(m_tranMediaSavePath, m_puFloderType);
    form->addRow(m_tranMediaSavePathNote);
    form->addRow(m_checkboxAutoUploadImages, m_puImagesUploadServicesList);
    return view;
}

void KPLExternalTopCatViewController::viewDidLoad()
{
    translateUI();
    m_isAwaked = true;
    closePopoverOnReturn(m_tbName);
    closePopoverOnReturn(m_tbMediaFloder);
    setupData();
}

void KPLExternalTopCatViewController::setCatData(const KPLExternalCategoryItemPtr &item)
{
    KPLExternalTopCatBaseViewController::setCatData(item);
    if (m_isAwaked) {
        setupData();
    }
}

void KPLExternalTopCatViewController::translateUI()
{
    m_tranDisplayName->setText(tr_("CatEdit/tranDisplayName"));
    m_tranNewDocExt->setText(tr_("CatEdit/tranNewDocExt"));
    m_tranNewLineToBR->setText(tr_("CatEdit/tranNewLineToBR"));
    m_tranMediaFolderName->setText(tr_("CatEdit/tranMediaFolderName"));
    m_tranMediaSavePath->setText(tr_("CatEdit/tranMediaSavePath"));
    m_tranMediaSavePathNote->setText(tr_("CatEdit/tranMediaSavePathNote"));
    m_checkboxAutoUploadImages->setText(tr_("CatEdit/tranAutoUpload"));
}

void KPLExternalTopCatViewController::setupFloderTypeList()
{
    m_puFloderType->clear();
    m_puFloderType->addItems(floderTypeListItemsDic().values());
}

void KPLExternalTopCatViewController::setupNewlinesToBRList()
{
    m_puNewlinesToBR->clear();
    m_puNewlinesToBR->addItems(newlinesToBRItemsOrderedArray());
}

void KPLExternalTopCatViewController::setupFileExtensionList()
{
    m_puFileExtension->clear();
    m_puFileExtension->addItems(fileExtensionItemsOrderedArray());
}

void KPLExternalTopCatViewController::setupAutoUploadImgServicesList()
{
    m_puImagesUploadServicesList->clear();
    SharedServices *services = owners().services;
    KPLImagesUploadServiceManager *manager = services ? services->imagesUploadServiceManager() : nullptr;
    if (!manager) {
        return;
    }
    for (const auto &service : manager->serviceItems()) {
        if (!service) {
            continue;
        }
        const QImage image = service->displayImage();
        const QIcon icon = image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image.scaled(14, 14, Qt::KeepAspectRatio,
                                                                                          Qt::SmoothTransformation)));
        m_puImagesUploadServicesList->addItem(icon, QStringLiteral("%1 (%2)").arg(service->name(), service->apiURL()),
                                              QVariant::fromValue(service));
    }
}

void KPLExternalTopCatViewController::setupData()
{
    setupFloderTypeList();
    setupNewlinesToBRList();
    setupFileExtensionList();
    setupAutoUploadImgServicesList();
    const KPLExternalCategoryItemPtr item = catData();
    const KPLExternalSourceItemPtr source = item ? item->rootSourceItem() : nullptr;
    if (!source) {
        return;
    }
    KPLExternalSettingData *settings = source->settingData();
    const QString placement = floderTypeListItemsDic().value(settings->folderType());
    if (!placement.isEmpty()) {
        m_puFloderType->setCurrentText(placement);
    }
    const QString extension = settings->fileExtension().isEmpty() ? QStringLiteral(".md") : settings->fileExtension();
    const int extensionIndex = m_puFileExtension->findText(extension, Qt::MatchExactly | Qt::MatchCaseSensitive);
    m_puFileExtension->setCurrentIndex(extensionIndex >= 0 ? extensionIndex : 0);
    const QString newlines = newlinesToBRItemsDic().value(qint64(settings->newlinesToBR()));
    if (!newlines.isEmpty()) {
        m_puNewlinesToBR->setCurrentText(newlines);
    }
    m_tbName->setText(settings->name());
    m_tbMediaFloder->setText(settings->mediaFloder());
    m_checkboxAutoUploadImages->setChecked(settings->autoUploadInsertedImage());
    if (settings->isAutoUploadInsertedImageKeySet()) {
        for (int i = 0; i < m_puImagesUploadServicesList->count(); ++i) {
            const auto service =
                m_puImagesUploadServicesList->itemData(i).value<KPLImagesUploadServiceItemPtr>();
            if (service && service->itemKey() == settings->autoUploadInsertedImageKey()) {
                m_puImagesUploadServicesList->setCurrentIndex(i);
                break;
            }
        }
    }
}

void KPLExternalTopCatViewController::saveCatData()
{
    const KPLExternalCategoryItemPtr item = catData();
    const KPLExternalSourceItemPtr source = item ? item->rootSourceItem() : nullptr;
    if (!source || !m_isAwaked) {
        return;
    }
    KPLExternalSettingData *settings = source->settingData();
    if (!m_tbName->text().isEmpty()) {
        settings->setName(m_tbName->text());
    }
    const QString oldMedia = settings->mediaFloder();
    const QString newMedia = m_tbMediaFloder->text();
    const bool mediaChanged = oldMedia != newMedia;
    settings->setMediaFloder(newMedia);
    settings->setFolderType(quint64(theIntegerByValue(m_puFloderType->currentText(), floderTypeListItemsDic())));
    if (m_puFileExtension->currentIndex() >= 0) {
        settings->setFileExtension(m_puFileExtension->currentText());
    } else {
        settings->setFileExtension(std::nullopt);
    }
    settings->setNewlinesToBR(quint64(theIntegerByValue(m_puNewlinesToBR->currentText(), newlinesToBRItemsDic())));
    settings->setAutoUploadInsertedImage(m_checkboxAutoUploadImages->isChecked());
    const auto service = m_puImagesUploadServicesList->currentIndex() >= 0
                             ? m_puImagesUploadServicesList->currentData().value<KPLImagesUploadServiceItemPtr>()
                             : nullptr;
    if (service) {
        settings->setAutoUploadInsertedImageKey(service->itemKey());
    }
    settings->saveData();
    settings->fetchNewlerData();
    if (mediaChanged) {
        NotificationCenter::defaultCenter().post(kKPLHighlighterMediaPathDidChangedNotification, nullptr);
    }
}
