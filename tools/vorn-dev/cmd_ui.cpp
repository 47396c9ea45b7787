// vorn-dev ui VERB ...: a main window of either kind, off-screen (see DevUiFrame), driven as a
// user drives it; prints what the window shows.
//   ui panes --kind lib|ext ACTION...   editor-only, two-pane, three-pane, set:N; the window starts
//                                       with three panes; prints the pane state after each action
//   ui keys --kind lib|ext PANE:KEY...  PANE tree, list or search; KEY Tab, Backtab, Left, Right;
//                                       focuses the pane, sends the key, prints where the focus is
//   ui info --kind lib|ext --type N [--switch-to M]
//                                       shows the info pane with display type N (then switches the
//                                       setting to M and waits 0.5 s); prints
//                                       "info docked-left|docked-right|popup|hidden X Y W H" in
//                                       window coordinates, top-left origin
//   ui close --kind lib|ext --tabs N KEY...
//                                       KEY ctrl+w, ctrl+shift+w, escape; after each prints
//                                       "window open|closed tabs N saved lib|ext|none"
//   ui shot --kind lib|ext [--dark] PNG a picture of the window
//   ui list DIR [--style 0|1|2] [--dark] [--highlight WORD]... [--text] [--menu ROW] [--tree-item ID]
//           [--select-row N] [--keys PANE:KEY,...] --shot PNG
//                                       the document list holding the articles of library DIR;
//                                       prints "row INDEX HEIGHT TITLE" per visible row, with
//                                       --text "run INDEX KIND \"TEXT\"" per run of its text, the
//                                       menu of a row ("[x] Title", "[ ] Title (off)", "-"), and
//                                       per key "key PANE:KEY FOCUS ROW POSTED" (tab-separated)
// Output of several steps is blank-separated on one line.
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"

#include "library/KPLBaseTreeViewController.h"
#include "library/KPLDocumentInfoViewController.h"
#include "library/KPLListModel.h"
#include "library/KPLListRowText.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeOutlineView.h"

#include "app/KPLEditorWrapViewControllerInterface.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QFrame>
#include <QKeyEvent>
#include <QMainWindow>

#include <cstring>

namespace CmdUi {

namespace {

// The list lives inside the function so that it exists the first time a verb registers. Verbs are
// namespace-scope objects in more than one source file, and C++ leaves the order of construction
// between files open; a plain global list could be appended to before it was built. It holds bare
// pointers and owns nothing.
QList<DevUiVerb *> &verbs()
{
    static QList<DevUiVerb *> list;
    return list;
}

// Joins the usage texts in registration order. The separator carries two spaces, which match the
// two that runUi() puts before the first entry, so the verbs line up below each other.
QString usageText()
{
    QStringList lines;
    for (const DevUiVerb *verb : verbs()) {
        lines << QStringLiteral("ui ") + QString::fromUtf8(verb->usage);
    }
    return lines.join(QStringLiteral("\n  "));
}

// The application, the settings and data of the run, and the window.
struct Run {
    // Empty means the window is open. After any other value app or frame may still be null, so
    // each verb returns on it before it touches frame.
    QString error;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<DevUiFrame> frame;

