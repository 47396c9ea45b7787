// vorn-dev app: the application's session (restore, files handed over, untitled documents, quit)
// and its saved state files.
#include "app/SharedServices.h"
#include "tests/kit/AppFirstRun.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"

#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "launch/VornLaunch.h"
#include "app/AppDelegate.h"
#include "launch/VornComposition.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentController.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/StateArchiveFile.h"
#include "app/WindowStateStore.h"
#include "core/MyPreferences.h"
#include "library/KPLBaseWindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPixmap>
#include <QTextCursor>

#include <algorithm>
#include <cstdio>

#include <unistd.h>

namespace CmdApp {

namespace {

// The text begins with the command's own name because runApp puts "usage: vorn-dev " in front of
// it, and the registration at the end gets the same pointer. Nothing ties it to parseSession or
// parseLaunch, so an option added there has to be described here by hand.
const char *const kUsage =
    "app session [--restore] [--untitled] [--report FILE] [--shot PNG] [--quit] [ARG...]\n"
    "  app launch [--report FILE] [--shot PNG] [--stay SECONDS] [--type TEXT] [ARG...]\n"
    "  app state | app view-states\n"
    "  app first-run [DIR] [--old DIR2] [--drop PATH:Y]... [--answer ok|cancel] [--no-start]\n"
    "  session: the application off-screen with the stored settings and data. --restore reopens the\n"
    "  windows of the last quit (or the last window), with the fallback when none opens; ARGs (files,\n"
    "  folders, vornlib: links) are handed over as the system hands them; --untitled makes a new\n"
    "  untitled document. Once idle: --report writes the windows front first (\"window KIND TITLE\",\n"
    "  \"tab ID-or-PATH\", \"current ID-or-PATH\"), --shot a PNG of the front window, and --quit saves\n"
    "  documents, window states and editor positions as quitting does.\n"
    "  launch: the program's own start-up, off-screen (its output goes to the launch log): the\n"
    "  windows of the last quit, or the first-run window. Once the first window is idle, --type types\n"
    "  TEXT at the end of the current document, --report writes the windows as session does (the\n"
    "  first-run window as \"window first-run TITLE\"), --shot a PNG of the front window; then it\n"
    "  stays SECONDS (a SIGTERM meanwhile quits) and quits as Quit does. ARGs as the program takes them.\n"
    "  state: the saved window states and recent documents as one JSON object.\n"
    "  view-states: the saved editor positions, \"URL activeNumber\" per line.\n"
    "  first-run: the first-run window off-screen with the stored settings and data. Drops PATH at Y\n"
    "  logical pixels above the window's bottom edge (in order, as often as given), chooses DIR as\n"
    "  the library folder and DIR2 as the older library through the window's buttons, answers the\n"
    "  \"already holds a library\" question with ok (default) or cancel, presses Start unless\n"
    "  --no-start and waits for it. Prints \"library PATH\" and \"older PATH\" (the path left out when\n"
    "  there is none) after the choices, then one \"alert TEXT\" line per alert shown (line breaks\n"
    "  written \\n), \"created\", \"adopted\" or \"copied\" when Start finished, and \"installed 0|1\".";

// Filled by parseSession. An empty report or shot means that no such file was asked for, so
// runSession tests the strings and needs no extra flags. handed keeps the order of the command
// line.
struct SessionOptions {
    bool restore = false;
    bool untitled = false;
    bool quit = false;
    QString report;
    QString shot;
    QStringList handed;
};

// Returns the message to show, or an empty string on success, and stops at the first bad word.
// What was read before that word stays in *o, so the caller must look at the result before it uses
// the options.
QString parseSession(const QStringList &args, SessionOptions *o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Moves i forward, so the loop does not meet the value again as an argument of its own.
        // The next word is taken whatever it looks like: with "--report --quit" the report goes to
        // a file named --quit and quit stays false.
        auto value = [&](QString *out) -> QString {
            if (i + 1 >= args.size()) {
                return QStringLiteral("%1 needs a value").arg(a);
            }
            *out = args[++i];
            return {};
        };
        QString error;
        if (a == QLatin1String("--restore")) {
            o->restore = true;
        } else if (a == QLatin1String("--untitled")) {
            o->untitled = true;
        } else if (a == QLatin1String("--quit")) {
            o->quit = true;
        } else if (a == QLatin1String("--report")) {
            error = value(&o->report);
        } else if (a == QLatin1String("--shot")) {
            error = value(&o->shot);
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(a);
        } else {
            o->handed << a;
        }
        if (!error.isEmpty()) {
            return error;
        }
    }
    return {};
}

// Null when the window is null or is implemented by another class than KPLBaseWindowController, so
// callers have to check the result before they reach for the tree or the editor.
KPLBaseWindowController *baseController(KPLBaseWindowControllerInterface *window)
{
    return dynamic_cast<KPLBaseWindowController *>(window);
}

// Every main window shows its tree and its current document ready for editing.
bool windowsSettled()
{
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        KPLBaseWindowController *base = baseController(window);
        // A window of another class has no tree or pane to ask about and does not hold up the
        // wait. With no windows at all the function answers true.
        if (!base) {
            continue;
        }
        if (!base->isTreeViewReady()) {
            return false;
        }
        KPLEditorViewController *pane = base->editorVC();
        // A window without a document is settled once its tree is ready. With one, the pane must
        // exist, hold a document and accept editing; a pane that has not received its document yet
        // counts as not ready.
        if (base->theDoc() && (!pane || !pane->doc() || !pane->isDocumentReadyToEditing())) {
            return false;
        }
    }
    return true;
}

