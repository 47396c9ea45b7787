// vorn-dev prefs-ui [--lib DIR] [--pane N] [--shot PNG] [STEP...]: the preferences window
// off-screen on pane N (default 0), with an in-memory hot-key centre, recorded openings, the main
// menu and alerts answered OK; --lib: DIR is the run's main library. The STEPs run in order:
//   select N              clicks the toolbar item of pane N
//   show                  Preferences... again
//   pick OUTLET TITLE     chooses the pop-up item with that title (#TAG: with that tag)
//   check OUTLET 0|1      sets a check box as a click does
//   set OUTLET NUMBER     sets a number field
//   press ACTION          runs the shown pane's action (its selector without the colon)
//   font FAMILY SIZE      the font dialog reports that font (opened through "Custom..." when none is)
//   record OUTLET KEYS    records a shortcut typed as KEYS (portable text: F5, Ctrl+Alt+K)
//   record-begin OUTLET   starts recording and leaves the recorder recording
//   clear OUTLET          clears a shortcut recorder
//   wait MS               runs the event loop for MS milliseconds
//   click OUTLET          clicks a button of the shown pane
//   choose PATH           the next open panel answers PATH (- cancels it)
//   answer ok|cancel      the next question (an alert with OK and Cancel) is answered so
//   libwin                a stand-in library window opens
// Outlets are object names of the shown pane's controls. Prints one JSON line: title, resizable,
// panes [{identifier, label}], selected, windows (preferences windows made), controls of the shown
// pane by outlet (texts; check boxes 0/1; numbers; pop-ups {items [[title, tag, enabled]] with
// separators ["-", 0, false], selected [title, tag] or null}; recorders their keys), posted (the
// settings written by the steps, in order), hotkeys [{id, keys, action}], paused, beeps, alerts
// [[title, message]], opened ["open PATH"], fontDialog (times a font dialog was shown), switched
// (times the run switched to the stored library), closeRequests (close requests the stand-in
// library windows got), trash [paths moved to the Trash].
// Exit 0; 1 when a step found nothing to act on; 2 on bad use.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/DevRun.h"

#include "launch/VornLaunch.h"
#include "launch/VornComposition.h"
#include "app/AppDelegate.h"
#include "app/KPLBackupPreferencesViewController.h"
#include "app/KPLBasePreferencesViewController.h"
#include "app/KPLGenernalPreferencesViewController.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLPreferencePopUpButton.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLShortcutRecorder.h"
#include "app/QueuedFilePanel.h"
#include "core/LocalizedStrings.h"
#include "core/MyPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/RecordingHotKeyCenter.h"
#include "platform/SystemBeep.h"
#include "platform/UrlOpener.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFontDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QToolBar>

#include <memory>

