#include "tests/kit/DevDocumentSource.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/KPLDocument.h"
#include "external/core/ExternalFolders.h"
#include "external/core/KPLExternalCategoryItem.h"
#include "external/core/KPLExternalSettingData.h"
#include "external/core/KPLExternalSourceItem.h"
#include "librarydb/KPLBaseTreeItem.h"

#include <QDir>
#include <QFileInfo>

struct DevExternalFolder::Data {
    KPLExternalSourceItemPtr source;
};

DevExternalFolder::DevExternalFolder(const QString &folder, int folderType) : m_data(std::make_unique<Data>())
{
    // The folder's settings as the command gives them, whatever a settings file in it says; they
    // stay in memory.
    m_data->source = std::make_shared<KPLExternalSourceItem>(QUrl::fromLocalFile(folder));
    KPLExternalSettingData *settings = m_data->source->settingData();
    settings->setFolderType(quint64(folderType));
    settings->setMediaFloder(QString());
    settings->setNewlinesToBR(KPLNewlinesToBRModeSameAsPreferences);
    settings->setAutoUploadInsertedImage(false);
    settings->setAutoUploadInsertedImageKey(std::nullopt);
}

DevExternalFolder::~DevExternalFolder() = default;

void DevExternalFolder::addTo(AppDelegate *delegate)
{
    auto top = std::make_shared<KPLBaseTreeItem>();
    top->children() << KPLExternalCategoryItem::initWithRootSource(m_data->source);
    AppOwners::of(delegate).externalFolders->externalTreeData() << top;
}

DevDocumentSource::DevDocumentSource() = default;

DevDocumentSource::~DevDocumentSource()
{
    m_document.reset();
    m_delegate.reset();
}

bool DevDocumentSource::take(QStringList &args, QString *error)
{
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--library") && hasValue) {
            m_library = QDir::cleanPath(QFileInfo(args[++i]).absoluteFilePath());
        } else if (a == QLatin1String("--folder") && hasValue) {
            m_folder = QDir::cleanPath(QFileInfo(args[++i]).absoluteFilePath());
        } else if (a == QLatin1String("--folder-type") && hasValue) {
            const QString type = args[++i];
            if (type != QLatin1String("10") && type != QLatin1String("11")) {
                *error = QStringLiteral("--folder-type takes 10 or 11");
                return false;
            }
            m_folderType = type.toInt();
        } else {
            rest << a;
        }
    }
    if (!m_library.isEmpty() && !m_folder.isEmpty()) {
        *error = QStringLiteral("--library and --folder exclude each other");
        return false;
    }
    args = rest;
    return true;
}

KPLDocument *DevDocumentSource::open(const QString &file, QString *error)
{
    const QString path = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
    AppDelegate *delegate = m_delegate.makeForDevRun(m_library);
    if (!m_library.isEmpty()) {
        AppOwners::of(delegate).libraries->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(m_library));
    }
    if (!m_folder.isEmpty()) {
        if (!path.startsWith(m_folder + QLatin1Char('/'))) {
            *error = QStringLiteral("%1 is not inside the folder %2").arg(file, m_folder);
            return nullptr;
        }
        m_folderData = std::make_unique<DevExternalFolder>(m_folder, m_folderType);
        m_folderData->addTo(delegate);
    }
    m_document = std::make_unique<KPLDocument>();
    QString why;
    if (!m_document->readFromURL(QUrl::fromLocalFile(path), KPLDocument::markdownTypeName(), &why)) {
        *error = QStringLiteral("cannot read %1: %2").arg(file, why);
        return nullptr;
    }
    if (!m_library.isEmpty() && !m_document->isLibraryDocument()) {
        *error = QStringLiteral("%1 is no article of %2 (DIR/docs/<id>.md)").arg(file, m_library);
        return nullptr;
    }
    if (!m_folder.isEmpty() && !m_document->isExternalInnerDocument()) {
        *error = QStringLiteral("%1 is not a document of the folder %2").arg(file, m_folder);
        return nullptr;
    }
    return m_document.get();
}
