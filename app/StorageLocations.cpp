#include "app/StorageLocations.h"

#include "platform/SaveFileWriter.h"
#include "platform/StorageRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAppDelegate)

namespace {

const QString kLibraryLocationFileName = QStringLiteral("libraryLocationURL.data");

} // namespace

QUrl StorageLocations::makeFolder(const QString &path)
{
    if (QFileInfo(path).isDir() || QDir().mkpath(path)) {
        return QUrl::fromLocalFile(path);
    }
    qCWarning(lcAppDelegate) << "could not create folder" << path;
    return {};
}

QUrl StorageLocations::cachedRootFolder(QString &cache, const QString &relative)
{
    if (!cache.isEmpty()) {
        return QUrl::fromLocalFile(cache);
    }
    const QUrl url = makeFolder(StorageRoot::dataRoot() + QLatin1Char('/') + relative);
    if (!url.isEmpty()) {
        cache = url.toLocalFile();
    }
    return url;
}

QUrl StorageLocations::cachedChildFolder(QString &cache, const QUrl &parent, const QString &name)
{
    if (!cache.isEmpty()) {
        return QUrl::fromLocalFile(cache);
    }
    if (parent.isEmpty()) {
        return {};
    }
    const QUrl url = makeFolder(parent.toLocalFile() + QLatin1Char('/') + name);
    if (!url.isEmpty()) {
        cache = url.toLocalFile();
    }
    return url;
}

QUrl StorageLocations::applicationCacheDirURL()
{
    return cachedRootFolder(m_cacheDir, QStringLiteral("Library/Caches"));
}

QUrl StorageLocations::applicationSupportURL()
{
    return cachedRootFolder(m_supportDir, QStringLiteral("Library/Application Support"));
}

QUrl StorageLocations::applicationCacheEpubExportDirURL()
{
    return cachedChildFolder(m_epubDir, applicationCacheDirURL(), QStringLiteral("epubExport"));
}

QUrl StorageLocations::libraryQuickNoteLibraryURL()
{
    const QUrl support = applicationSupportURL();
    if (support.isEmpty()) {
        return {};
    }
    return makeFolder(support.toLocalFile() + QStringLiteral("/quickNote"));
}

QUrl StorageLocations::applicationShellExecuteLogsDir()
{
    return cachedChildFolder(m_logsDir, applicationSupportURL(), QStringLiteral("site_publish_logs"));
}

QUrl StorageLocations::applicationThemesDirectory()
{
    return cachedRootFolder(m_themesDir, QStringLiteral("Documents/themes"));
}

QUrl StorageLocations::applicationThemesDirectoryEditorThemes()
{
    return cachedChildFolder(m_editorThemesDir, applicationThemesDirectory(), QStringLiteral("EditorThemes"));
}

QUrl StorageLocations::applicationThemesDirectoryPreviewCSS()
{
    return cachedChildFolder(m_previewCSSDir, applicationThemesDirectory(), QStringLiteral("PreviewCSS"));
}

QUrl StorageLocations::applicationThemesDirectorySiteThemes()
{
    return cachedChildFolder(m_siteThemesDir, applicationThemesDirectory(), QStringLiteral("SiteThemes"));
}

QUrl StorageLocations::applicationThemesDirectoryDefaultSiteOutput()
{
    return cachedChildFolder(m_siteOutputDir, applicationThemesDirectory(), QStringLiteral("Site"));
}

void StorageLocations::saveTheLibraryLocationURLToDiskWithData(const QByteArray &data)
{
    if (data.isEmpty()) {
        return;
    }
    const QUrl support = applicationSupportURL();
    if (support.isEmpty()) {
        return;
    }
    const QString path = support.toLocalFile() + QLatin1Char('/') + kLibraryLocationFileName;
    QString reason;
    if (!SaveFileWriter::write(path, data, &reason)) {
        qCWarning(lcAppDelegate) << "could not write the library location file" << path << reason;
    }
}

QByteArray StorageLocations::theLibraryLocationData()
{
    const QUrl support = applicationSupportURL();
    if (support.isEmpty()) {
        return {};
    }
    QFile file(support.toLocalFile() + QLatin1Char('/') + kLibraryLocationFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

QStringList StorageLocations::editorThemeNames(bool *listed)
{
    const QUrl folder = applicationThemesDirectoryEditorThemes();
    const bool readable = !folder.isEmpty() && QDir(folder.toLocalFile()).isReadable();
    if (listed) {
        *listed = readable;
    }
    if (!readable) {
        return {};
    }
    QStringList names;
    const QFileInfoList entries = QDir(folder.toLocalFile()).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo &info : entries) {
        if (info.suffix().compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            names << info.completeBaseName();
        }
    }
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString StorageLocations::editorThemeFilePathWithName(const QString &name)
{
    const QUrl folder = applicationThemesDirectoryEditorThemes();
    if (folder.isEmpty() || name.isEmpty()) {
        return {};
    }
    const QFileInfoList entries = QDir(folder.toLocalFile()).entryInfoList(QDir::Files | QDir::Readable);
    for (const QFileInfo &info : entries) {
        if (info.completeBaseName() == name &&
            info.suffix().compare(QLatin1String("style"), Qt::CaseInsensitive) == 0) {
            return info.absoluteFilePath();
        }
    }
    return {};
}
