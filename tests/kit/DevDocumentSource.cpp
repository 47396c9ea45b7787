#include "DevDocumentSource.h"

#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "app/KPLExternalCategoryItemInterface.h"
#include "app/KPLExternalSettingDataInterface.h"
#include "app/KPLExternalSourceItemInterface.h"
#include "librarydb/KPLBaseTreeItem.h"

#include <QDir>
#include <QFileInfo>

struct DevExternalFolder::Data {
    struct Settings : KPLExternalSettingDataInterface {
        qint64 type = 10;
        QUrl folder;
        quint64 newlinesToBR() const override { return 0; }
        QString mediaFloder() const override { return QString(); }
        qint64 folderType() const override { return type; }
        QUrl externalFolderURL() const override { return folder; }
        bool autoUploadInsertedImage() const override { return false; }
        QString autoUploadInsertedImageKey() const override { return QString(); }
    };
    struct Source : KPLExternalSourceItemInterface {
        Settings settings;
        QUrl realURL() const override { return settings.folder; }
        KPLExternalSettingDataInterface *settingData() override { return &settings; }
    };
    struct Folder : KPLBaseTreeItem, KPLExternalCategoryItemInterface {
        QString path;
        Source *source = nullptr;
        QString fullPath() const override { return path; }
        KPLExternalSourceItemInterface *rootSource() const override { return source; }
    };
    Source source;
};

DevExternalFolder::DevExternalFolder(const QString &folder, int folderType) : m_data(std::make_unique<Data>())
{
    m_data->source.settings.type = folderType;
    m_data->source.settings.folder = QUrl::fromLocalFile(folder);
}

DevExternalFolder::~DevExternalFolder() = default;

void DevExternalFolder::addTo(AppDelegate *delegate)
{
    auto top = std::make_shared<KPLBaseTreeItem>();
    auto folder = std::make_shared<Data::Folder>();
    folder->path = m_data->source.settings.folder.toLocalFile();
    folder->source = &m_data->source;
    top->children() << folder;
    delegate->externalTreeData() << top;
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
    m_delegate = std::make_unique<DevAppDelegate>(m_library);
    if (!m_library.isEmpty()) {
        m_delegate->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(m_library));
    }
    if (!m_folder.isEmpty()) {
        if (!path.startsWith(m_folder + QLatin1Char('/'))) {
            *error = QStringLiteral("%1 is not inside the folder %2").arg(file, m_folder);
            return nullptr;
        }
        m_folderData = std::make_unique<DevExternalFolder>(m_folder, m_folderType);
        m_folderData->addTo(m_delegate.get());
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
