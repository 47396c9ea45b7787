// vorn-dev ui external STEP...: an external-folders window, off-screen, on the data root's folder
// list with the real watcher running, driven as a user drives it; one JSON line after each step.
#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"
#include "tests/kit/StandInDocumentController.h"

#include "external/KPLExternalTopCatFloderViewController.h"
#include "external/KPLExternalTopCatViewController.h"
#include "external/KPLExternalTreeModel.h"
#include "external/KPLExternalTreeViewController.h"
#include "external/KPLExternalWindowController.h"

#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "launch/VornComposition.h"
#include "app/FilePanelInterface.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "editor/KPLEditorViewController.h"
#include "library/KPLQuickLookPanel.h"
#include "library/KPLTreeOutlineView.h"
#include "librarydb/KPLLibraryTypes.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>

#include <functional>

namespace CmdUiExternal {

namespace {

// parse() prints this after "usage: ui ", so the text starts with the verb's own name. The steps
// listed here, the known list in parse() and the branches in Session::run() have to agree; a new
// step needs all three.
const char kUsage[] =
    "external [--size WxH] [--apply-state FILE] [--print-state] [--answer A]... [--png OUT] STEP...\n"
    "  STEP: expand:P collapse:P click:P dclick:P return:P select:P[::P] menu:P cmd:P:ACTION (sort:N a sort\n"
    "  item) newDocument drop:P[::P] set:OUTLET=VALUE close-popover return-popover type:TEXT save wait:S.\n"
    "  Rows are named by full path, the group by Folders. Dialogs and panels take the answers in turn:\n"
    "  text (typed, then OK), ok, cancel or a path. Prints one JSON line per step; --print-state adds\n"
    "  \"state JSON\".";

// The answers of dialogs and panels, in turn; what each one showed.
struct Answers {
    QStringList queue;
    QJsonArray alerts;
    QJsonArray dialogs;