// The condition stays false, so the wait can end only by running out of time; its result says
// nothing and is dropped.
void runFor(int milliseconds)
{
    DevCommand::waitFor([] { return false; }, milliseconds);
}

// Tries the most exact name first. A library tab with artUUID 42 gives "42"; with artUUID 0 it
// falls through to the path. A path that is not absolute, such as the empty one of a tab without a
// file, leaves the title.
QString tabName(const KPLEditorTabItem *item, bool library)
{
    if (library && item->artUUID() != 0) {
        return QString::number(item->artUUID());
    }
    if (QFileInfo(item->path()).isAbsolute()) {
        return item->path();
    }
    return item->title();
}

// Follows the same idea as tabName, so a "current" line can be matched with its "tab" line: the id
// for a library document, the local path for a file, else the display name. Without a document the
// name is empty and the line ends after "current ".
QString documentName(KPLDocument *doc)
{
    if (!doc) {
        return QString();
    }
    if (doc->isLibraryDocument()) {
        return QString::number(doc->libraryDocumentUUID());
    }
    return doc->fileURL().isLocalFile() ? doc->fileURL().toLocalFile() : doc->displayName();
}

QString sessionReport()
{
    QStringList lines;
    QList<QWidget *> reported;
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        const QString kind = window->isLibraryWindow()    ? QStringLiteral("library")
                             : window->isExternalWindow() ? QStringLiteral("external")
                                                          : QStringLiteral("other");
        QWidget *widget = window->windowWidget();
        // Remembered so that the pass over the top-level widgets below does not list a main window
        // a second time as "other".
        reported << widget;
        lines << QStringLiteral("window %1 %2").arg(kind, widget ? widget->windowTitle() : QString());
        KPLBaseWindowController *base = baseController(window);
        KPLEditorWrapViewController *area = base ? base->editorWrapViewVC() : nullptr;
        if (area) {
            for (const KPLEditorTabItem *item : area->editorViewsArr()) {
                lines << QStringLiteral("tab %1").arg(tabName(item, window->isLibraryWindow()));
            }
        }
        lines << QStringLiteral("current %1").arg(documentName(window->document()));
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !reported.contains(widget)
            && !(widget->windowFlags() & (Qt::Popup | Qt::ToolTip))) {
            lines << QStringLiteral("window other %1").arg(widget->windowTitle());
        }
    }
    // The last line gets its line break too, which launchReport relies on when it removes a whole
    // line. With nothing to list, the result is a single line break.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// What quitting saves: documents, the main windows' records (back-most first), editor positions
