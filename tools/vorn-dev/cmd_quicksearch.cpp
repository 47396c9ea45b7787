// vorn-dev quicksearch scope: the scope the quick-search shortcut opens the panel in, for a key
// window of each kind (stand-in windows, nothing shown).
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLExternalWindowControllerInterface.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLQuickNoteStatusItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace CmdQuicksearch {

namespace {

const char kUsage[] = "quicksearch scope --key library|external|none [--lib DIR] [--folder DIR]\n"
                      "  The key window is a library window of DIR (--lib), an external-folders window whose\n"
                      "  selected folder is --folder (none when not given), or none (DIR is then the main\n"
                      "  library). Prints scope library|external URL.";

// Both interfaces sit on one object because the scope function receives only the base pointer and
// can reach the library side by a cast from it. url and isExternalWindow() carry the information;
// the other overrides are empty or return nothing because the interfaces demand them.
struct LibraryWindow : KPLBaseWindowControllerInterface, KPLLibraryWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QUrl url;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    QUrl libraryURL() const override { return url; }
    void setLibraryURL(const QUrl &u) override { url = u; }
};

// Counterpart for external folders: it answers true to isExternalWindow() and offers folder as the
// selection. An empty folder stands for a window with nothing selected.
struct ExternalWindow : KPLBaseWindowControllerInterface, KPLExternalWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    QUrl folder;
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    bool isExternalWindow() const override { return true; }
    QList<std::shared_ptr<KPLExternalListDataItem>> tabsOpenedDocumentData() override { return {}; }
    QUrl selectedExternalFolderURL() override { return folder; }
};

QUrl folderURL(const QString &path)
{
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
}

int runQuickSearch(int argc, char **argv, const QStringList &args)
{
    if (args.isEmpty() || args.first() != QLatin1String("scope")) {
        return DevCommand::fail(QStringLiteral("usage: %1").arg(QString::fromLatin1(kUsage)));
    }
    QString key, lib, folder;
    // Walks in pairs, option at i and value at i + 1. An option without a partner is refused
    // before its name is looked at, and a repeated option keeps its last value.
    for (qsizetype i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(args[i]));
        }
        if (args[i] == QLatin1String("--key")) {
            key = args[i + 1];
        } else if (args[i] == QLatin1String("--lib")) {
            lib = args[i + 1];
        } else if (args[i] == QLatin1String("--folder")) {
            folder = args[i + 1];
        } else {
            return DevCommand::fail(QStringLiteral("unknown option %1; usage: %2").arg(args[i], QString::fromLatin1(kUsage)));
        }
    }
    QCoreApplication app(argc, argv);
    AppDelegateHolder delegate;
    // --lib becomes the run's main library whatever the key window is; with none it is the only
    // place the folder is passed on.
    delegate.makeForDevRun(lib.isEmpty() ? QString() : QFileInfo(lib).absoluteFilePath());
    LibraryWindow library;
    library.url = folderURL(lib);
    ExternalWindow external;
    external.folder = folderURL(folder);
    // Stays null for none, which is how the scope function is told that there is no key window.
    KPLBaseWindowControllerInterface *keyWindow = nullptr;
    if (key == QLatin1String("library")) {
        keyWindow = &library;
    } else if (key == QLatin1String("external")) {
        keyWindow = &external;
    } else if (key != QLatin1String("none")) {
        // Leaving out --key also ends here, since an empty key is not the same as none.
        return DevCommand::fail(QStringLiteral("--key must be library, external or none"));
    }
    const KPLQuickNoteStatusItem::SearchScope scope = KPLQuickNoteStatusItem::searchScopeForKeyWindow(keyWindow, delegate.get());
    QString line = scope.isLibrary ? QStringLiteral("scope library") : QStringLiteral("scope external");
    // Added only when there is one, so a scope without a folder prints no trailing space.
    if (!scope.url.isEmpty()) {
        line += QLatin1Char(' ') + scope.url.toString();
    }
    DevCommand::out(line + QLatin1Char('\n'));
    return 0;
}

DevCommand cmd("quicksearch", kUsage, runQuickSearch);

} // namespace

} // namespace CmdQuicksearch