    // An empty queue gives a null string, and its meaning depends on who asks: alerts and text
    // prompts treat it as OK, while the open and save panels treat it like cancel.
    QString take() { return queue.isEmpty() ? QString() : queue.takeFirst(); }
};

class Alerts : public KPLAlertPresenter
{
public:
    explicit Alerts(Answers *answers) : m_answers(answers) {}
    // The callback runs before showSheet returns, so code after the call already sees the sheet as
    // answered. The button index comes from answer(), and the parent widget is ignored.
    void showSheet(const KPLAlert &alert, QWidget *, std::function<void(int)> closed) override
    {
        const int button = answer(alert);
        if (closed) {
            closed(button);
        }
    }
    int runModal(const KPLAlert &alert) override { return answer(alert); }
    // Returns 0 for the first button and 1 for cancel. The caller's string holds the proposed text
    // on entry and is replaced just when the answer is real text.
    int runModalWithText(const KPLAlert &alert, QString *text) override
    {
        const QString given = m_answers->take();
        const bool cancel = given == QLatin1String("cancel");
        // "ok" and a missing answer both accept the proposed text unchanged. With "Untitled"
        // proposed, the answer "Notes" yields "Notes", while "ok" leaves "Untitled". The words
        // "ok" and "cancel" themselves therefore cannot be typed into a prompt.
        if (text && !cancel && !given.isEmpty() && given != QLatin1String("ok")) {
            *text = given;
        }
        // Recorded after the replacement, so the third element is the text the caller will read;
        // after a cancel it is still the proposed one.
        m_answers->dialogs.append(QJsonArray{alert.messageText, alert.informativeText, text ? *text : QString()});
        return cancel ? 1 : 0;
    }

private:
    // Records the alert, then picks a button by index: 1 for "cancel", 0 for anything else. A
    // third button cannot be reached this way.
    int answer(const KPLAlert &alert)
    {
        m_answers->alerts.append(QJsonArray{alert.messageText, alert.informativeText});
        // An alert with one button or none leaves no choice, so it takes nothing from the queue. A
        // caller listing --answer values counts just the alerts with two or more buttons, plus the
        // prompts and panels.
        if (alert.buttons.size() < 2) {
            return 0;
        }
        return m_answers->take() == QLatin1String("cancel") ? 1 : 0;
    }
    Answers *m_answers;
};

// Stands in for the file panels. Each run takes one answer, records it with the name or prompt the
// panel was given, and calls the completion before returning.
class Panels : public FilePanelInterface
{
public:
    explicit Panels(Answers *answers) : m_answers(answers) {}
    void runSavePanel(QWidget *, const SaveOptions &options, SaveCompletion completion) override
    {
        const QString given = m_answers->take();
        m_answers->dialogs.append(QJsonArray{QStringLiteral("save panel"), options.proposedName, given});
        // Cancel is passed on as a null string. An exhausted queue gives the same result, because
        // take() then returns a null string too.
        completion(given == QLatin1String("cancel") ? QString() : given);
    }
    void runOpenPanel(QWidget *, const OpenOptions &options, OpenCompletion completion) override
    {
        const QString given = m_answers->take();
        m_answers->dialogs.append(QJsonArray{QStringLiteral("open panel"), options.prompt, given});
        // The open panel reports a list: one path for an answer, an empty list for cancel or no
        // answer. One answer cannot select several files.
        completion(given.isEmpty() || given == QLatin1String("cancel") ? QStringList() : QStringList{given});
    }

private:
    Answers *m_answers;
};

struct Options {
    QSize size{1000, 700};
    QString applyState;
    bool printState = false;
    QStringList answers;
    QString png;
    QStringList steps;
};

// Fills o from the arguments and returns an empty string on success, otherwise the message to
// print. Options and steps may be mixed in any order, and steps keep the order in which they were
// given.
QString parse(const QStringList &args, Options *o)
{
    if (args.isEmpty()) {
        return QStringLiteral("usage: ui %1").arg(QString::fromLatin1(kUsage));
    }
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        if (arg == QLatin1String("--print-state")) {
            o->printState = true;
            continue;
        }
        if (!arg.startsWith(QLatin1String("--"))) {
            o->steps << arg;
            continue;
        }
        if (i + 1 >= args.size()) {
            return QStringLiteral("%1 needs a value").arg(arg);
        }
        // Advancing i here consumes the value, so it is not looked at again as an option or a
        // step, even if it begins with two dashes.
        const QString value = args[++i];
        if (arg == QLatin1String("--size")) {
            const QStringList parts = value.split(QLatin1Char('x'));
            bool w = false, h = false;
            // value() gives an empty string for a missing part, so "800" fails in toInt instead of
            // reading past the list. "800x600" gives 800 and 600; "800x600x2" parses both numbers
            // but is refused by the count of parts.
            o->size = QSize(parts.value(0).toInt(&w), parts.value(1).toInt(&h));
            if (parts.size() != 2 || !w || !h || o->size.width() < 300 || o->size.height() < 200) {
                return QStringLiteral("--size takes WxH (at least 300x200), not %1").arg(value);
            }
        } else if (arg == QLatin1String("--apply-state")) {
            o->applyState = value;
        } else if (arg == QLatin1String("--answer")) {
            o->answers << value;
        } else if (arg == QLatin1String("--png")) {
            o->png = value;
        } else {
            return QStringLiteral("unknown option %1; usage: ui %2").arg(arg, QString::fromLatin1(kUsage));
        }
    }
    static const QStringList known{"expand",     "collapse",      "click",          "dclick", "return", "select",
                                   "menu",       "cmd",           "newDocument",    "drop",   "set",    "close-popover",
                                   "return-popover", "type",      "save",           "wait"};
    // Verbs are checked before any window exists, so a misspelt last step stops the run before the
    // earlier ones have changed anything. The rest of each step is checked later, when run()
    // reaches it.
    for (const QString &step : std::as_const(o->steps)) {
        if (!known.contains(step.section(QLatin1Char(':'), 0, 0))) {
            return QStringLiteral("unknown step %1; usage: ui %2").arg(step, QString::fromLatin1(kUsage));
        }
    }
    return {};
}

// Carries out one step at a time with run() and reports the outcome with describe(). The window
// and answers pointers are borrowed and must be set before either is called. The arrays and the
// menu list collect what happens between two reports.
class Session
{
public:
    KPLExternalWindowController *window = nullptr;
    Answers *answers = nullptr;
    // Pairs of notification name and user info, appended by the observers that runExternal()
    // registers.
    QJsonArray posted;
    // Paths to reveal and URLs to open externally, both caught by the replaced UrlOpener functions
    // and kept in one list in the order they came.
    QJsonArray revealed;
    // Titles from the last menu or cmd step, read before the command was triggered.
    QStringList menu;