// and the recent lists.
void saveAsQuitting(AppDelegate &app, KPLDocumentController &documents)
{
    // Documents are written first, while their windows still exist. The position table goes to
    // disk at the very end, after the loop has asked the windows for the positions of their
    // documents.
    documents.saveAllDocuments();
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    // orderedWindowControllers gives the front window first, so the walk runs backwards: with A in
    // front of B, B is handled before A. Windows that are neither library nor external are passed
    // over.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if ((*it)->isLibraryWindow() || (*it)->isExternalWindow()) {
            (*it)->saveWindownControllerAllDocsTextViewStateData();
        }
    }
    app.saveAppStateDataWithDataArray(WindowStateStore::mainWindowStateRecords());
    app.applicationDidResignActive();
    app.saveTextViewStateDataToDisk();
}

int runSession(const QStringList &args)
{
    SessionOptions o;
    const QString error = parseSession(args, &o);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DevApplication application;

    // The documents go before the delegate they report to.
    AppDelegate app;
    // Done before a window can be opened: the restore, the links, the files and the untitled
    // document below all go through this delegate and the document controller set next.
    VornComposition::composeMainWindows(&app);
    KPLDocumentController documents;
    app.sharedServices()->setDocumentController(&documents);
    app.clearAndSetupLibrarySecurityScoped();
    app.readTextViewStateDataFromDisk();

    // Without --restore this is true from the start, so the wait further down has nothing to wait
    // for. Otherwise one of the branches below, or the completion handler, has to set it, or the
    // command fails after 60 seconds.
    bool restored = !o.restore;
    if (o.restore) {
        MyPreferences *prefs = MyPreferences::sharedInstance();
        const bool external = prefs->isLauchExternalModeFirst();
        std::optional<QVariantList> records = app.fetchAppStateData();
        // No stored list and an empty one are treated alike: the record of the last window of the
        // current mode takes its place as a list of one. If that is empty too, the launch below
        // still runs, with an empty list.
        if (!records || records->isEmpty()) {
            const QVariantMap last = external ? app.fetchExternalLastWindowState() : app.fetchLibraryLastWindowState();
            if (!last.isEmpty()) {
                records = QVariantList{last};
            }
        }
        const QUrl main = app.libraryModeMainURL();
        // A folder counts as a library only with both a docs folder and a mainlib.db file in it.
        // The test matters in library mode alone; external mode goes on without a library.
        const bool libraryValid = !main.isEmpty() && QFileInfo(main.toLocalFile() + QStringLiteral("/docs")).isDir()
                                  && QFileInfo(main.toLocalFile() + QStringLiteral("/mainlib.db")).isFile();
        if (!external && !libraryValid) {
            // The message is printed but its result is not returned: the session goes on without
            // restored windows, so files, links and --untitled are still handled.
            DevCommand::fail(QStringLiteral("no valid main library: no window is restored"));
            restored = true;
        } else {
            // The handler refers to local variables of this function, so it must run while the
            // function is still waiting. When no window opened, it opens the default for the mode
            // first and sets restored last, which keeps the wait going until the fallback has been
            // called.
            app.launchWithAppStateData(records.value_or(QVariantList()), [&app, &restored, external](bool opened) {
                if (!opened) {
                    if (external) {
                        app.openExternalDefaultFileWithCompletion();
                    } else {
                        app.showTheLibraryWindown(nullptr);
                    }
                }
                restored = true;
            });
        }
    }
    if (!DevCommand::waitFor([&] { return restored; }, 60000)) {
        return DevCommand::fail(QStringLiteral("the restore did not finish"));
    }

    // Links are handled at once, while files are gathered and opened in one call afterwards. For
    // "a.md vornlib:x b.md" the link therefore goes first, then a.md and b.md together. Relative
    // paths are resolved against the current folder here.
    QStringList paths;
    for (const QString &arg : std::as_const(o.handed)) {
        if (arg.startsWith(QLatin1String("vornlib:"), Qt::CaseInsensitive)) {
            app.handleURLEvent(arg);
        } else {
            paths << QFileInfo(arg).absoluteFilePath();
        }
    }
    if (!paths.isEmpty()) {
        app.applicationOpenFiles(paths);
    }
    if (o.untitled) {
        app.newUntitledDocument();
    }

    // Idle: every window shows its document, and files handed over have reached their tabs.
    for (int round = 0; round < 2; ++round) {
        // Two rounds, because a window can look settled before a file just handed over has reached
        // it. The pause gives such work time to begin, and the second round then waits for it.
        // Each wait has its own limit of 60 seconds.
        if (!DevCommand::waitFor(windowsSettled, 60000)) {
            return DevCommand::fail(QStringLiteral("the windows did not show their documents"));
        }
        runFor(300);
    }

    // Report and picture are made before --quit does its saving, so they show the session as it
    // was when it became idle. An existing file is replaced.
    if (!o.report.isEmpty()) {
        QFile file(o.report);
        if (!file.open(QIODevice::WriteOnly) || file.write(sessionReport().toUtf8()) < 0) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(o.report));
        }
    }
    if (!o.shot.isEmpty()) {
        const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
        QWidget *front = windows.isEmpty() ? nullptr : windows.first()->windowWidget();
        if (!front) {
            return DevCommand::fail(QStringLiteral("no window to take a picture of"));
        }
        if (!front->grab().save(o.shot, "PNG")) {
            return DevCommand::fail(QStringLiteral("cannot write %1").arg(o.shot));
        }
    }
    if (o.quit) {
        saveAsQuitting(app, documents);
    }
    // The windows go before the documents they show.
    for (KPLBaseWindowControllerInterface *window : KPLBaseWindowControllerInterface::orderedWindowControllers()) {
        // The interface pointer is cast across to QObject, and the delete goes through QObject's
        // virtual destructor, which destroys the whole controller. A window that is no QObject is
        // left alone.
        if (auto *object = dynamic_cast<QObject *>(window)) {
            delete object;
        }
    }
    return 0;
}

