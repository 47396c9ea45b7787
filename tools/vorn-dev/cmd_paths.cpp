// vorn-dev paths: the data root, the log file and every storage folder (created on the way).
#include "tests/kit/DevCommand.h"

#include "app/StorageLocations.h"
#include "tests/kit/AppDelegateHolder.h"
#include "platform/StorageRoot.h"

#include <QGuiApplication>

namespace CmdPaths {

// Checks the arguments, starts a GUI application and its delegate, collects the paths into one
// string and prints it in a single write. The result is 0, or 1 when a storage URL came back
// empty.
static int runPaths(int argc, char **argv, const QStringList &args)
{
    if (!args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("paths takes no arguments"));
    }
    // Qt picks its platform plugin while QGuiApplication is being constructed, so this has to come
    // first. It replaces a value set by the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    AppDelegateHolder delegate;
    delegate.make();
    // A reference into the delegate's objects, taken after make() and valid while delegate lives.
    StorageLocations &storage = *delegate.owners().storage;
    // Filling the table calls the accessors in the order written, so folders are created here,
    // before anything is printed.
    const struct {
        const char *name;
        QUrl url;
    } rows[] = {
        {"applicationSupportURL", storage.applicationSupportURL()},
        {"applicationCacheDirURL", storage.applicationCacheDirURL()},
        {"applicationCacheEpubExportDirURL", storage.applicationCacheEpubExportDirURL()},
        {"libraryQuickNoteLibraryURL", storage.libraryQuickNoteLibraryURL()},
        {"applicationShellExecuteLogsDir", storage.applicationShellExecuteLogsDir()},
        {"applicationThemesDirectory", storage.applicationThemesDirectory()},
        {"applicationThemesDirectoryEditorThemes", storage.applicationThemesDirectoryEditorThemes()},
        {"applicationThemesDirectoryPreviewCSS", storage.applicationThemesDirectoryPreviewCSS()},
        {"applicationThemesDirectorySiteThemes", storage.applicationThemesDirectorySiteThemes()},
        {"applicationThemesDirectoryDefaultSiteOutput", storage.applicationThemesDirectoryDefaultSiteOutput()},
    };
    QString out;
    out += QStringLiteral("dataRoot=%1\n").arg(StorageRoot::dataRoot());
    out += QStringLiteral("logFile=%1\n").arg(StorageRoot::logFilePath());
    int status = 0;
    for (const auto &row : rows) {
        out += QStringLiteral("%1=%2\n").arg(QLatin1String(row.name), row.url.toLocalFile());
        // An empty URL still gets its line, as in "applicationCacheDirURL=", and the loop goes on,
        // so one failure does not hide the other paths.
        if (row.url.isEmpty()) {
            status = 1;
        }
    }
    DevCommand::out(out);
    return status;
}

static DevCommand cmd("paths", "paths", runPaths);

} // namespace CmdPaths