    KPLExternalTreeViewController *sidebar() const { return window->sidebar(); }
    KPLExternalTreeModel *model() const { return sidebar()->model(); }
    KPLTreeOutlineView *outline() const { return sidebar()->outlineView(); }

    // The row of a path; the folders above it are read on the way (as expanding them would).
    QModelIndex row(const QString &path) const
    {
        QModelIndex found = sidebar()->indexOfPath(path);
        // Each pass reads at most one folder and then looks again. For /a/b/c.md under a listed
        // folder /a with nothing read yet, the passes read Folders, then /a, then /a/b, after
        // which the row can be found. The limit of 64 ends the search for a path that never turns
        // up.
        for (int pass = 0; !found.isValid() && pass < 64; ++pass) {
            bool fetched = false;
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                // Once a folder has been fetched, the loops stop at every level. The fetch may
                // have changed the rows, so the next pass starts from the root with fresh indexes.
                for (int r = 0; r < model()->rowCount(parent) && !fetched; ++r) {
                    const QModelIndex index = model()->index(r, 0, parent);
                    const QString p = index.data(KPLExternalTreeModel::kFullPathRole).toString();
                    const bool group = p == QLatin1String("Folders");
                    // The added slash makes the match stop at a whole folder name: /notes is above
                    // /notes/x but not above /notes2/x. The group's name is no prefix of any full
                    // path, so it is let through separately.
                    if (group || path.startsWith(p + QLatin1Char('/'))) {
                        if (model()->canFetchMore(index)) {
                            model()->fetchMore(index);
                            fetched = true;
                        } else {
                            walk(index);
                        }
                    }
                }
            };
            walk({});
            // Nothing above the path was left to read, so another pass would give the same result;
            // the invalid index tells the caller there is no such row.
            if (!fetched) {
                break;
            }
            found = sidebar()->indexOfPath(path);
        }
        return found;
    }

    void mouse(const QModelIndex &index, bool twice)
    {
        // Scrolling comes first because visualRect is relative to the viewport; the centre of a
        // row scrolled out of sight would lie outside it and the click would miss.
        outline()->scrollTo(index);
        const QPoint at = outline()->visualRect(index).center();
        QWidget *viewport = outline()->viewport();
        // Events go to the viewport, the widget in which an item view receives its mouse input,
        // and not to the view itself. sendEvent delivers at once, so the handlers have run when
        // send() returns.
        auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        if (twice) {
            send(QEvent::MouseButtonPress, Qt::LeftButton);
            send(QEvent::MouseButtonDblClick, Qt::LeftButton);
            send(QEvent::MouseButtonRelease, Qt::NoButton);
        }
    }