namespace CmdPrefsUi {

namespace {

// Used for the registration below and in the bad-step message, which puts "vorn-dev " in front, so
// the text begins with the command name.
const char *const kUsage =
    "prefs-ui [--lib DIR] [--pane N] [--shot PNG] [select N | show | pick OUTLET TITLE | check OUTLET 0|1 | "
    "set OUTLET NUMBER | press ACTION | font FAMILY SIZE | record OUTLET KEYS | record-begin OUTLET | "
    "clear OUTLET | wait MS | click OUTLET | choose PATH | answer ok|cancel | libwin]...";

// One parsed step. The parser gives args exactly argumentCount(verb) entries, and checkStep() and
// runStep() index into args relying on that.
struct Step {
    QString verb;
    QStringList args;
};

// Number of words a verb takes, or -1 for an unknown verb, which keeps it apart from verbs such as
// show that take 0. A new verb needs an entry here and a branch in runStep(), where a verb without
// one ends up in the shortcut recorder code at the bottom.
int argumentCount(const QString &verb)
{
    static const QHash<QString, int> counts{
        {QStringLiteral("select"), 1}, {QStringLiteral("show"), 0},   {QStringLiteral("pick"), 2},
        {QStringLiteral("check"), 2},  {QStringLiteral("set"), 2},    {QStringLiteral("press"), 1},
        {QStringLiteral("font"), 2},   {QStringLiteral("record"), 2}, {QStringLiteral("record-begin"), 1},
        {QStringLiteral("clear"), 1},  {QStringLiteral("wait"), 1},   {QStringLiteral("click"), 1},
        {QStringLiteral("choose"), 1}, {QStringLiteral("answer"), 1}, {QStringLiteral("libwin"), 0},
    };
    return counts.value(verb, -1);
}

// A step's arguments as its verb needs them; empty when they are good.
QString checkStep(const Step &step)
{
    // Verbs without a branch below pass with their argument count alone. Whether an outlet or a
    // toolbar index exists cannot be told yet, as no window has been made; runStep() finds that
    // out.
    bool ok = true;
    const QString verb = step.verb;
    if (verb == QLatin1String("select") || verb == QLatin1String("wait")) {
        const int n = step.args[0].toInt(&ok);
        ok = ok && n >= 0;
    } else if (verb == QLatin1String("answer")) {
        ok = step.args[0] == QLatin1String("ok") || step.args[0] == QLatin1String("cancel");
    } else if (verb == QLatin1String("choose")) {
        ok = !step.args[0].isEmpty();
    } else if (verb == QLatin1String("check")) {
        ok = step.args[1] == QLatin1String("0") || step.args[1] == QLatin1String("1");
    } else if (verb == QLatin1String("set")) {
        // Only the ok flag matters; the number is parsed again when the step runs.
        step.args[1].toDouble(&ok);
    } else if (verb == QLatin1String("font")) {
        ok = !step.args[0].isEmpty() && step.args[1].toDouble(&ok) > 0 && ok;
    } else if (verb == QLatin1String("record")) {
        // Text that parses but yields no key is refused as well, so a record step has a real
        // combination to send.
        const KeyCombination combination = KeyCombination::fromPortableText(step.args[1], &ok);
        ok = ok && !combination.isNull();
    } else if (verb == QLatin1String("pick") && step.args[1].startsWith(QLatin1Char('#'))) {
        // A leading # makes the rest a tag, so "#7" means tag 7 and "#abc" is refused. An item
        // whose title starts with # can therefore be picked by its tag but not by its title.
        step.args[1].mid(1).toLongLong(&ok);
    }
    return ok ? QString() : QStringLiteral("bad step \"%1 %2\"").arg(verb, step.args.join(QLatin1Char(' ')));
}

// The run's delegate, counting library switches and recording moves to the Trash.
class PrefsUiDelegate : public DevAppDelegate
{
public:
    using DevAppDelegate::DevAppDelegate;
    // Counts the request and does not call the base class, so the switch itself does not take
    // place in this run.
    void clearupOldLibraryAndShowNewLibrary() override { ++switched; }
    bool moveFileOrDirToTrashWithPath(const QString &path, QString *reason = nullptr,
                                      QString *trashedPath = nullptr) override
    {
        // Noted before the base class tries the move, so the list holds the paths asked for,
        // whatever the outcome.
        trash << path;
        return DevAppDelegate::moveFileOrDirToTrashWithPath(path, reason, trashedPath);
    }
    int switched = 0;
    QStringList trash;
};

// A library window standing in for the real one: an off-screen window in the window order that
// closes when asked.
struct StandInLibraryWindow : KPLBaseWindowControllerInterface, KPLLibraryWindowControllerInterface {
    KPLDocument *document() const override { return nullptr; }
    bool isExternalWindow() const override { return false; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    // The widget member has its own initialiser, so it already exists when this body runs.
    // Registering the pair lets the controller be looked up from its window.
    StandInLibraryWindow(const QUrl &url, int *closeRequests) : library(url), requests(closeRequests)
    {
        widget->resize(400, 300);
        setControllerForWindow(widget.get(), this);
    }
    // Showing the widget is not enough to place it in the program's window order;
    // noteOrderedFront() does that part.
    void makeKeyAndOrderFront(QObject *) override
    {
        widget->show();
        noteOrderedFront(this);
    }
    void parseAllTextHihlightNow() override {}
    QWidget *windowWidget() const override { return widget.get(); }
    QUrl libraryURL() const override { return library; }
    void setLibraryURL(const QUrl &url) override { library = url; }
    // The request is counted first, then the widget is closed. Closing hides the widget without
    // deleting it, because delete-on-close is not set, so the unique_ptr stays its sole owner.
    void requestClose() override
    {
        ++*requests;
        widget->close();
    }
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    QUrl library;
    int *requests;
};

// Runs the event loop until no pane has work pending. It is called after the window opens and
// after each step, so the next step and the final report see finished results. The first
// processEvents() lets queued work start before the panes are asked; the last delivers what the
// finished work has queued.
void settle(KPLPreferencesWindowController *window)
{
    QCoreApplication::processEvents();
    // The General pane fills its category list from the library's tree data, which comes later;
    // a library move runs on a worker.
    DevCommand::waitFor(
        [window] {
            for (KPLBasePreferencesViewController *pane : window->panes()) {
                // The cast is null for panes of other classes, so a pane is asked only about the
                // work it can have.
                auto *general = qobject_cast<KPLGenernalPreferencesViewController *>(pane);
                if (general && general->isQuickNoteStoreMenuPending()) {
                    return false;
                }
                auto *backup = qobject_cast<KPLBackupPreferencesViewController *>(pane);
                if (backup && backup->isMovingLibrary()) {
                    return false;
                }
            }
            return true;
        },
        24 * 3600 * 1000);
    QCoreApplication::processEvents();
}

// Describes a pop-up from either of two sources: the program's own button class, asked through its
// methods, or a plain QComboBox, read through its item data and model. popUp is null in the second
// case.
QJsonValue popUpJson(const QComboBox *box)
{
    const auto *popUp = qobject_cast<const KPLPreferencePopUpButton *>(box);
    const auto *model = qobject_cast<const QStandardItemModel *>(box->model());
    QJsonArray items;
    for (int i = 0; i < box->count(); ++i) {
        // QComboBox marks the separators it inserts with the accessible description "separator",
        // which is how they are recognised in a plain box.
        const bool separator = popUp ? popUp->isSeparatorItem(i)
                                     : box->itemData(i, Qt::AccessibleDescriptionRole).toString()
                                           == QLatin1String("separator");
        if (separator) {
            // Separators keep their place in the list, so positions in items match the indexes of
            // the box.
            items.append(QJsonArray{QStringLiteral("-"), 0, false});
            continue;
        }
        // In a plain box the tag is the item's user data read as a number; data that is missing or
        // not numeric gives 0.
        const qint64 tag = popUp ? popUp->tagOfItem(i) : box->itemData(i).toLongLong();
        // A plain box whose model is not a QStandardItemModel cannot be asked for the state of an
        // item, so its items count as enabled.
        const bool enabled = popUp ? popUp->isItemEnabled(i)
                                   : !model || !model->item(i) || model->item(i)->isEnabled();
        items.append(QJsonArray{box->itemText(i), tag, enabled});
    }
    const int current = box->currentIndex();
    // Stays null when the current index is -1, meaning nothing is chosen; otherwise it is a pair
    // such as ["Dark", 2].
    QJsonValue selected = QJsonValue::Null;
    if (current >= 0) {
        selected = QJsonArray{box->itemText(current), popUp ? popUp->tagOfItem(current) : box->itemData(current).toLongLong()};
    }
    return QJsonObject{{QStringLiteral("items"), items}, {QStringLiteral("selected"), selected}};
}

// The controls under `widget` by outlet; a control's own parts are not listed.
void collectControls(QWidget *widget, QJsonObject &out)
{
    // children() also returns layouts and other objects that are not widgets; the cast drops them.
    for (QObject *child : widget->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (!control) {
            continue;
        }
        const QString outlet = control->objectName();
        // Qt gives inner parts of its widgets names that start with "qt_"; they are not outlets of
        // the pane.
        const bool named = !outlet.isEmpty() && !outlet.startsWith(QLatin1String("qt_"));
        QJsonValue value;
        bool leaf = true;
        // The first cast that fits decides the value, so a special class has to be tested before
        // its base class. A control matched here stays a leaf unless its branch says otherwise.
        if (auto *recorder = qobject_cast<KPLShortcutRecorder *>(control)) {
            value = recorder->shortcut().toPortableText();
        } else if (auto *edit = qobject_cast<QKeySequenceEdit *>(control)) {
            value = edit->keySequence().toString(QKeySequence::PortableText);
        } else if (auto *box = qobject_cast<QComboBox *>(control)) {
            value = popUpJson(box);
        } else if (auto *spin = qobject_cast<QSpinBox *>(control)) {
            value = spin->value();
        } else if (auto *doubleSpin = qobject_cast<QDoubleSpinBox *>(control)) {
            value = doubleSpin->value();
        } else if (auto *slider = qobject_cast<QSlider *>(control)) {
            value = slider->value();
        } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            // Check boxes report 1 or 0. Other buttons, radio buttons and checkable push buttons
            // included, report their text, so their checked state is not in the output.
            value = button->isCheckable() && qobject_cast<QCheckBox *>(control) ? QJsonValue(button->isChecked() ? 1 : 0)
                                                                                : QJsonValue(button->text());
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            value = label->text();
        } else if (auto *line = qobject_cast<QLineEdit *>(control)) {
            value = line->text();
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(control)) {
            value = plain->toPlainText();
        } else if (auto *text = qobject_cast<QTextEdit *>(control)) {
            value = text->toPlainText();
        } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
            value = group->title();
            // A group box has a value of its own, the title, but it also holds controls, so the
            // walk goes on into it.
            leaf = false;
        } else {
            leaf = false;
        }
        if (named && !value.isUndefined()) {
            // The object is flat: nesting is not kept, and a second control with the same name
            // replaces the first.
            out.insert(outlet, value);
        }
        // Stopping at leaves keeps out inner widgets such as the line edit inside a spin box.
        if (!leaf) {
            collectControls(control, out);
        }
    }
}

// Searches the whole tree under view for a control with this object name that is also a T. A null
// view gives null, so steps on a pane that is not loaded fail instead of crashing.
template <typename T> T *outletIn(QWidget *view, const QString &outlet)
{
    return view ? view->findChild<T *>(outlet) : nullptr;
}

// Looks through hidden widgets too, since a closed font dialog may still exist. A visible dialog
// wins over a hidden one; with none visible the first one met is returned, and null when there is
// none.
QFontDialog *anyFontDialog()
{
    QFontDialog *found = nullptr;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *dialog = qobject_cast<QFontDialog *>(widget)) {
            if (!found || dialog->isVisible()) {
                found = dialog;
            }
        }
    }
    return found;
}

