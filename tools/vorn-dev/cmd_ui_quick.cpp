// vorn-dev ui quick: the quick search-and-open panel off-screen, in library mode on the library DIR
// (the run's main library) or in external mode on the data root's external folders; typed into
// and driven by keys as a user does. Documents it opens are printed, not opened.
#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"

#include "app/AppDelegate.h"
#include "launch/VornComposition.h"
#include "app/KPLDocument.h"
#include "app/KPLDocumentController.h"
#include "app/KPLLibraryRecentDocumentManager.h"
#include "platform/StorageRoot.h"
#include "library/KPLExternalListDataItem.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibrarySearchViewController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListViewController.h"
#include "library/KPLSearchController.h"
#include "library/KPLSearchWindow.h"
#include "library/KPLTreeViewController.h"
#include "librarydb/KPLDBArticle.h"
#include "core/LocalizedStrings.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>

namespace CmdUiQuick {

namespace {

// Turns command-line arguments into a scripted session with the search panel and reports the
// outcome as lines of text. parse fills Options and refuses bad combinations before any window
// exists; runQuick then sets up the shared services, may open a library window, creates the panel,
// sends keystrokes to its search field and prints the rows through rowLines. Order matters:
// services come before windows, listeners are attached before the panel gets its data, and
// searches are stopped before the library window is deleted. The listeners share their findings
// with the waiting code through locals of runQuick.
const char kUsage[] = "quick (--lib DIR | --ext) [--folder DIR] [--tab ID]... [--window-search TEXT] [--type TEXT] "
                      "[--gap-ms N] [--clear] [--key Down|Up|Return|Escape]...\n"
                      "  --lib: DIR is the run's main library; --ext: the data root's external folders, --folder the\n"
                      "  one to search. --tab: a library window shows that article; --window-search: that window\n"
                      "  searches TEXT first. Prints placeholder TEXT, opened URL and closed as they happen, then per\n"
                      "  row header TEXT or row ID|PATH<TAB>TITLE<TAB>CONTENT (row* when selected), requests N and\n"
                      "  (with --type) ms N from the last keystroke to the rows shown.";

// windowSearch and type are optionals so that an option given with empty text differs from one not
// given. The lists keep command-line order, which is the order in which tabs open and keys are
// sent.
struct Options {
    QString lib;
    bool ext = false;
    QString folder;
    QList<qint64> tabs;
    std::optional<QString> windowSearch;
    std::optional<QString> type;
    int gapMs = 30;
    bool clear = false;
    QStringList keys;
};

// Returns an empty string on success, otherwise the message to print. Repeating --tab or --key
// appends, while for the other options with a value the last one wins. Combinations are checked
// after the loop, so options may come in any order.
QString parse(const QStringList &args, Options *o)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &option = args[i];
        if (option == QLatin1String("--ext")) {
            o->ext = true;
            continue;
        }
        if (option == QLatin1String("--clear")) {
            o->clear = true;
            continue;
        }
        // The two flags are handled above, so whatever reaches this point takes the next argument
        // as its value, even one that starts with dashes: "--type --clear" types the text
        // "--clear".
        if (i + 1 >= args.size()) {
            return QStringLiteral("%1 needs a value; usage: ui %2").arg(option, QString::fromLatin1(kUsage));
        }
        const QString value = args[++i];
        bool ok = false;
        if (option == QLatin1String("--lib")) {
            o->lib = QFileInfo(value).absoluteFilePath();
        } else if (option == QLatin1String("--folder")) {
            o->folder = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
        } else if (option == QLatin1String("--tab")) {
            const qint64 id = value.toLongLong(&ok);
            if (!ok || id < 1) {
                return QStringLiteral("--tab needs an article id, not %1").arg(value);
            }
            o->tabs << id;
        } else if (option == QLatin1String("--window-search")) {
            o->windowSearch = value;
        } else if (option == QLatin1String("--type")) {
            o->type = value;
        } else if (option == QLatin1String("--gap-ms")) {
            o->gapMs = value.toInt(&ok);
            if (!ok || o->gapMs < 0) {
                return QStringLiteral("--gap-ms needs milliseconds, not %1").arg(value);
            }
        } else if (option == QLatin1String("--key")) {
            static const QStringList known{QStringLiteral("Down"), QStringLiteral("Up"), QStringLiteral("Return"),
                                           QStringLiteral("Escape")};
            if (!known.contains(value)) {
                return QStringLiteral("--key takes Down, Up, Return or Escape, not %1").arg(value);
            }
            o->keys << value;
        } else {
            return QStringLiteral("unknown option %1; usage: ui %2").arg(option, QString::fromLatin1(kUsage));
        }
    }
    // The two sides are equal both when neither mode is given (true == true) and when both are
    // (false == false), so exactly one mode passes.
    if (o->lib.isEmpty() == !o->ext) {
        return QStringLiteral("give one of --lib DIR and --ext; usage: ui %1").arg(QString::fromLatin1(kUsage));
    }
    if (o->ext && (!o->tabs.isEmpty() || o->windowSearch)) {
        return QStringLiteral("--tab and --window-search need --lib");
    }
    if (!o->lib.isEmpty() && !o->folder.isEmpty()) {
        return QStringLiteral("--folder needs --ext");
    }
    if (o->windowSearch && o->tabs.isEmpty()) {
        return QStringLiteral("--window-search needs a library window: give --tab ID");
    }
    if (!o->lib.isEmpty()
        && (!QFileInfo(o->lib + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(o->lib + QStringLiteral("/docs")).isDir())) {
        return QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(o->lib);
    }
    return {};
}

// Tabs separate the columns and newlines the rows of the output, so both become spaces: "a<TAB>b"
// prints as "a b". The text is taken by value, which leaves the row's own string unchanged.
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// sendEvent delivers at once and returns after the widget has handled the event, which is why the
// events can live on the stack. Typed characters are sent with key 0 and carry their character in
// text; named keys carry a code and no text.
void sendKey(QWidget *to, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

// Builds one line per list entry, for example "row* 12<TAB>Notes<TAB>first words" for selected
// article 12. The selected index counts headers too, because it is compared with the position in
// the whole list.
QString rowLines(KPLLibrarySearchViewController &panel)
{
    QString out;
    const int selected = panel.selectedRow();
    const QList<KPLListDataItemPtr> rows = panel.listContent();
    for (int i = 0; i < rows.size(); ++i) {
        const KPLListDataItemPtr &row = rows[i];
        if (row->isGroup()) {
            out += QStringLiteral("header %1\n").arg(oneLine(row->title()));
            continue;
        }
        panel.getAttributeStringWithDataItem(row); // reads a title not read yet
        QString key, title, content;
        if (auto *lib = dynamic_cast<KPLLibraryListDataItem *>(row.get())) {
            // A library row without an article prints ID 0.
            key = QString::number(lib->art() ? lib->art()->uuid() : 0);
            title = lib->title();
            content = lib->content();
        } else if (auto *file = dynamic_cast<KPLExternalListDataItem *>(row.get())) {
            key = file->realPath();
            title = file->fileName();
            content = file->content();
        }
        // All four values go into one arg call, which replaces the markers in a single pass; a
        // title containing "%4" is therefore printed as it is and not filled in with the content.
        out += QStringLiteral("row%1 %2\t%3\t%4\n")
                   .arg(i == selected ? QStringLiteral("*") : QString(), key, oneLine(title), oneLine(content));
    }
    return out;
}

int runQuick(int, char **, const QStringList &args)
{
    Options o;
    QString error = parse(args, &o);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    // The panel reads the caller's recent documents and (external mode) folders; the rest of the
    // run writes to temporary folders.
    const QString callerSupport = StorageRoot::dataRoot() + QStringLiteral("/Library/Application Support");
    // External mode needs the caller's data root because its folders are listed there. The path
    // above is taken before this call, so it names the caller's folder whatever root the run uses
    // afterwards.
    error = DevUiFrame::prepareRun(o.ext ? DevUiFrame::DataRoot::Caller : DevUiFrame::DataRoot::Run);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    // Locals are destroyed in reverse order, so the application object outlives all widgets, and
    // documents outlives the delegate whose services point to it.
    DevApplication app;
    KPLDocumentController documents;
    DevAppDelegate delegate(o.lib);
    delegate.sharedServices()->setDocumentController(&documents);
    // Read here, never saved: entries the panel drops stay in the file.
    delegate.sharedServices()->setLibraryRecentDocumentManager(std::make_shared<KPLLibraryRecentDocumentManager>(callerSupport));
    if (!o.lib.isEmpty()) {
        delegate.libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(QDir::cleanPath(o.lib)));
    }
    VornComposition::composeMainWindows(&delegate);

    // A library window showing the --tab articles.
    std::unique_ptr<KPLLibraryWindowController> window;
    if (!o.tabs.isEmpty()) {
        KPLDocument *doc = nullptr;
        // An article's file is named after its ID: --tab 7 opens DIR/docs/7.md. The first tab
        // opens as a document, which supplies the window; the others are added to that window
        // later.
        const QString first = QStringLiteral("%1/docs/%2.md").arg(o.lib).arg(o.tabs.first());
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(first), false, [&doc](KPLDocument *opened, bool) {
            doc = opened;
        });
        // doc is set only by the callback, so this check counts a callback that has not run by now
        // as a failure to open.
        if (!doc) {
            return DevCommand::fail(QStringLiteral("cannot open %1").arg(first));
        }
        doc->makeWindowControllers();
        // The unique_ptr owns the window controller from here on. A document without controllers,
        // or with another kind first, leaves it null and ends the run below.
        window.reset(doc->windowControllers().isEmpty()
                         ? nullptr
                         : dynamic_cast<KPLLibraryWindowController *>(doc->windowControllers().first()));
        if (!window) {
            return DevCommand::fail(QStringLiteral("no library window was made"));
        }
        window->setDocument(doc);
        window->loadWindow();
        window->makeKeyAndOrderFront(nullptr);
        if (!DevCommand::waitFor([&] { return window->libraryTreeVC()->isTreeViewReady(); }, 60000)) {
            return DevCommand::fail(QStringLiteral("the library window did not load its tree"));
        }
        for (const qint64 id : o.tabs.mid(1)) {
            window->addNewOrReplaceLibraryTabByUUID(id, false, false);
        }
        devUiRunFor(100);
        if (o.windowSearch) {
            QLineEdit *field = window->libraryListVC()->tbSearchTextField();
            field->setFocus(Qt::OtherFocusReason);
            for (const QChar c : *o.windowSearch) {
                sendKey(field, 0, QString(c));
            }
            // Cuts the localized format at its first percent sign, leaving "Search Finish, Found:
            // " in the untranslated case. A header then matches whatever number of results it
            // shows.
            const QString finish = KPLLocalizedString(QStringLiteral("Search Finish, Found: %ld ")).section(QLatin1Char('%'), 0, 0);
            DevCommand::waitFor(
                [&] {
                    const auto header = window->currentHeaderItem();
                    return !window->isSearchPending() && header && header->title().startsWith(finish);
                },
                10000);
        }
    }