    // Returns an empty string when the step was carried out, otherwise the error text. Work that
    // the step merely queued is not finished yet; runExternal() runs the event loop before it
    // reports.
    QString run(const QString &step)
    {
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        // Everything after the first colon is kept whole, so paths and typed text may contain
        // colons: type:a:b inserts "a:b".
        const QString rest = step.section(QLatin1Char(':'), 1);
        // Looks up a row, reading folders on the way, and stores it through index. The result is
        // the error text, empty when the row is valid.
        auto need = [&](const QString &path, QModelIndex *index) -> QString {
            *index = row(path);
            return index->isValid() ? QString() : QStringLiteral("no row %1").arg(path);
        };
        QModelIndex index;
        if (verb == QLatin1String("expand") || verb == QLatin1String("collapse") || verb == QLatin1String("click")
            || verb == QLatin1String("dclick") || verb == QLatin1String("return") || verb == QLatin1String("menu")) {
            if (QString error = need(rest, &index); !error.isEmpty()) {
                return error;
            }
            if (verb == QLatin1String("expand")) {
                outline()->expand(index);
            } else if (verb == QLatin1String("collapse")) {
                outline()->collapse(index);
            } else if (verb == QLatin1String("click") || verb == QLatin1String("dclick")) {
                mouse(index, verb == QLatin1String("dclick"));
            } else if (verb == QLatin1String("return")) {
                // The key event names no row, so the row is made current and the sole selection
                // first; the view then handles Return for it.
                outline()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                outline()->setFocus();
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(outline(), &press);
            } else {
                // The clicked row is set before the menu is updated and cleared after the titles
                // are copied, so that later steps do not act on a row left over from this one.
                sidebar()->setClickedIndex(index);
                sidebar()->menuNeedsUpdate(index);
                menu = menuTitles();
                sidebar()->setClickedIndex({});
            }
            return {};
        }
        if (verb == QLatin1String("select")) {
            // The selection is rebuilt from nothing, one path at a time. If a path has no row the
            // step stops there, and the rows before it stay selected.
            outline()->selectionModel()->clearSelection();
            for (const QString &path : rest.split(QStringLiteral("::"))) {
                if (QString error = need(path, &index); !error.isEmpty()) {
                    return error;
                }
                outline()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
                // NoUpdate moves the current row without touching the selection, which would
                // otherwise shrink to the last path. The last path ends up as the current row.
                outline()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
            }
            return {};
        }
        if (verb == QLatin1String("cmd")) {
            // P:ACTION, the action being "sort:N" or a name without a colon.
            QString path = rest.section(QLatin1Char(':'), 0, -2);
            // Sections are counted from the end because the path may hold colons. From /a:b:rename
            // come the path /a:b and the action rename.
            QString action = rest.section(QLatin1Char(':'), -1);
            // A sort action takes two sections, so the path ends one section earlier: /a:sort:2
            // gives the path /a and the action sort:2.
            if (rest.section(QLatin1Char(':'), -2, -2) == QLatin1String("sort")) {
                path = rest.section(QLatin1Char(':'), 0, -3);
                action = QStringLiteral("sort:") + rest.section(QLatin1Char(':'), -1);
            }
            if (QString error = need(path, &index); !error.isEmpty()) {
                return error;
            }
            sidebar()->setClickedIndex(index);
            sidebar()->menuNeedsUpdate(index);
            menu = menuTitles();
            QAction *item = nullptr;
            for (QAction *candidate : sidebar()->contextMenu()->actions()) {
                const bool sort = action.startsWith(QLatin1String("sort:"));
                // The sort items share one object name and are told apart by their data, compared
                // with what follows the five characters of "sort:". Other items are found by
                // object name, which is the action plus a colon.
                if ((sort && candidate->objectName() == QLatin1String("changeCatSortMenuItemAction:")
                     && candidate->data().toString() == action.mid(5))
                    || (!sort && candidate->objectName() == action + QLatin1Char(':'))) {
                    item = candidate;
                    break;
                }
            }
            if (!item) {
                sidebar()->setClickedIndex({});
                return QStringLiteral("the menu of %1 has no %2").arg(path, action);
            }
            // trigger() runs the connected slots directly, and dialogs are answered within the
            // call, so the clicked row must stay set until it returns.
            item->trigger();
            sidebar()->setClickedIndex({});
            return {};
        }
        if (verb == QLatin1String("newDocument")) {
            window->newDocument(nullptr);
            return {};
        }
        if (verb == QLatin1String("drop")) {
            // The drag and drop events do not own their mime data, so it has to outlive both sends
            // and is deleted here afterwards.
            auto *data = new QMimeData;
            QList<QUrl> urls;
            for (const QString &path : rest.split(QStringLiteral("::"))) {
                urls << QUrl::fromLocalFile(path);
            }
            data->setUrls(urls);
            QWidget *viewport = outline()->viewport();
            // The drop lands in the middle of the viewport, whatever row happens to be there; the
            // step offers no way to aim at a folder.
            const QPoint at = viewport->rect().center();
            QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &enter);
            QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(viewport, &drop);
            delete data;
            return {};
        }
        if (verb == QLatin1String("set")) {
            // Only the first equals sign separates, so the value may contain more of them:
            // set:field=a=b puts "a=b" into field.
            return setOutlet(rest.section(QLatin1Char('='), 0, 0), rest.section(QLatin1Char('='), 1));
        }
        if (verb == QLatin1String("close-popover") || verb == QLatin1String("return-popover")) {
            KPLExternalTopCatBaseViewController *popover = sidebar()->showCatEditCurrentPopover();
            if (!popover || !popover->isPopoverShown()) {
                return QStringLiteral("no popover is shown");
            }
            if (verb == QLatin1String("close-popover")) {
                popover->closePopover();
            } else {
                QLineEdit *field = nameField(popover);
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QApplication::sendEvent(field, &press);
            }
            return {};
        }
        if (verb == QLatin1String("type") || verb == QLatin1String("save")) {
            KPLEditorViewController *pane = window->editorVC();
            if (!pane || !pane->textView()) {
                return QStringLiteral("no editor is shown");
            }
            if (verb == QLatin1String("type")) {
                // Inserting through the cursor replaces selected text, as typing would, but no key
                // events are sent, so key handlers of the text view are not exercised.
                pane->textView()->textCursor().insertText(rest);
                return {};
            }
            KPLDocument *doc = pane->doc();
            bool done = false, ok = false;
            doc->saveDocument([&](bool saved, const QString &) {
                done = true;
                ok = saved;
            });
            // The save reports through its callback, so the step waits here for it. ok starts as
            // false, so a save that has not reported within the limit gives the same error as one
            // that failed.
            DevCommand::waitFor([&] { return done; }, 10000);
            return ok ? QString() : QStringLiteral("the document was not saved");
        }
        if (verb == QLatin1String("wait")) {
            bool ok = false;
            const double seconds = rest.toDouble(&ok);
            if (!ok || seconds < 0) {
                return QStringLiteral("wait takes seconds, not %1").arg(rest);
            }
            // Fractions work: wait:0.25 runs the event loop for 250 milliseconds, so timers and
            // the folder watcher go on working during the wait.
            devUiRunFor(int(seconds * 1000));
            return {};
        }
        // parse() has already refused unknown verbs, so this is reached just when its list names a
        // step that has no branch here.
        return QStringLiteral("unknown step %1").arg(step);
    }

    // The popover must be one of the two kinds named here. The second cast is unchecked, so a new
    // kind of popover needs its own branch before it may be passed in.
    static QLineEdit *nameField(KPLExternalTopCatBaseViewController *popover)
    {
        if (auto *site = qobject_cast<KPLExternalTopCatViewController *>(popover)) {
            return site->tbName();
        }
        return static_cast<KPLExternalTopCatFloderViewController *>(popover)->tbName();
    }

    // Finds a control of the shown popover by its object name and sets it according to its type. A
    // missing control and one of an unsupported type give the same error.
    QString setOutlet(const QString &outlet, const QString &value)
    {
        KPLExternalTopCatBaseViewController *popover = sidebar()->showCatEditCurrentPopover();
        if (!popover || !popover->isPopoverShown()) {
            return QStringLiteral("no popover is shown");
        }
        QWidget *control = popover->view()->findChild<QWidget *>(outlet);
        if (auto *field = qobject_cast<QLineEdit *>(control)) {
            // setText emits textChanged but not textEdited, so code that listens for edits by the
            // user is not run by this step.
            field->setText(value);
        } else if (auto *popup = qobject_cast<QComboBox *>(control)) {
            // The item must match in full, including case; an unknown text is an error and leaves
            // the current choice alone.
            const int at = popup->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (at < 0) {
                return QStringLiteral("%1 has no item %2").arg(outlet, value);
            }
            popup->setCurrentIndex(at);
        } else if (auto *box = qobject_cast<QCheckBox *>(control)) {
            // Any value other than "on" clears the box, a misspelt one included.
            box->setChecked(value == QLatin1String("on"));
        } else {
            return QStringLiteral("the popover has no %1").arg(outlet);
        }
        return {};
    }

    // Separators become "-" and checked items get a leading "*", so the active sort order shows up
    // in the report if the menu ticks it.
    QStringList menuTitles() const
    {
        QStringList out;
        for (QAction *item : sidebar()->contextMenu()->actions()) {
            out << (item->isSeparator() ? QStringLiteral("-")
                                        : (item->isChecked() ? QStringLiteral("*") : QString()) + item->text());
        }
        return out;
    }

    // Gives an empty object when no popover is shown. Controls without an object name are skipped,
    // as are those that are not a line edit, combo box or check box.
    QJsonObject popoverJson() const
    {
        KPLExternalTopCatBaseViewController *popover = sidebar()->showCatEditCurrentPopover();
        if (!popover || !popover->isPopoverShown()) {
            return {};
        }
        QJsonObject fields;
        for (QWidget *control : popover->view()->findChildren<QWidget *>()) {
            if (control->objectName().isEmpty()) {
                continue;
            }
            if (auto *field = qobject_cast<QLineEdit *>(control)) {
                fields.insert(control->objectName(), field->text());
            } else if (auto *popup = qobject_cast<QComboBox *>(control)) {
                fields.insert(control->objectName(), popup->currentText());
            } else if (auto *box = qobject_cast<QCheckBox *>(control)) {
                fields.insert(control->objectName(), box->isChecked() ? QStringLiteral("on") : QStringLiteral("off"));
            }
        }
        QLineEdit *name = nameField(popover);
        const bool site = qobject_cast<KPLExternalTopCatViewController *>(popover);
        // The selection is start and length in the name field: [0,5] when a five-letter name is
        // wholly selected, [-1,0] when nothing is.
        return QJsonObject{{QStringLiteral("kind"), site ? QStringLiteral("settings") : QStringLiteral("rename")},
                           {QStringLiteral("fields"), fields},
                           {QStringLiteral("selection"),
                            QJsonArray{name->selectionStart(), int(name->selectedText().size())}}};
    }

    // Builds the report of one step and then empties the records, so call it once per step. What
    // was recorded while the window opened appears in the first report.
    QJsonObject describe(const QString &step, const QString &error)
    {
        QJsonArray rows;
        // indexBelow follows the rows as the view lays them out, so children of collapsed folders
        // are left out. An empty model gives an invalid first index and no rows.
        for (QModelIndex index = model()->index(0, 0); index.isValid(); index = outline()->indexBelow(index)) {
            int depth = 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
                ++depth;
            }
            const auto item = KPLExternalTreeModel::itemAt(index);
            rows.append(QJsonArray{depth, double(item ? item->catType() : 0), index.data().toString(),
                                   index.data(KPLExternalTreeModel::kFullPathRole).toString()});
        }
        QJsonArray selected;
        for (const QModelIndex &index : sidebar()->selectedRows()) {
            selected.append(index.data(KPLExternalTreeModel::kFullPathRole).toString());
        }
        QJsonArray expanded;
        // Walks the model, not the view, so a folder left expanded inside a collapsed one is
        // listed here although it is missing from rows. It goes down just into folders already
        // read.
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int r = 0; r < model()->rowCount(parent); ++r) {
                const QModelIndex index = model()->index(r, 0, parent);
                if (outline()->isExpanded(index)) {
                    expanded.append(index.data(KPLExternalTreeModel::kFullPathRole).toString());
                }
                if (model()->isFetched(index)) {
                    walk(index);
                }
            }
        };
        walk({});
        QJsonArray tabs;
        for (const KPLEditorTabItem *tab : window->externalEditorArea()->editorViewsArr()) {
            tabs.append(tab->path());
        }
        KPLDocument *doc = window->theDoc();
        KPLEditorViewController *pane = window->editorVC();
        // Stays null without an editor, which differs from [0,0], a caret at the start of the
        // text.
        QJsonValue selection;
        if (pane && pane->textView()) {
            const TextRange range = pane->textView()->selectedRange();
            selection = QJsonArray{range.location, range.length};
        }
        QJsonValue preview;
        // The existence check comes first so that reporting does not ask for a panel nobody has
        // opened. A panel fed by something other than this sidebar is reported as null.
        if (KPLQuickLookPanel::sharedPreviewPanelExists() && KPLQuickLookPanel::sharedPreviewPanel()->dataSource() == sidebar()) {
            KPLQuickLookPanel *panel = KPLQuickLookPanel::sharedPreviewPanel();
            preview = QJsonObject{{QStringLiteral("items"), QJsonArray::fromStringList(sidebar()->qlPreviewSelectedFiles())},
                                  {QStringLiteral("current"), panel->currentPreviewItemURL().toLocalFile()}};
        }
        QJsonObject line{
            {QStringLiteral("step"), step},
            {QStringLiteral("rows"), rows},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("expanded"), expanded},
            {QStringLiteral("tabs"), tabs},
            {QStringLiteral("current"), doc && doc->fileURL().isLocalFile() ? doc->fileURL().toLocalFile() : QString()},
            {QStringLiteral("selection"), selection},
            {QStringLiteral("posted"), posted},
            {QStringLiteral("alerts"), answers->alerts},
            {QStringLiteral("dialogs"), answers->dialogs},
            {QStringLiteral("menu"), QJsonArray::fromStringList(menu)},
            {QStringLiteral("popover"), popoverJson()},
            {QStringLiteral("revealed"), revealed},
            {QStringLiteral("preview"), preview},
            {QStringLiteral("windows"), int(KPLBaseWindowControllerInterface::orderedWindowControllers().size())},
        };
        if (!error.isEmpty()) {
            line.insert(QStringLiteral("error"), error);
        }
        // The answer queue is deliberately not cleared with the rest: unused answers carry over to
        // the following steps.
        posted = {};
        revealed = {};
        menu.clear();
        answers->alerts = {};
        answers->dialogs = {};
        return line;
    }
};