// Installed on the application object, where it sees events before their receivers do. A dialog
// that is hidden and shown again counts twice. Returning false lets the event go on to its
// receiver.
class FontDialogCounter : public QObject
{
public:
    int shown = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QFontDialog *>(watched)) {
            ++shown;
        }
        return false;
    }
};

// What the steps need besides the delegate and the window. The pointers are borrowed from objects
// owned by runPrefsUi(), which outlive the steps.
struct StepContext {
    QueuedFilePanel *panel = nullptr;
    RecordingAlertPresenter *alerts = nullptr;
    std::vector<std::unique_ptr<StandInLibraryWindow>> *libraryWindows = nullptr;
    int *closeRequests = nullptr;
};

// Runs one step; false when it found nothing to act on.
bool runStep(const Step &step, AppDelegate &delegate, KPLPreferencesWindowController *window, const StepContext &context)
{
    const QString verb = step.verb;
    // Read afresh for every step, because an earlier select may have changed the pane. With view
    // null, the steps that look up an outlet report false.
    KPLBasePreferencesViewController *pane = window->selectedPane();
    QWidget *view = pane && pane->isViewLoaded() ? pane->view() : nullptr;
    if (verb == QLatin1String("select")) {
        const QList<QAction *> items = window->toolbar()->actions();
        const int index = step.args[0].toInt();
        // This is where an index past the toolbar is caught: with 5 items, "select 5" fails.
        if (index >= items.size()) {
            return false;
        }
        items.at(index)->trigger();
        return true;
    }
    if (verb == QLatin1String("show")) {
        // Goes through the delegate, as the first opening did, so the windows count shows whether
        // a second window was made.
        delegate.openPreferences(nullptr);
        return true;
    }
    if (verb == QLatin1String("choose")) {
        // The answer waits in the queue for a later panel, so choose has to come before the step
        // that opens one. An empty list stands for cancel; a relative path is resolved against the
        // working directory.
        context.panel->queueOpenAnswer(step.args[0] == QLatin1String("-")
                                           ? QStringList()
                                           : QStringList{QFileInfo(step.args[0]).absoluteFilePath()});
        return true;
    }
    if (verb == QLatin1String("answer")) {
        // The answer is the button's index, 0 for OK and 1 for Cancel. It too must be queued
        // before the step that raises the question.
        context.alerts->queueQuestionAnswer(step.args[0] == QLatin1String("ok") ? 0 : 1);
        return true;
    }
    if (verb == QLatin1String("libwin")) {
        // The window takes the main library's URL as it is at this moment.
        auto libraryWindow = std::make_unique<StandInLibraryWindow>(delegate.libraryModeMainURL(), context.closeRequests);
        libraryWindow->makeKeyAndOrderFront(nullptr);
        context.libraryWindows->push_back(std::move(libraryWindow));
        return true;
    }
    if (verb == QLatin1String("wait")) {
        // The condition is never met, so waitFor() runs until its time is up: "wait 250" processes
        // events for 250 ms.
        DevCommand::waitFor([] { return false; }, step.args[0].toInt());
        return true;
    }
    if (verb == QLatin1String("press")) {
        if (!pane) {
            return false;
        }
        const QByteArray name = step.args[0].toLatin1();
        // Actions may take a sender or nothing. The form with a QObject pointer is tried first,
        // then the one without arguments; invokeMethod() returns false when there is no such
        // method, so an unknown name fails the step.
        return QMetaObject::invokeMethod(pane, name.constData(), Q_ARG(QObject *, nullptr))
               || QMetaObject::invokeMethod(pane, name.constData());
    }
    if (verb == QLatin1String("font")) {
        QFont font(step.args[0]);
        font.setPointSizeF(step.args[1].toDouble());
        // A pane with a font panel of its own answers for it by name.
        if (pane && QMetaObject::invokeMethod(pane, "fontPanelReportsFont", Q_ARG(QFont, font))) {
            return true;
        }
        // Without a font panel in the pane, the step needs a QFontDialog. If none exists yet, it
        // is opened from the first pop-up that offers the localized "Custom..." item.
        QFontDialog *dialog = anyFontDialog();
        if (!dialog && view) {
            // The family lists bring the font panel forward with "Custom...".
            for (auto *popUp : view->findChildren<KPLPreferencePopUpButton *>()) {
                if (popUp->indexOfItemWithTitle(KPLLocalizedString(QStringLiteral("Custom..."))) >= 0) {
                    popUp->pickItemWithTitle(KPLLocalizedString(QStringLiteral("Custom...")));
                    break;
                }
            }
            // Lets queued work triggered by the pick run before the dialog is looked for again.
            QCoreApplication::processEvents();
            dialog = anyFontDialog();
        }
        if (!dialog) {
            return false;
        }
        // QFontDialog signals currentFontChanged only when the font really changes. If it already
        // stands at the requested font, setCurrentFont() stays silent, reported remains 0 and the
        // signal is sent by hand, so the pane hears of the font either way.
        int reported = 0;
        const QMetaObject::Connection counting =
            QObject::connect(dialog, &QFontDialog::currentFontChanged, dialog, [&reported] { ++reported; });
        dialog->setCurrentFont(font);
        // The lambda holds a reference to the local counter, so the connection must not outlive
        // this block.
        QObject::disconnect(counting);
        if (reported == 0) {
            emit dialog->currentFontChanged(font);
        }
        return true;
    }
    const QString outlet = step.args.value(0);
    if (verb == QLatin1String("pick")) {
        auto *box = outletIn<QComboBox>(view, outlet);
        if (!box) {
            return false;
        }
        const QString what = step.args[1];
        const bool byTag = what.startsWith(QLatin1Char('#'));
        // The program's own pop-up does the picking itself, and its result becomes the result of
        // the step.
        if (auto *popUp = qobject_cast<KPLPreferencePopUpButton *>(box)) {
            return byTag ? popUp->pickItemWithTag(what.mid(1).toLongLong()) : popUp->pickItemWithTitle(what);
        }
        const int index = byTag ? box->findData(what.mid(1).toLongLong()) : box->findText(what);
        if (index < 0) {
            return false;
        }
        box->setCurrentIndex(index);
        // Setting the index in code does not send activated(), which Qt reserves for a choice by
        // the user. Handlers connected to it would miss the step without this line.
        emit box->activated(index);
        return true;
    }
    if (verb == QLatin1String("click")) {
        auto *button = outletIn<QAbstractButton>(view, outlet);
        // click() on a disabled button does nothing, so that case is reported as a failure here.
        if (!button || !button->isEnabled()) {
            return false;
        }
        button->click();
        return true;
    }
    if (verb == QLatin1String("check")) {
        auto *button = outletIn<QAbstractButton>(view, outlet);
        if (!button || !button->isCheckable() || !button->isEnabled()) {
            return false;
        }
        // Clicks only when the state differs: "check X 1" on a box that is already checked changes
        // nothing and still succeeds. Using click() rather than setChecked() also sends clicked().
        if (button->isChecked() != (step.args[1] == QLatin1String("1"))) {
            button->click();
        }
        return true;
    }
    if (verb == QLatin1String("set")) {
        const double number = step.args[1].toDouble();
        // Tried by type, since an outlet is one of these at most. Integer controls round, so 12.6
        // becomes 13. The controls clamp to their own range, and the step still succeeds when that
        // alters the number.
        if (auto *spin = outletIn<QSpinBox>(view, outlet)) {
            spin->setValue(qRound(number));
        } else if (auto *doubleSpin = outletIn<QDoubleSpinBox>(view, outlet)) {
            doubleSpin->setValue(number);
        } else if (auto *slider = outletIn<QSlider>(view, outlet)) {
            slider->setValue(qRound(number));
        } else {
            return false;
        }
        return true;
    }
    // The verbs left are record, record-begin and clear, which all act on a shortcut recorder.
    auto *recorder = outletIn<KPLShortcutRecorder>(view, outlet);
    if (!recorder) {
        return false;
    }
    if (verb == QLatin1String("record-begin")) {
        return recorder->beginRecording();
    }
    if (verb == QLatin1String("clear")) {
        recorder->clearShortcut();
        return true;
    }
    // record: the keys typed into a recording recorder; a refused combination ends the recording.
    const KeyCombination combination = KeyCombination::fromPortableText(step.args[1]);
    if (!recorder->beginRecording()) {
        return false;
    }
    // sendEvent() delivers at once, so events on the stack are fine and the recorder has handled
    // the press before the release follows.
    QKeyEvent press(QEvent::KeyPress, combination.key, combination.modifiers);
    QCoreApplication::sendEvent(recorder, &press);
    QKeyEvent release(QEvent::KeyRelease, combination.key, combination.modifiers);
    QCoreApplication::sendEvent(recorder, &release);
    recorder->endRecording();
    // The step succeeds even when the recorder refused the keys; the reported controls show which
    // shortcut it holds.
    return true;
}