    KPLLibrarySearchWindowController controller;
    controller.loadWindow();
    KPLLibrarySearchViewController *panel = controller.content();
    panel->setDocumentOpener([](const QUrl &url, bool) { DevCommand::out(QStringLiteral("opened %1\n").arg(url.toString())); });
    QObject::connect(&controller, &KPLLibrarySearchWindowController::windowDidClose,
                     [] { DevCommand::out(QStringLiteral("closed\n")); });
    // Starts as true so that, until the panel's search reports otherwise, the wait after typing
    // insists on a finish header.
    bool lastInfoDoSearch = true;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, kKPLSearchControllerDidUpdateInfoUINotification,
                                                    [&lastInfoDoSearch, panel](const Notification &n) {
                                                        // The notification centre is shared, and a library
                                                        // window may be open as well, so only reports caused
                                                        // by this panel count.
                                                        if (KPLSearchController::callerOf(n) == panel) {
                                                            lastInfoDoSearch = n.userInfo.value(QStringLiteral("isDoSearch")).toBool();
                                                        }
                                                    });
    QElapsedTimer sinceKeystroke;
    qint64 shownMs = -1;
    // The timer is invalid until the first keystroke, so earlier reloads are ignored. Each later
    // reload overwrites the value: with the last key at 30 ms and the last reload at 180 ms, the
    // result is 150.
    QObject::connect(panel, &KPLLibrarySearchViewController::didReloadRows, [&] {
        if (sinceKeystroke.isValid()) {
            shownMs = sinceKeystroke.elapsed();
        }
    });

    controller.setupDataByType(!o.ext, o.ext && !o.folder.isEmpty() ? QUrl::fromLocalFile(o.folder) : QUrl());
    controller.showWindow();
    devUiRunFor(50);
    DevCommand::out(QStringLiteral("placeholder %1\n").arg(panel->tbSearch()->placeholderText()));

    QLineEdit *field = panel->tbSearch();
    if (o.type) {
        // Compared after typing to tell whether the text led to any request at all.
        const int before = panel->searchRequestCount();
        for (qsizetype i = 0; i < o.type->size(); ++i) {
            // The gap falls between characters only: three characters at 30 ms wait 60 ms in
            // total, and nothing delays the timing after the last one.
            if (i > 0) {
                devUiRunFor(o.gapMs);
            }
            sendKey(field, 0, QString(o.type->at(i)));
            sinceKeystroke.start();
        }
        const QString finish = KPLLocalizedString(QStringLiteral("Search Finish, Found: %ld ")).section(QLatin1Char('%'), 0, 0);
        DevCommand::waitFor(
            [&] {
                if (panel->isSearchPending()) {
                    return false;
                }
                // Typing that made no request will never produce a finish header, so waiting for
                // one would use up the full ten seconds.
                if (panel->searchRequestCount() == before) {
                    return true;
                }
                const auto header = panel->currentHeaderItem();
                return !lastInfoDoSearch || (header && header->title().startsWith(finish));
            },
            10000);
        devUiRunFor(50);
    }
    if (o.clear) {
        field->selectAll();
        sendKey(field, Qt::Key_Backspace);
        DevCommand::waitFor([&] { return !panel->isSearchPending(); }, 2000);
        devUiRunFor(50);
    }
    for (const QString &key : o.keys) {
        // parse has limited the names to four, so the final branch can only be Escape.
        const int code = key == QLatin1String("Down")   ? Qt::Key_Down
                         : key == QLatin1String("Up")   ? Qt::Key_Up
                         : key == QLatin1String("Return") ? Qt::Key_Return
                                                          : Qt::Key_Escape;
        sendKey(field, code);
        devUiRunFor(20);
    }
    DevCommand::out(rowLines(*panel));
    DevCommand::out(QStringLiteral("requests %1\n").arg(panel->searchRequestCount()));
    if (o.type) {
        // Prints -1 when no reload followed a keystroke, as with an empty --type text, which never
        // starts the timer.
        DevCommand::out(QStringLiteral("ms %1\n").arg(shownMs));
    }
    // The observer's lambda refers to locals of this function, so it is removed first. Queries are
    // then stopped and running scans waited for before the library window is deleted.
    NotificationCenter::defaultCenter().removeObserver(&observer);
    KPLSearchController::sharedInstance().stopAllQueries();
    KPLSearchController::sharedInstance().waitForScans();
    window.reset();
    return 0;
}

DevUiVerb quickVerb("quick", kUsage, runQuick);

} // namespace

} // namespace CmdUiQuick
