#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

// The folders of the program under the data root (StorageRoot): each getter makes its folder
// (with missing parents) and keeps its path for the run once it exists; a folder that can't be
// made gives an empty URL and is tried again at the next call. Also the editor theme files of the
// user's theme folder and the file that remembers where the main library lies.
//
// Main thread only.
class StorageLocations
{
public:
    QUrl applicationCacheDirURL();
    QUrl applicationSupportURL();
    QUrl applicationCacheEpubExportDirURL();
    // Never kept: made and answered afresh at every call.
    QUrl libraryQuickNoteLibraryURL();
    QUrl applicationShellExecuteLogsDir();
    QUrl applicationThemesDirectory();
    QUrl applicationThemesDirectoryEditorThemes();
    QUrl applicationThemesDirectoryPreviewCSS();
    QUrl applicationThemesDirectorySiteThemes();
    QUrl applicationThemesDirectoryDefaultSiteOutput();

    // Writes the main library's bookmark data to "libraryLocationURL.data" in the Application
    // Support folder (atomically). Does nothing for empty data; a failed write is only logged.
    void saveTheLibraryLocationURLToDiskWithData(const QByteArray &data);
    // The bytes of that file; empty when there is none (or no Application Support folder).
    QByteArray theLibraryLocationData();

    // The names of the editor themes in the editor-theme folder (file names without their
    // ".style" extension, matched in any letter case), sorted. `listed` (when given) tells whether
    // the folder could be read.
    QStringList editorThemeNames(bool *listed = nullptr);
    // The file of the editor theme `name` in that folder, or an empty path when there is none.
    QString editorThemeFilePathWithName(const QString &name);

    // Makes the folder at `path` with its missing parents: its URL, or empty (and a logged
    // warning) when it can't be made.
    static QUrl makeFolder(const QString &path);

private:
    QUrl cachedRootFolder(QString &cache, const QString &relative);
    QUrl cachedChildFolder(QString &cache, const QUrl &parent, const QString &name);

    // Paths of the folders made so far; empty = not made yet.
    QString m_cacheDir, m_supportDir, m_epubDir, m_logsDir;
    QString m_themesDir, m_editorThemesDir, m_previewCSSDir, m_siteThemesDir, m_siteOutputDir;
};