struct LaunchOptions {
    QString report;
    QString shot;
    QString type;
    // Zero, the default, makes the launch quit as soon as the report and picture are done.
    int staySeconds = 0;
    QStringList handed;
};

QString parseLaunch(const QStringList &args, LaunchOptions *o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        auto value = [&](QString *out) -> QString {
            if (i + 1 >= args.size()) {
                return QStringLiteral("%1 needs a value").arg(a);
            }
            *out = args[++i];
            return {};
        };
        QString error;
        if (a == QLatin1String("--report")) {
            error = value(&o->report);
        } else if (a == QLatin1String("--shot")) {
            error = value(&o->shot);
        } else if (a == QLatin1String("--type")) {
            error = value(&o->type);
        } else if (a == QLatin1String("--stay")) {
            QString seconds;
            error = value(&seconds);
            bool ok = false;
            o->staySeconds = seconds.toInt(&ok);
            // A missing value also leaves ok false, since an empty string is no number. Testing
            // error first keeps the clearer "needs a value" message from being replaced. "-5" is
            // read as a value and then refused here.
            if (error.isEmpty() && (!ok || o->staySeconds < 0)) {
                error = QStringLiteral("--stay needs a number of seconds");
            }
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(a);
        } else {
            o->handed << a;
        }
        if (!error.isEmpty()) {
            return error;
        }
    }
    return {};
}

// Types `text` at the end of the front window's current document, key by key as a user would.
bool typeAtEnd(const QString &text)
{
    const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
    KPLBaseWindowController *base = windows.isEmpty() ? nullptr : baseController(windows.first());
    KPLEditorViewController *pane = base ? base->editorVC() : nullptr;
    // False, without typing, when there is no window, the front one is of another class, or it has
    // no pane or text view. runLaunch turns that into a failure.
    QTextEdit *view = pane ? pane->textView() : nullptr;
    if (!view) {
        return false;
    }
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    // textCursor() hands out a copy, so moving it changes nothing in the view until setTextCursor
    // puts it back.
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    // Goes through UTF-16 units, so a character outside the basic plane, such as an emoji, arrives
    // as two key presses, one for each half. The events can live on the stack because sendEvent
    // returns after they have been handled.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(view, &release);
    }
    return true;
}