// Parses and checks the command line, replaces the outside services with recording ones, composes
// the program, runs the steps and prints the final state. The real argument count is not used.
int runPrefsUi(int, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    QString library;
    QString shot;
    int paneIndex = 0;
    QList<Step> steps;
    // Options and steps may be mixed, and a repeated option overrides the earlier one. The whole
    // line is checked before an application exists, so a bad last step means that no step has run.
    while (!args.isEmpty()) {
        const QString arg = args.takeFirst();
        if (arg == QLatin1String("--lib") || arg == QLatin1String("--pane") || arg == QLatin1String("--shot")) {
            if (args.isEmpty()) {
                return DevCommand::fail(QStringLiteral("%1 needs a value").arg(arg));
            }
            // The next word is taken as the value whatever it looks like, even if it starts with
            // "--".
            const QString value = args.takeFirst();
            if (arg == QLatin1String("--lib")) {
                library = QFileInfo(value).absoluteFilePath();
            } else if (arg == QLatin1String("--shot")) {
                shot = value;
            } else {
                bool ok = false;
                paneIndex = value.toInt(&ok);
                if (!ok || paneIndex < 0 || paneIndex > 4) {
                    return DevCommand::fail(QStringLiteral("--pane takes 0 to 4"));
                }
            }
            continue;
        }
        const int count = argumentCount(arg);
        if (count < 0 || args.size() < count) {
            return DevCommand::fail(QStringLiteral("bad step \"%1\"; usage: vorn-dev %2").arg(arg, QLatin1String(kUsage)));
        }
        Step step{arg, args.mid(0, count)};
        // Drops the words just copied into the step. For "check X 1 show" the step takes X and 1,
        // and show is read next as a new verb.
        args.remove(0, count);
        const QString error = checkStep(step);
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
        steps << step;
    }
    if (!library.isEmpty()
        && (!QFileInfo(library + QStringLiteral("/mainlib.db")).isFile()
            || !QFileInfo(library + QStringLiteral("/docs")).isDir())) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(library));
    }

    // Applies only when the caller chose no platform, so a run can still be put on a real screen.
    // It must come before QApplication, which loads the platform plugin.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // A count of 1 hides the command's own words from Qt's option parsing. QApplication keeps a
    // reference to this variable, so it has to live as long as app.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));

    // Installed before the delegate is made and composed, so hot keys registered during start-up
    // reach this recorder.
    RecordingHotKeyCenter center;
    HotKeyCenter::setShared(&center);
    int beeps = 0;
    SystemBeep::setHandler([&beeps] { ++beeps; });
    QStringList opened;
    UrlOpener::Backend opener;
    // Returning true tells the caller that the URL was opened, so the program goes on as after a
    // success while the run just notes it.
    opener.openExternally = [&opened](const QUrl &url) {
        opened << QStringLiteral("open ") + (url.isLocalFile() ? url.toLocalFile() : url.toString());
        return true;
    };
    opener.reveal = [&opened](const QString &path) {
        opened << QStringLiteral("reveal ") + path;
        return true;
    };
    UrlOpener::setBackend(opener);
    FontDialogCounter fontDialogs;
    app.installEventFilter(&fontDialogs);

    // The alert presenter and file panel are replaced before compose() builds on the delegate's
    // services.
    PrefsUiDelegate delegate(library);
    auto alerts = std::make_shared<RecordingAlertPresenter>(0);
    delegate.sharedServices()->setAlertPresenter(alerts);
    auto panel = std::make_shared<QueuedFilePanel>();
    delegate.sharedServices()->setFilePanel(panel);
    std::vector<std::unique_ptr<StandInLibraryWindow>> libraryWindows;
    int closeRequests = 0;
    const StepContext context{panel.get(), alerts.get(), &libraryWindows, &closeRequests};
    VornComposition::compose(&delegate);
    delegate.setupMainMenu();

    KPLPreferencesWindowController *window = delegate.preferencesWindowController();
    if (!window) {
        return DevCommand::fail(QStringLiteral("no preferences window"));
    }
    // The pane is chosen before the window is opened, so the opening already happens on the
    // requested pane.
    window->selectPaneAtIndex(paneIndex);
    delegate.openPreferences(nullptr);
    settle(window);

    QStringList posted;
    QObject observer;
    // Added after the window has settled, so settings written during start-up do not appear in
    // posted. The observer object serves as the key for removal.
    NotificationCenter::defaultCenter().addObserver(&observer, MyPreferencesDidChangeNotification,
                                                    [&posted](const Notification &n) {
                                                        posted << n.userInfo.value(MyPreferencesChangedPropertyKey).toString();
                                                    });
    int rc = 0;
    for (const Step &step : steps) {
        if (!runStep(step, delegate, window, context)) {
            // A failed step sets the exit code, but the later steps still run and the JSON line is
            // still printed.
            rc = 1;
        }
        settle(window);
    }
    // Removed once the steps are done, and before the observer and the list its callback refers to
    // go out of scope.
    NotificationCenter::defaultCenter().removeObserver(&observer);

    QJsonArray panes;
    for (QAction *item : window->toolbar()->actions()) {
        // Action texts write a literal ampersand as "&&", since a single one marks a shortcut
        // letter; "A && B" is reported as "A & B".
        panes.append(QJsonObject{{QStringLiteral("identifier"), item->objectName()}, {QStringLiteral("label"), QString(item->text()).replace(QStringLiteral("&&"), QStringLiteral("&"))}});
    }
    int windows = 0;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        // Windows are told apart by object name among the top-level widgets, hidden ones included.
        windows += top->objectName() == KPLPreferencesWindowController::windowObjectName() ? 1 : 0;
    }
    QJsonObject controls;
    KPLBasePreferencesViewController *shown = window->selectedPane();
    if (shown && shown->isViewLoaded()) {
        collectControls(shown->view(), controls);
    }
    KPLGenernalPreferencesViewController *general = nullptr;
    for (KPLBasePreferencesViewController *pane : window->panes()) {
        // Keeps the first General pane found. It supplies the action text for each hot key below;
        // without it the action is empty.
        general = general ? general : qobject_cast<KPLGenernalPreferencesViewController *>(pane);
    }
    QJsonArray hotkeys;
    for (const QString &identifier : center.identifiers()) {
        hotkeys.append(QJsonObject{{QStringLiteral("id"), identifier},
                                   {QStringLiteral("keys"), center.combination(identifier).toPortableText()},
                                   {QStringLiteral("action"), general ? general->hotKeyAction(identifier) : QString()}});
    }
    // Written before the JSON line, so a picture that cannot be saved ends the run with an error
    // and no report. The format is PNG whatever the file's suffix.
    if (!shot.isEmpty() && !window->window()->grab().save(shot, "PNG")) {
        return DevCommand::fail(QStringLiteral("%1 could not be written").arg(shot));
    }
    DevJSON::printLine(QJsonObject{
        {QStringLiteral("title"), window->window()->windowTitle()},
        {QStringLiteral("resizable"), window->isResizable()},
        {QStringLiteral("panes"), panes},
        {QStringLiteral("selected"), window->selectedIndex()},
        {QStringLiteral("windows"), windows},
        {QStringLiteral("controls"), controls},
        {QStringLiteral("posted"), QJsonArray::fromStringList(posted)},
        {QStringLiteral("hotkeys"), hotkeys},
        {QStringLiteral("paused"), center.isPaused()},
        {QStringLiteral("beeps"), beeps},
        {QStringLiteral("alerts"), alerts->toJson()},
        {QStringLiteral("opened"), QJsonArray::fromStringList(opened)},
        {QStringLiteral("fontDialog"), fontDialogs.shown},
        {QStringLiteral("switched"), delegate.switched},
        {QStringLiteral("closeRequests"), closeRequests},
        {QStringLiteral("trash"), QJsonArray::fromStringList(delegate.trash)},
    });
    // The filter, the hot-key centre and the beep handler's counter are locals of this function,
    // so they are detached before it returns.
    app.removeEventFilter(&fontDialogs);
    HotKeyCenter::setShared(nullptr);
    SystemBeep::setHandler({});
    return rc;
}

DevCommand cmd("prefs-ui", kUsage, runPrefsUi);

} // namespace

} // namespace CmdPrefsUi