int runExternal(int, char **, const QStringList &args)
{
    Options o;
    if (const QString error = parse(args, &o); !error.isEmpty()) {
        return DevCommand::fail(error);
    }
    std::optional<QVariantMap> record;
    if (!o.applyState.isEmpty()) {
        QString error;
        // The state file is read before the application is created, so an unreadable one ends the
        // run before any window is built.
        record = DevCommand::readJsonObject(o.applyState, &error);
        if (!record) {
            return DevCommand::fail(error);
        }
    }
    // Settings are a copy, as in every ui run; the data root (the folder list) is the user's.
    if (const QString error = DevUiFrame::prepareRun(DevUiFrame::DataRoot::Caller); !error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DevApplication application;

    // Declared before the delegate, and so destroyed after it: the alert presenter and the panels
    // keep a plain pointer to these answers, and the shared services get a plain pointer to the
    // documents below.
    Answers answers;
    answers.queue = o.answers;
    StandInDocumentController documents{kDevDocumentOptions};
    AppDelegate delegate;
    VornComposition::composeMainWindows(&delegate);
    delegate.sharedServices()->setDocumentController(&documents);
    delegate.sharedServices()->setAlertPresenter(std::make_shared<Alerts>(&answers));
    delegate.sharedServices()->setFilePanel(std::make_shared<Panels>(&answers));
    delegate.externalSourceItemManager(); // the folder list, and the watcher on it

    Session session;
    session.answers = &answers;
    // Starts from the current backend and replaces two functions; the others keep working. Both
    // replacements return true, so the caller takes the request as done although nothing is
    // opened.
    UrlOpener::Backend recorder = UrlOpener::backend();
    recorder.reveal = [&session](const QString &path) {
        session.revealed.append(path);
        return true;
    };
    recorder.openExternally = [&session](const QUrl &url) {
        session.revealed.append(url.toString());
        return true;
    };
    UrlOpener::setBackend(recorder);

    QObject listener;
    // Observers are added before the window is created, so notifications posted while it loads are
    // caught too. The name is captured by value because each observer outlives its turn of the
    // loop.
    for (const QString &notification :
         {kKPLExternalTreeViewControllerSelectionFileDidChangeNotification,
          kKPLExternalTreeViewControllerDoubleClickedFileNotification,
          kKPLExternalTreeViewControllerTreeControllerRearrangeObjectsNotification, kKPLDocumentFileDidDeleteNotification,
          kKPLExternalTabsControlRearrageDataNotification, kKPLHighlighterMediaPathDidChangedNotification}) {
        NotificationCenter::defaultCenter().addObserver(&listener, notification, [&session, notification](const Notification &n) {
            session.posted.append(QJsonArray{notification, QJsonObject::fromVariantMap(n.userInfo)});
        });
    }

    auto *window = KPLExternalWindowController::windowControllerByStoryboard();
    // Becomes null when the window is destroyed, which a step may cause. The plain window pointer,
    // also held by the session, may be used only while this one is set.
    QPointer<KPLExternalWindowController> guard(window);
    if (record) {
        window->setWindowStatesData(*record);
    }
    window->loadWindow();
    window->window()->resize(o.size);
    window->makeKeyAndOrderFront(nullptr);
    // setFocus gives a widget the keyboard focus only within the active window, which the return
    // step depends on.
    QApplication::setActiveWindow(window->window());
    session.window = window;
    // Steps look up rows, so none may run before the tree is ready. The session already has its
    // window by then.
    if (!DevCommand::waitFor([&] { return window->sidebar()->isTreeViewReady(); }, 30000)) {
        return DevCommand::fail(QStringLiteral("the window did not show its tree"));
    }
    devUiRunFor(150);

    int status = 0;
    for (const QString &step : std::as_const(o.steps)) {
        const QString error = session.run(step);
        // Let queued work (tabs opening, the rename field's selection) finish.
        devUiRunFor(160);
        // Checked before describe(), which reads the window and its sidebar. No report is printed
        // for a step that destroyed the window.
        if (!guard) {
            return DevCommand::fail(QStringLiteral("the window closed during %1").arg(step));
        }
        DevCommand::out(QString::fromUtf8(QJsonDocument(session.describe(step, error)).toJson(QJsonDocument::Compact))
                        + QLatin1Char('\n'));
        // A failed step still gets its report, with the error in it, and the steps after it are
        // skipped. The state and the picture are still written, showing where the run stopped.
        if (!error.isEmpty()) {
            status = 1;
            break;
        }
    }
    if (o.printState) {
        DevCommand::out(QStringLiteral("state ")
                        + QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(window->theWindowStates()))
                                                .toJson(QJsonDocument::Compact))
                        + QLatin1Char('\n'));
    }
    // grab() renders the widget into a pixmap, so it needs no visible screen. A failed write
    // replaces the status even when all steps succeeded.
    if (!o.png.isEmpty() && !window->window()->grab().save(o.png)) {
        status = DevCommand::fail(QStringLiteral("cannot write %1").arg(o.png));
    }
    // The observers and the UrlOpener functions refer to the session on this stack frame, so they
    // are taken away before the window is deleted and the frame ends.
    NotificationCenter::defaultCenter().removeObserver(&listener);
    UrlOpener::resetBackend();
    if (KPLQuickLookPanel::sharedPreviewPanelExists()) {
        // The panel may have the sidebar as its data source, so it is closed while the window
        // still exists.
        KPLQuickLookPanel::sharedPreviewPanel()->close();
    }
    delete guard.data();
    return status;
}

// Constructing this object at program start hands over the verb, its usage text and its entry
// point; runExternal() is not called directly here.
DevUiVerb externalVerb("external", kUsage, runExternal);

} // namespace

} // namespace CmdUiExternal
