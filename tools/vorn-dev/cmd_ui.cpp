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
// Output of several steps is blank-separated on one line.
#include "DevCommand.h"
#include "DevUiFrame.h"

#include "library/KPLBaseTreeViewController.h"
#include "library/KPLDocumentInfoViewController.h"
#include "library/KPLTreeOutlineView.h"

#include "app/KPLEditorWrapViewControllerInterface.h"
#include "core/MyPreferences.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QMainWindow>

#include <cstring>

namespace {

QList<DevUiVerb *> &verbs()
{
    static QList<DevUiVerb *> list;
    return list;
}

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
    QString error;
    std::unique_ptr<QApplication> app;
    std::unique_ptr<DevUiFrame> frame;

    Run(int argc, char **argv, const DevUiFrame::Options &options)
    {
        error = DevUiFrame::prepareRun();
        if (!error.isEmpty()) {
            return;
        }
        static int count = 1;
        static char name[] = "vorn-dev";
        static char *args[] = {name, nullptr};
        Q_UNUSED(argc);
        Q_UNUSED(argv);
        app = std::make_unique<QApplication>(count, args);
        frame = std::make_unique<DevUiFrame>(options);
        error = frame->open();
    }
    ~Run() { frame.reset(); }
};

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
            frame->setupPaneWithPaneState(action.mid(4).toInt());
        }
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
        const QString key = step.section(QLatin1Char(':'), 1);
        if (!keys.contains(key) || (pane != QLatin1String("tree") && pane != QLatin1String("list") && pane != QLatin1String("search"))) {
            return DevCommand::fail(QStringLiteral("bad step %1 (PANE tree|list|search, KEY Tab|Backtab|Left|Right)").arg(step));
        }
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
        QWidget *target = pane == QLatin1String("tree")   ? frame->tree()->outlineView()
                          : pane == QLatin1String("list") ? frame->listRows()
                                                          : frame->searchField();
        target->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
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
    bool ok = error.isEmpty();
    const int type = takeInt(args, QStringLiteral("--type"), -1, &ok, &error);
    const int switchTo = takeInt(args, QStringLiteral("--switch-to"), -1, &ok, &error);
    if (!ok) {
        return DevCommand::fail(error);
    }
    if (type < 0 || !args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ui info --kind lib|ext --type N [--switch-to M]"));
    }
    options.settings << QStringLiteral("documentOutlineDisplayType=%1").arg(type);
    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    DevUiFrame *frame = run.frame.get();
    frame->toggleShowOrHideOutlineView(nullptr);
    QApplication::processEvents();
    if (switchTo >= 0) {
        MyPreferences::sharedInstance()->setDocumentOutlineDisplayType(switchTo);
        devUiRunFor(500);
    }
    QWidget *window = frame->window();
    KPLDocumentInfoViewController *info = frame->docInfoVC();
    QFrame *popup = frame->showInfoPanelPopover();
    QString place = QStringLiteral("hidden");
    QRect rect;
    if (popup && popup->isVisible() && info->parentWidget() == popup) {
        place = QStringLiteral("popup");
        rect = QRect(window->mapFromGlobal(popup->pos()), popup->size());
    } else if (info->parentWidget() && info->isVisible()) {
        rect = QRect(info->mapTo(window, QPoint(0, 0)), info->size());
        QWidget *area = frame->editorWrapViewVC()->editorAreaView();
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
    frame->takeSavedState();
    Qt::KeyboardModifiers held;
    KPLBaseWindowController::setKeyboardModifiersQuery([&held] { return held; });
    QStringList lines;
    for (const QString &key : args) {
        if (key == QLatin1String("escape")) {
            held = Qt::NoModifier;
            sendKey(frame->editorTextView(), Qt::Key_Escape);
        } else {
            // The Close command of the menus, with its keys held.
            held = key == QLatin1String("ctrl+w") ? Qt::ControlModifier : (Qt::ControlModifier | Qt::ShiftModifier);
            frame->performClose(nullptr);
            QApplication::processEvents();
        }
        held = Qt::NoModifier;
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
    options.dark = args.removeAll(QStringLiteral("--dark")) > 0;
    if (args.size() != 1 || args[0].startsWith(QLatin1String("--"))) {
        return DevCommand::fail(QStringLiteral("usage: ui shot --kind lib|ext [--dark] PNG"));
    }
    Run run(argc, argv, options);
    if (!run.error.isEmpty()) {
        return DevCommand::fail(run.error);
    }
    devUiRunFor(100);
    const QImage image = run.frame->window()->grab().toImage();
    if (image.isNull() || !image.save(args[0], "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(args[0]));
    }
    return 0;
}

DevUiVerb panesVerb("panes", "panes --kind lib|ext ACTION... (editor-only, two-pane, three-pane, set:N)", runPanes);
DevUiVerb keysVerb("keys", "keys --kind lib|ext PANE:KEY... (PANE tree|list|search, KEY Tab|Backtab|Left|Right)", runKeys);
DevUiVerb infoVerb("info", "info --kind lib|ext --type N [--switch-to M]", runInfo);
DevUiVerb closeVerb("close", "close --kind lib|ext --tabs N KEY... (ctrl+w, ctrl+shift+w, escape)", runClose);
DevUiVerb shotVerb("shot", "shot --kind lib|ext [--dark] PNG", runShot);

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

DevCommand cmd("ui", "ui panes|keys|info|close|shot ... (a main window, off-screen)", runUi);

} // namespace

DevUiVerb::DevUiVerb(const char *name, const char *usage, Run run) : name(name), usage(usage), run(run)
{
    verbs().append(this);
}

const QList<DevUiVerb *> &DevUiVerb::all()
{
    return verbs();
}