    Run(int argc, char **argv, const DevUiFrame::Options &options)
    {
        // Preparation comes before the application object is made. When it fails, both pointers
        // stay null and the constructor ends early.
        error = DevUiFrame::prepareRun();
        if (!error.isEmpty()) {
            return;
        }
        Q_UNUSED(argc);
        Q_UNUSED(argv);
        app = std::make_unique<DevApplication>();
        frame = std::make_unique<DevUiFrame>(options);
        error = frame->open();
    }
    // Widgets have to be destroyed while the QApplication still exists. The member order (app
    // before frame) gives the same result; keep it if members are added.
    ~Run() { frame.reset(); }
};

// Takes the first occurrence of option and its number out of args, so that what is left can be
// read as positional arguments: "--type 2 x" gives 2 and leaves "x". An absent option gives
// fallback and changes nothing. On a missing or bad number args stays as it was and *ok becomes
// false; *ok is never set to true here, so several calls can share one flag that is tested once at
// the end.
int takeInt(QStringList &args, const QString &option, int fallback, bool *ok, QString *error)
{
    const qsizetype at = args.indexOf(option);
    if (at < 0) {
        return fallback;
    }
    if (at + 1 >= args.size()) {
        *ok = false;
        *error = QStringLiteral("%1 needs a number").arg(option);
        return fallback;
    }
    bool isNumber = false;
    const int value = args.at(at + 1).toInt(&isNumber);
    if (!isNumber) {
        *ok = false;
        *error = QStringLiteral("%1 needs a number, not %2").arg(option, args.at(at + 1));
        return fallback;
    }
    args.remove(at, 2);
    return value;
}

// Delivers press and release straight to widget, without going through the window system, so it
// works off-screen. sendEvent() returns after the event is handled; the processEvents() at the end
// then runs what the handlers posted, so callers can read the new state at once. A null widget is
// ignored.
void sendKey(QWidget *widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (!widget) {
        return;
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
    QApplication::processEvents();
}

int runPanes(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevUiFrame::Options options;
    QString error = DevUiFrame::takeKind(args, &options.library);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ui panes --kind lib|ext ACTION..."));
    }
    // All actions are checked before the window is started, so a typo in the last one fails
    // without output from the earlier ones. For "set:N" the result of toInt() replaces ok: "set:2"
    // passes, "set:x" does not. The range of N is not checked; it goes to the window as given.
    for (const QString &action : args) {
        bool ok = action == QLatin1String("editor-only") || action == QLatin1String("two-pane")
                  || action == QLatin1String("three-pane");
        if (action.startsWith(QLatin1String("set:"))) {
            action.mid(4).toInt(&ok);
        }
        if (!ok) {
            return DevCommand::fail(QStringLiteral("unknown action %1 (editor-only, two-pane, three-pane, set:N)").arg(action));
        }
    }
    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    DevUiFrame *frame = run.frame.get();
    frame->setupPaneWithPaneState(KPLPaneStateThreePanes);
    QStringList states;
    for (const QString &action : args) {
        if (action == QLatin1String("editor-only")) {
            frame->toggleShowPaneEditorOnly(nullptr);
        } else if (action == QLatin1String("two-pane")) {
            frame->toggleShowPaneTwoPane(nullptr);
        } else if (action == QLatin1String("three-pane")) {
            frame->toggleShowPaneThreePane(nullptr);
        } else {
            // The check above leaves "set:N" as the one form that can get here; mid(4) drops the
            // "set:".
            frame->setupPaneWithPaneState(action.mid(4).toInt());
        }
        // Read back from the window instead of repeating the request, so the output shows what the
        // window made of the action.
        states << QString::number(frame->paneState());
    }
    DevCommand::out(states.join(QLatin1Char(' ')) + QLatin1Char('\n'));
    return 0;
}

int runKeys(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevUiFrame::Options options;
    QString error = DevUiFrame::takeKind(args, &options.library);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ui keys --kind lib|ext PANE:KEY..."));
    }
    const QHash<QString, int> keys = {{QStringLiteral("Tab"), Qt::Key_Tab},
                                      {QStringLiteral("Backtab"), Qt::Key_Backtab},
                                      {QStringLiteral("Left"), Qt::Key_Left},
                                      {QStringLiteral("Right"), Qt::Key_Right}};
    for (const QString &step : args) {
        const QString pane = step.section(QLatin1Char(':'), 0, 0);
        // Takes everything after the first colon. "list:Tab:x" gives the key "Tab:x" and "tree"
        // alone gives an empty key; neither is in the table, so both are refused.
        const QString key = step.section(QLatin1Char(':'), 1);
        if (!keys.contains(key) || (pane != QLatin1String("tree") && pane != QLatin1String("list") && pane != QLatin1String("search"))) {
            return DevCommand::fail(QStringLiteral("bad step %1 (PANE tree|list|search, KEY Tab|Backtab|Left|Right)").arg(step));
        }
        // The loop that sends the keys uses listRows() and searchField() without a null test and
        // relies on this refusal for the external-folders window.
        if (pane != QLatin1String("tree") && !options.library) {
            return DevCommand::fail(QStringLiteral("the external-folders window has no %1").arg(pane));
        }
    }
    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    DevUiFrame *frame = run.frame.get();
    QStringList focus;
    for (const QString &step : args) {
        const QString pane = step.section(QLatin1Char(':'), 0, 0);
        const int key = keys.value(step.section(QLatin1Char(':'), 1));
        // Search is the remaining case, since the first loop let through nothing but tree, list
        // and search.
        QWidget *target = pane == QLatin1String("tree")   ? frame->tree()->outlineView()
                          : pane == QLatin1String("list") ? frame->listRows()
                                                          : frame->searchField();
        // Focus is set anew for each step, so a step does not depend on where the previous key
        // moved it. The events are processed before the key is sent, so that focus handlers have
        // run by then.
        target->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so the made-up
        // event carries it too.
        sendKey(target, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        focus << frame->focusName();
    }
    DevCommand::out(focus.join(QLatin1Char(' ')) + QLatin1Char('\n'));
    return 0;
}

int runInfo(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevUiFrame::Options options;
    QString error = DevUiFrame::takeKind(args, &options.library);
    // Starts from the result of takeKind(); the two takeInt() calls can lower it but not raise it,
    // so one test covers all three options.
    bool ok = error.isEmpty();
    const int type = takeInt(args, QStringLiteral("--type"), -1, &ok, &error);
    const int switchTo = takeInt(args, QStringLiteral("--switch-to"), -1, &ok, &error);
    if (!ok) {
        return DevCommand::fail(error);
    }
    // The fallback -1 stands for a missing --type, so a negative number is refused in the same
    // way. Anything left in args is an unknown or surplus argument.
    if (type < 0 || !args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ui info --kind lib|ext --type N [--switch-to M]"));
    }
    // Passed in with the options, before Run opens the window, so the window starts with this
    // display type and is not switched to it later.
    options.settings << QStringLiteral("documentOutlineDisplayType=%1").arg(type);
    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    DevUiFrame *frame = run.frame.get();
    frame->toggleShowOrHideOutlineView(nullptr);
    QApplication::processEvents();
    if (switchTo >= 0) {
        // The change is made on the shared preferences and not on the window, which has to react
        // to it by itself. The event loop runs afterwards to give it time for that.
        MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(switchTo);
        devUiRunFor(500);
    }
    QWidget *window = frame->window();
    KPLDocumentInfoViewController *info = frame->docInfoVC();
    QFrame *popup = frame->showInfoPanelPopover();
    QString place = QStringLiteral("hidden");
    QRect rect;
    // The info view is one object whose parent tells where it is shown. A visible popup counts
    // only if the view is inside it at this moment; otherwise the docked case is tried.
    if (popup && popup->isVisible() && info->parentWidget() == popup) {
        place = QStringLiteral("popup");
        // The position of the popup is taken as a screen position, as Qt gives it for a top-level
        // widget, and mapped into the window. The numbers are negative where the popup reaches out
        // to the left or above.
        rect = QRect(window->mapFromGlobal(popup->pos()), popup->size());
    } else if (info->parentWidget() && info->isVisible()) {
        // A view without a parent or not visible skips this branch and keeps the empty rectangle,
        // which prints as "hidden 0 0 0 0".
        rect = QRect(info->mapTo(window, QPoint(0, 0)), info->size());
        QWidget *area = frame->editorArea()->editorAreaView();
        // The side is decided by comparing centers. With an editor area at x 200 and 1000 wide the
        // middle is 700; an info view at x 950 and 250 wide has its center at 1074, so it is
        // docked right. Equal centers also count as right.
        const int areaCenter = area->mapTo(window, QPoint(area->width() / 2, 0)).x();
        place = rect.center().x() < areaCenter ? QStringLiteral("docked-left") : QStringLiteral("docked-right");
    }
    DevCommand::out(QStringLiteral("info %1 %2 %3 %4 %5\n").arg(place).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
    return 0;
}

int runClose(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevUiFrame::Options options;
    QString error = DevUiFrame::takeKind(args, &options.library);
    bool ok = error.isEmpty();
    options.tabs = takeInt(args, QStringLiteral("--tabs"), 1, &ok, &error);
    if (!ok) {
        return DevCommand::fail(error);
    }
    if (options.tabs < 1 || args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ui close --kind lib|ext --tabs N KEY... (N at least 1)"));
    }
    for (const QString &key : args) {
        if (key != QLatin1String("ctrl+w") && key != QLatin1String("ctrl+shift+w") && key != QLatin1String("escape")) {
            return DevCommand::fail(QStringLiteral("unknown key %1 (ctrl+w, ctrl+shift+w, escape)").arg(key));
        }
    }
    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    DevUiFrame *frame = run.frame.get();
    // Drops what was recorded while the window opened, so that the first line printed tells about
    // the first key alone.
    frame->takeSavedState();
    Qt::KeyboardModifiers held;
    // Stands in for the real keyboard state, so that the Close command sees the keys of this step
    // as held. The function refers to the local variable held and is stored outside this one, so
    // it must be cleared before returning; a new early return below this point has to do that as
    // well.
    KPLBaseWindowController::setKeyboardModifiersQuery([&held] { return held; });
    QStringList lines;
    for (const QString &key : args) {
        // Escape is sent as a key event to the editor text. The other two call the command
        // directly and differ in nothing but the modifiers reported as held.
        if (key == QLatin1String("escape")) {
            held = Qt::NoModifier;
            sendKey(frame->editorTextView(), Qt::Key_Escape);
        } else {
            // The Close command of the menus, with its keys held.
            held = key == QLatin1String("ctrl+w") ? Qt::ControlModifier : (Qt::ControlModifier | Qt::ShiftModifier);
            frame->performClose(nullptr);
            QApplication::processEvents();
        }
        // The keys count as released before the state is read, so no work done later sees them.
        held = Qt::NoModifier;
        // A closed window does not end the loop. The frame object lives on in run, so the
        // remaining keys are still handled and get their own line.
        lines << QStringLiteral("window %1 tabs %2 saved %3")
                     .arg(frame->window()->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"))
                     .arg(frame->tabCount())
                     .arg(frame->takeSavedState());
    }
    KPLBaseWindowController::setKeyboardModifiersQuery({});
    DevCommand::out(lines.join(QLatin1Char(' ')) + QLatin1Char('\n'));
    return 0;
}

int runShot(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    DevUiFrame::Options options;
    QString error = DevUiFrame::takeKind(args, &options.library);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    // removeAll() returns how many it removed, so --dark may stand before or after the file name
    // and may be repeated.
    options.dark = args.removeAll(QStringLiteral("--dark")) > 0;
    // Exactly one argument may remain. One that starts with "--" is refused, so a misspelt option
    // does not become the name of the picture.
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        return DevCommand::fail(QStringLiteral("usage: ui shot --kind lib|ext [--dark] PNG"));
    }
    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    // Lets pending layout and painting finish before the window is grabbed.
    devUiRunFor(100);
    const QImage image = run.frame->window()->grab().toImage();
    // The format is fixed to PNG whatever the ending of the file name.
    if (image.isNull() || !image.save(args[0], "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(args[0]));
    }
    return 0;
}


// ---- list ----

QString quoted(const QString &text)
{
    // Keeps a run on one output line with a clear end: the text a"b becomes "a\"b" and a line
    // break becomes \n. Control characters other than line feed, carriage return and tab pass
    // through unchanged.
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The backslash is escaped too; otherwise a backslash followed by the letter n in the text
        // would look the same as a line break.
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            out += c;
        }
    }
    return out + QLatin1Char('"');
}

QString runKind(const KPLListRowText::Run &run)
{
    // Red goes before the kind: a red part of a title prints as "red", not as "title".
    if (run.red) {
        return QStringLiteral("red");
    }
    // There is no default label, so a compiler can warn when a Kind is added and not named here.
    // The empty return below serves values outside the four.
    switch (run.kind) {
    case KPLListRowText::Kind::Date:
        return QStringLiteral("date");
    case KPLListRowText::Kind::Cats:
        return QStringLiteral("cats");
    case KPLListRowText::Kind::Title:
        return QStringLiteral("title");
    case KPLListRowText::Kind::Summary:
        return QStringLiteral("summary");
    }
    return {};
}

// The tree item that --tree-item names: a fixed item by its kind (14, 15, 18, 19) or a category of
// the library by its id.
std::shared_ptr<KPLBaseTreeItem> treeItemNamed(qint64 id, const QString &library, QString *error)
{
    auto item = std::make_shared<KPLCatTreeItem>();
    item->setUuid(id);
    // For the fixed items the id is the kind as well, so they need no database. They are tested
    // first and win over a category with the same id.
    if (id == KPLCatTypeTrash || id == KPLCatTypeInbox || id == KPLCatTypeRecent || id == KPLCatTypeUncategorized) {
        item->setCatType(id);
        return item;
    }
    // A category takes its kind and name from its row in the library's database; the uuid set
    // above stays the id that was asked for. Without such a row the result is null and *error says
    // why.
    KPLDBManager manager(QDir(library).filePath(QStringLiteral("mainlib.db")));
    const std::optional<KPLDBCat> cat = manager.itemDBCatWithUUID(id);
    if (!cat) {
        *error = QStringLiteral("no tree item %1 (14, 15, 18, 19 or a category of the library)").arg(id);
        return nullptr;
    }
    item->setCatType(cat->catType());
    item->setName(cat->name());
    return item;
}

// What the list posts while a key is handled: "selection ID", "open ID,..." (joined by "; "), or "-".
struct ListPosts : QObject {
    QStringList lines;
    explicit ListPosts(const QObject *list)
    {
        NotificationCenter &center = NotificationCenter::defaultCenter();
        // The list is given as sender, so posts of other objects are not recorded. A post without
        // "artUUID" shows as 0.
        center.addObserver(this, kKPLListViewControllerSelectionDidChanged, list, [this](const Notification &n) {
            lines << QStringLiteral("selection %1").arg(n.userInfo.value(QStringLiteral("artUUID")).toLongLong());
        });
        // A single post can carry several articles; their ids are joined into one entry, such as
        // "open 5,9".
        center.addObserver(this, kKPLListViewControllerDidDoubleClicked, list, [this](const Notification &n) {
            QStringList ids;
            for (const QVariant &item : n.userInfo.value(QStringLiteral("items")).toList()) {
                ids << QString::number(item.toMap().value(QStringLiteral("artUUID")).toLongLong());
            }
            lines << QStringLiteral("open ") + ids.join(QLatin1Char(','));
        });
    }
    // The observers hold this pointer, so they have to go before the object does.
    ~ListPosts() override { NotificationCenter::defaultCenter().removeObserver(this); }
    // Returns the posts since the last call and empties the list, so each key reports its own. The
    // "-" keeps the column filled when nothing was posted.
    QString take()
    {
        const QString text = lines.isEmpty() ? QStringLiteral("-") : lines.join(QStringLiteral("; "));
        lines.clear();
        return text;
    }
};

// Prefers the current row, but the current row need not be selected, so that is tested. Otherwise
// it takes the last row of the selection, in the order Qt gives them, which need not be sorted.
// The result is -1 when nothing is selected.
int selectedListRow(KPLListViewController *list)
{
    QItemSelectionModel *selection = list->tableView()->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current)) {
        return current.row();
    }
    const QModelIndexList rows = selection->selectedRows();
    return rows.isEmpty() ? -1 : rows.last().row();
}