// The session report, with the first-run window named as such.
QString launchReport(AppDelegate *app)
{
    QString report = sessionReport();
    auto *firstRun = app ? app->firstRunWC() : nullptr; // its window is only made when shown
    QWidget *window = firstRun ? firstRun->window() : nullptr;
    if (window && window->isVisible()) {
        // Must match the "other" line of sessionReport letter by letter, line break included, or
        // the window would be listed twice. Should that line not be in the report, remove changes
        // nothing. The first-run line goes to the top either way.
        const QString other = QStringLiteral("window other %1\n").arg(window->windowTitle());
        report.remove(other);
        report.prepend(QStringLiteral("window first-run %1\n").arg(window->windowTitle()));
    }
    return report;
}

// The launch sends standard error to the launch log; the command's own failures still go to the
// terminal it was started from.
class ConsoleError
{
public:
    // Keeps a second descriptor for the terminal. The object has to be made before the launch
    // redirects standard error, as it copies whatever that is at this moment.
    ConsoleError() : m_fd(::dup(STDERR_FILENO)) {}
    ~ConsoleError()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int fail(const QString &message)
    {
        // Text still buffered belongs to the log, so it is flushed before the descriptor is
        // switched; afterwards it would come out on the terminal. If dup failed, m_fd is -1 and
        // the message goes wherever standard error points now.
        std::fflush(stderr);
        if (m_fd >= 0) {
            ::dup2(m_fd, STDERR_FILENO);
        }
        return DevCommand::fail(message);
    }

private:
    int m_fd;
};

int runLaunch(const QStringList &args)
{
    LaunchOptions o;
    const QString error = parseLaunch(args, &o);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    ConsoleError console;
    VornLaunch::prepareBeforeApplication();
    DevApplication application;
    VornLaunch launch;
    // A negative code means that the program is up and goes on. Zero means that the arguments went
    // to a running instance; here this is a failure, as there is no window to report on. Other
    // codes are passed on unchanged.
    const int code = launch.start(o.handed);
    if (code >= 0) {
        return code == 0 ? DevCommand::fail(QStringLiteral("Vorn is already running on this data root: the arguments went to it"))
                         : code;
    }
    if (!DevCommand::waitFor([&] { return launch.isLaunchFinished(); }, 60000)) {
        return console.fail(QStringLiteral("the launch did not finish"));
    }
    for (int round = 0; round < 2; ++round) {
        if (!DevCommand::waitFor(windowsSettled, 60000)) {
            return console.fail(QStringLiteral("the windows did not show their documents"));
        }
        runFor(300);
    }
    // Typing comes before the report and the picture, so both are taken after the text has been
    // sent.
    if (!o.type.isEmpty() && !typeAtEnd(o.type)) {
        return console.fail(QStringLiteral("no document to type into"));
    }
    if (!o.report.isEmpty()) {
        QFile file(o.report);
        if (!file.open(QIODevice::WriteOnly) || file.write(launchReport(launch.delegate()).toUtf8()) < 0) {
            return console.fail(QStringLiteral("cannot write %1").arg(o.report));
        }
    }
    if (!o.shot.isEmpty()) {
        // The front main window, else the window shown instead (the first-run window).
        QWidget *front = QApplication::activeWindow();
        const QList<KPLBaseWindowControllerInterface *> windows = KPLBaseWindowControllerInterface::orderedWindowControllers();
        // The front main window replaces the active window, which may be a dialog or null. The
        // loop below looks for a substitute only while front is still null.
        if (!windows.isEmpty() && windows.first()->windowWidget()) {
            front = windows.first()->windowWidget();
        }
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (!front && widget->isVisible() && !(widget->windowFlags() & (Qt::Popup | Qt::ToolTip))) {
                front = widget;
            }
        }
        if (!front || !front->grab().save(o.shot, "PNG")) {
            return console.fail(QStringLiteral("cannot write %1").arg(o.shot));
        }
    }
    // Stays (a SIGTERM meanwhile quits as it does in the program), then quits as Quit does.
    AppDelegate *app = launch.delegate();
    // The wait ends early once the delegate has terminated. "--stay 5" allows up to 5000 ms, and
    // without the option the limit is 0.
    DevCommand::waitFor([app] { return app->hasTerminated(); }, o.staySeconds * 1000);
    app->terminate();
    return 0;
}

