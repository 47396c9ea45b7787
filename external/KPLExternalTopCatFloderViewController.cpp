#include "external/KPLExternalTopCatFloderViewController.h"

#include "app/SharedServices.h"
#include "external/core/ExternalFileOps.h"

#include "app/KPLAlertPresenter.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentControllerInterface.h"
#include "core/LocalizedStrings.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QList<KPLDocument *> openDocuments(const AppOwners &app)
{
    QList<KPLDocument *> out;
    KPLDocumentControllerInterface *controller = app.services ? app.services->documentController() : nullptr;
    if (!controller) {
        return out;
    }
    for (KPLDocument *doc : controller->documents()) {
        if (doc) {
            out.append(doc);
        }
    }
    return out;
}

void postRearrange()
{
    NotificationCenter::defaultCenter().post(kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification,
                                             nullptr);
}

void postTabsRearrange(const QString &path)
{
    NotificationCenter::defaultCenter().post(kKPLExternalTabsControlRearrageDataNotification, nullptr,
                                             {{QStringLiteral("path"), path}});
}

} // namespace

KPLExternalTopCatFloderViewController::KPLExternalTopCatFloderViewController(QObject *parent)
    : KPLExternalTopCatBaseViewController(parent)
{
}

QWidget *KPLExternalTopCatFloderViewController::loadView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("KPLExternalTopCatFloderViewController"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(4, 4, 4, 4);
    m_tranName = new QLabel(view);
    m_tbName = new QLineEdit(view);
    m_tbName->setObjectName(QStringLiteral("tbName"));
    m_tbName->setMinimumWidth(240);
    layout->addWidget(m_tranName);
    layout->addWidget(m_tbName);
    return view;
}

void KPLExternalTopCatFloderViewController::viewDidLoad()
{
    m_isAwaked = true;
    closePopoverOnReturn(m_tbName);
    translateUI();
    setupData();
}

void KPLExternalTopCatFloderViewController::setCatData(const KPLExternalCategoryItemPtr &item)
{
    KPLExternalTopCatBaseViewController::setCatData(item);
    if (m_isAwaked) {
        setupData();
    }
}

void KPLExternalTopCatFloderViewController::translateUI()
{
    const KPLExternalCategoryItemPtr item = catData();
    if (m_tranName) {
        m_tranName->setText(KPLLocalizedString(item && item->catType() == KPLCatTypeFile
                                                   ? QStringLiteral("CatEdit/tranFileName")
                                                   : QStringLiteral("CatEdit/tranFolderName")));
    }
}

void KPLExternalTopCatFloderViewController::setupData()
{
    const KPLExternalCategoryItemPtr item = catData();
    if (!item || !m_tbName) {
        return;
    }
    translateUI();
    if (item->name().isEmpty()) {
        m_tbName->clear();
        return;
    }
    m_tbName->setText(item->name());
    if (item->catType() == KPLCatTypeFile) {
        QTimer::singleShot(100, this, &KPLExternalTopCatFloderViewController::selectedFilenameNoExt);
    }
}

void KPLExternalTopCatFloderViewController::selectedFilenameNoExt()
{
    if (!m_tbName) {
        return;
    }
    const QString name = m_tbName->text();
    const QString extension = QFileInfo(name).suffix();
    if (!extension.isEmpty() && name.size() > extension.size() + 1) {
        m_tbName->setSelection(0, int(name.size() - extension.size() - 1));
    }
}

void KPLExternalTopCatFloderViewController::saveCatData()
{
    const KPLExternalCategoryItemPtr item = catData();
    if (!item || !m_tbName || m_tbName->text().isEmpty()) {
        return;
    }
    const QString newName = m_tbName->text();
    if (newName == item->name()) {
        return;
    }
    if (!ExternalFileOps::isAcceptableName(newName, false)) {
        if (SharedServices *services = owners().services) {
            services->alertPresenter()->showErrorAlertWithMessage(KPLLocalizedString(QStringLiteral("This name can't be used.")), nullptr);
        }
        return;
    }
    const QString oldPath = item->fullPath();
    const QString newPath = QFileInfo(oldPath).path() + QLatin1Char('/') + newName;
    if (QFileInfo::exists(newPath) || QFileInfo(newPath).isSymLink()) {
        return;
    }
    if (item->catType() == KPLCatTypeFile) {
        moveDocumentOldPath(oldPath, newPath);
    } else {
        renameFolder(item, newPath);
    }
}

void KPLExternalTopCatFloderViewController::moveDocumentOldPath(const QString &oldPath, const QString &newPath)
{
    if (oldPath.isEmpty() || newPath.isEmpty()) {
        return;
    }
    const KPLExternalCategoryItemPtr item = catData();
    auto renamed = [item, newPath] {
        if (item) {
            item->setName(QFileInfo(newPath).fileName());
            item->setFullPath(newPath);
        }
    };
    const QUrl oldURL = QUrl::fromLocalFile(oldPath);
    for (KPLDocument *doc : openDocuments(owners())) {
        if (doc->fileURL() != oldURL) {
            continue;
        }
        bool moved = false;
        doc->moveToURL(QUrl::fromLocalFile(newPath), [&moved](bool ok, const QString &) { moved = ok; });
        if (moved) {
            renamed();
            postRearrange();
            postTabsRearrange(newPath);
        }
        return;
    }
    if (ExternalFileOps::renameNoReplace(oldPath, newPath)) {
        renamed();
        postRearrange();
    }
}

void KPLExternalTopCatFloderViewController::renameFolder(const KPLExternalCategoryItemPtr &item, const QString &newPath)
{
    const QString oldPath = item->fullPath();
    if (!ExternalFileOps::renameNoReplace(oldPath, newPath)) {
        return;
    }
    item->setName(QFileInfo(newPath).fileName());
    item->setFullPath(newPath);
    item->reloadChildren();
    // Open documents below the folder follow it, so a later save writes to the new place.
    const QString oldPrefix = oldPath + QLatin1Char('/');
    QStringList moved;
    for (KPLDocument *doc : openDocuments(owners())) {
        const QString path = doc->fileURL().isLocalFile() ? doc->fileURL().toLocalFile() : QString();
        if (path.startsWith(oldPrefix)) {
            const QString now = newPath + path.mid(oldPath.size());
            doc->setFileURL(QUrl::fromLocalFile(now));
            moved.append(now);
        }
    }
    postRearrange();
    for (const QString &path : std::as_const(moved)) {
        postTabsRearrange(path);
    }
}