int runList(int argc, char **argv, const QStringList &arguments)
{
    const QString usage = QStringLiteral(
        "usage: ui list DIR [--style 0|1|2] [--dark] [--highlight WORD]... [--text] [--menu ROW] "
        "[--tree-item ID] [--select-row N] [--keys PANE:KEY,...] --shot PNG");
    QStringList args = arguments;
    DevUiFrame::Options options;
    // A fixed size, because only rows inside the view are printed and the size decides how many
    // those are.
    options.size = QSize(1000, 800);
    QString error;
    bool ok = true;
    const int style = takeInt(args, QStringLiteral("--style"), -1, &ok, &error);
    const int menuRow = takeInt(args, QStringLiteral("--menu"), -1, &ok, &error);
    const int selectRow = takeInt(args, QStringLiteral("--select-row"), -1, &ok, &error);
    // Read apart from takeInt() because the id is 64 bits wide and no number is set aside to mean
    // "not given"; the flag says that instead.
    bool hasTreeItem = args.contains(QStringLiteral("--tree-item"));
    QString treeItemText;
    if (hasTreeItem) {
        const qsizetype at = args.indexOf(QStringLiteral("--tree-item"));
        treeItemText = args.value(at + 1);
        // If the option is the last argument, value() gives an empty text and just one element is
        // removed: with 4 arguments and the option at 3, qMin(2, 4 - 3) is 1. The empty text then
        // fails the number test below.
        args.remove(at, qMin<qsizetype>(2, args.size() - at));
    }
    if (!ok) {
        return DevCommand::fail(error);
    }
    qint64 treeItemId = 0;
    if (hasTreeItem) {
        bool isNumber = false;
        treeItemId = treeItemText.toLongLong(&isNumber);
        if (!isNumber) {
            return DevCommand::fail(QStringLiteral("--tree-item needs an id, not '%1'").arg(treeItemText));
        }
    }
    // The value -1 means that no style was asked for; the setting is then left out of the options
    // altogether.
    if (style != -1 && (style < 0 || style > 2)) {
        return DevCommand::fail(QStringLiteral("--style takes 0, 1 or 2"));
    }
    options.dark = args.removeAll(QStringLiteral("--dark")) > 0;
    const bool text = args.removeAll(QStringLiteral("--text")) > 0;
    QStringList highlights;
    QString shot;
    QStringList keySteps;
    // The position is searched again after each removal because the arguments move up. The words
    // keep the order in which they were given.
    for (qsizetype at = args.indexOf(QStringLiteral("--highlight")); at >= 0; at = args.indexOf(QStringLiteral("--highlight"))) {
        if (at + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("--highlight needs a word"));
        }
        highlights << args.at(at + 1);
        args.remove(at, 2);
    }
    // Each option is taken once; a second one stays in args and leads to the usage message below.
    // keySteps gets its entry just when --keys is present, so it has none or one, holding the
    // whole comma-separated text.
    for (const QString &option : {QStringLiteral("--shot"), QStringLiteral("--keys")}) {
        const qsizetype at = args.indexOf(option);
        if (at < 0) {
            continue;
        }
        if (at + 1 >= args.size()) {
            return DevCommand::fail(QStringLiteral("%1 needs a value").arg(option));
        }
        (option == QLatin1String("--shot") ? shot : keySteps.emplaceBack()) = args.at(at + 1);
        args.remove(at, 2);
    }
    // By now all options are gone, so the directory must be the single argument left. Without
    // --shot the verb does not run.
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--")) || shot.isEmpty()) {
        return DevCommand::fail(usage);
    }
    const QString library = QFileInfo(args[0]).absoluteFilePath();
    const QHash<QString, int> keyCodes = {{QStringLiteral("Up"), Qt::Key_Up},
                                          {QStringLiteral("Down"), Qt::Key_Down},
                                          {QStringLiteral("Return"), Qt::Key_Return},
                                          {QStringLiteral("Tab"), Qt::Key_Tab}};
    const QStringList steps = keySteps.isEmpty() ? QStringList() : keySteps.first().split(QLatin1Char(','));
    // The steps are checked before the window starts, so a bad one costs nothing. The pane test
    // also lets the loop at the end treat whatever is not "list" as the search field.
    for (const QString &step : steps) {
        const QString pane = step.section(QLatin1Char(':'), 0, 0);
        if (!keyCodes.contains(step.section(QLatin1Char(':'), 1))
            || (pane != QLatin1String("list") && pane != QLatin1String("search"))) {
            return DevCommand::fail(QStringLiteral("bad key %1 (PANE list|search, KEY Up|Down|Return|Tab)").arg(step));
        }
    }
    if (style >= 0) {
        options.settings << QStringLiteral("documentListDisplayType=%1").arg(style);
    }

    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    DevUiFrame *frame = run.frame.get();
    error = frame->fillListWithLibrary(library);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    KPLListViewController *list = frame->listController();
    // Assigned through the reference that the list returns, before the rows are painted and their
    // texts are read below.
    list->searchHighlightKeys() = highlights;
    if (hasTreeItem) {
        const std::shared_ptr<KPLBaseTreeItem> item = treeItemNamed(treeItemId, library, &error);
        if (!item) {
            return DevCommand::fail(error);
        }
        // The function holds its own shared pointer, so the item lives as long as the list keeps
        // the provider.
        list->setSelectedTreeItemProvider([item] { return item; });
    }
    // Declared after run, so it is destroyed first and stops observing while the list still
    // exists.
    ListPosts posts(list);
    if (selectRow >= 0) {
        // The number of rows is not known until the library is loaded, so this cannot be checked
        // with the other arguments. With 3 rows, 0 to 2 are accepted.
        if (selectRow >= list->model()->rowCount()) {
            return DevCommand::fail(QStringLiteral("no row %1").arg(selectRow));
        }
        // Makes the row both current and selected, which is the first case that selectedListRow()
        // looks for.
        list->tableView()->selectionModel()->setCurrentIndex(list->model()->index(selectRow),
                                                            QItemSelectionModel::ClearAndSelect);
    }
    devUiRunFor(50);
    // Painting reads the titles of the rows on screen.
    list->tableView()->viewport()->grab();

    QString out;
    KPLTableView *table = list->tableView();
    const QRect viewport = table->viewport()->rect();
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QRect rect = table->visualRect(list->model()->index(row));
        // A row that is partly in view counts as visible and is printed with its full height.
        if (!rect.intersects(viewport)) {
            continue;
        }
        const KPLListDataItemPtr item = list->model()->rowAt(row);
        out += QStringLiteral("row %1 %2 %3\n").arg(row).arg(rect.height()).arg(item->title());
        if (text) {
            const KPLListRowText rowText = list->rowText(row);
            // Each text is paired with its own runs, because a run's start counts from the
            // beginning of that text. A run with start 3 and length 4 in "abcdefghij" prints as
            // "defg". The date line comes before the body.
            for (const auto &[part, runs] : {std::pair{rowText.dateLine(), rowText.dateRuns()},
                                             std::pair{rowText.body(), rowText.bodyRuns()}}) {
                for (const KPLListRowText::Run &r : runs) {
                    out += QStringLiteral("run %1 %2 %3\n").arg(row).arg(runKind(r), quoted(part.mid(r.start, r.length)));
                }
            }
        }
    }
    if (menuRow >= 0) {
        // This call comes before the menu is read, since it prepares the menu for the row; when it
        // returns false the menu is not looked at.
        if (!list->menuNeedsUpdate(menuRow)) {
            out += QStringLiteral("no menu\n");
        } else {
            for (const QAction *item : list->contextMenu()->actions()) {
                if (item->isSeparator()) {
                    out += QStringLiteral("-\n");
                    continue;
                }
                out += QStringLiteral("%1 %2%3\n")
                           .arg(item->isChecked() ? QStringLiteral("[x]") : QStringLiteral("[ ]"), item->text(),
                                item->isEnabled() ? QString() : QStringLiteral(" (off)"));
            }
        }
    }
    // Throws away what loading and --select-row posted, so the first key is not credited with it.
    posts.take();
    for (const QString &step : steps) {
        const QString pane = step.section(QLatin1Char(':'), 0, 0);
        // The cast gives both branches the common type that the conditional operator needs.
        QWidget *target = pane == QLatin1String("list") ? static_cast<QWidget *>(table) : list->tbSearchTextField();
        target->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        sendKey(target, keyCodes.value(step.section(QLatin1Char(':'), 1)));
        // The focus, the selected row and the posts are read after sendKey() has run the event
        // loop, so they include work that the key put off.
        out += QStringLiteral("key\t%1\t%2\t%3\t%4\n").arg(step, frame->focusName()).arg(selectedListRow(list)).arg(posts.take());
    }
    // Printed before the picture is taken, so the text is there even if the picture cannot be
    // written. The picture shows the state after the last key.
    DevCommand::out(out);

    devUiRunFor(50);
    const QImage image = frame->window()->grab().toImage();
    if (image.isNull() || !image.save(shot, "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(shot));
    }
    return 0;
}