// Keeps a file that could not be read visible in the output: its key stays there with the value
// null.
QJsonValue stateValue(const std::optional<QVariant> &value)
{
    return value ? DevJSON::fromVariant(*value) : QJsonValue(QJsonValue::Null);
}

int runState()
{
    DevApplication application;
    AppDelegate app;
    const QDir support(app.applicationSupportURL().toLocalFile());
    auto read = [&support](const QString &file) {
        return StateArchiveFile::read(support.filePath(file), Archive::Kind::Plain);
    };
    // QJsonObject keeps its keys sorted, so the output order is app, lastExternal, lastLibrary,
    // recent, whatever the order here.
    QJsonObject object{
        {QStringLiteral("app"), stateValue(read(QStringLiteral("AppStateData.data")))},
        {QStringLiteral("lastLibrary"), stateValue(read(QStringLiteral("libraryLastWindowState.data")))},
        {QStringLiteral("lastExternal"), stateValue(read(QStringLiteral("externalLastWindowState.data")))},
        {QStringLiteral("recent"), stateValue(read(QStringLiteral("recentDocuments.data")))},
    };
    DevCommand::outBytes(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return 0;
}

int runViewStates()
{
    // QCoreApplication takes the count by reference and keeps using the argument array, so both
    // must live at least as long as it does. Static storage ensures that, and Qt sees just the
    // program name, not the command's arguments.
    static int count = 1;
    static char name[] = "vorn-dev";
    static char *argv[] = {name, nullptr};
    QCoreApplication application(count, argv);
    AppDelegate app;
    const QString file = QDir(app.applicationSupportURL().toLocalFile()).filePath(QStringLiteral("textViewStateData.data"));
    // The file as stored: reading it through the delegate would age it.
    const std::optional<QVariant> root = StateArchiveFile::read(file, Archive::Kind::Keyed);
    // A file that cannot be read gives an empty table, so the command prints nothing and still
    // succeeds. QVariantMap is sorted by key, so the lines come out in the order of the URLs. An
    // entry without activeNumber is printed with 0.
    const QVariantMap table = root ? root->toMap() : QVariantMap();
    QString out;
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        out += QStringLiteral("%1 %2\n").arg(it.key()).arg(it.value().toMap().value(QStringLiteral("activeNumber")).toLongLong());
    }
    DevCommand::out(out);
    return 0;
}

int runApp(int, char **, const QStringList &args)
{
    // value(0) gives an empty string when there are no arguments, which matches no verb and ends
    // at the usage message.
    const QString verb = args.value(0);
    const QStringList rest = args.mid(1);
    if (verb == QLatin1String("session")) {
        return runSession(rest);
    }
    if (verb == QLatin1String("launch")) {
        return runLaunch(rest);
    }
    if (verb == QLatin1String("first-run")) {
        return AppFirstRun::run(rest);
    }
    // runState and runViewStates take no argument list, so extra words have to be refused here, or
    // they would be dropped without a word.
    if ((verb == QLatin1String("state") || verb == QLatin1String("view-states")) && !rest.isEmpty()) {
        return DevCommand::fail(QStringLiteral("app %1 takes no arguments").arg(verb));
    }
    if (verb == QLatin1String("state")) {
        return runState();
    }
    if (verb == QLatin1String("view-states")) {
        return runViewStates();
    }
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QString::fromLatin1(kUsage)));
}

// Constructed during static initialisation. kUsage is ready by then because it is a constant
// pointer to a string literal.
DevCommand cmd("app", kUsage, runApp);

} // namespace

} // namespace CmdApp