// Constructing these objects is what registers the verbs. They have to stay at namespace scope,
// because verbs() keeps their addresses for the whole run.
DevUiVerb panesVerb("panes", "panes --kind lib|ext ACTION... (editor-only, two-pane, three-pane, set:N)", runPanes);
DevUiVerb keysVerb("keys", "keys --kind lib|ext PANE:KEY... (PANE tree|list|search, KEY Tab|Backtab|Left|Right)", runKeys);
DevUiVerb infoVerb("info", "info --kind lib|ext --type N [--switch-to M]", runInfo);
DevUiVerb closeVerb("close", "close --kind lib|ext --tabs N KEY... (ctrl+w, ctrl+shift+w, escape)", runClose);
DevUiVerb shotVerb("shot", "shot --kind lib|ext [--dark] PNG", runShot);
DevUiVerb listVerb("list",
                   "list DIR [--style 0|1|2] [--dark] [--highlight WORD]... [--text] [--menu ROW] [--tree-item ID] "
                   "[--select-row N] [--keys PANE:KEY,...] --shot PNG",
                   runList);

// The first argument picks the verb by its exact name, and the verb gets the rest without that
// name. Its return value becomes the result of the command.
int runUi(int argc, char **argv, const QStringList &args)
{
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage:\n  ") + usageText());
    }
    for (const DevUiVerb *verb : verbs()) {
        if (args[0] == QLatin1String(verb->name)) {
            return verb->run(argc, argv, args.mid(1));
        }
    }
    return DevCommand::fail(QStringLiteral("unknown ui verb %1; usage:\n  %2").arg(args[0], usageText()));
}

// This summary is written by hand, unlike the usage text, which is built from the registered
// verbs; a new verb does not appear here by itself.
DevCommand cmd("ui", "ui panes|keys|info|close|shot|list|doc-info|doc-settings ... (a main window, off-screen)", runUi);

} // namespace

} // namespace CmdUi

// Registers the address of the object itself, so a verb must not be a temporary or a local
// variable.
DevUiVerb::DevUiVerb(const char *name, const char *usage, Run run) : name(name), usage(usage), run(run)
{
    CmdUi::verbs().append(this);
}

// Gives the verbs in registration order; between source files that order is not fixed.
const QList<DevUiVerb *> &DevUiVerb::all()
{
    return CmdUi::verbs();
}
