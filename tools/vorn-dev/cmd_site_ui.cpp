// vorn-dev site-ui: the site settings widgets off-screen, driven step by step as a user would,
// one JSON object on standard output. DIR is the run's main library; the library window, its tree,
// the document controller and the opener are doubles that record calls; the preferences window is
// the real one, off-screen, and the run records what it is asked.
//   site-ui popover DIR CAT STEP...
//       STEPs: set OUTLET TEXT | pick OUTLET TAG|TITLE | check OUTLET 0|1 | press ACTION |
//              return OUTLET | build-start | build-end | close
//       {"controls", "posted": [{"name", "userInfo"}], "tree", "openers", "opened", "saveAll", "alerts"}
//   site-ui pane DIR [--cat CAT] STEP...
//       STEPs: site CAT | menu-add NAME URL CLASS 0|1 | menu-edit ROW NAME URL CLASS 0|1 |
//              menu-remove ROWS | menu-drag ROWS TARGET | field-add site|document TITLE VAR HEIGHT EXAMPLE |
//              field-edit KIND ROW TITLE VAR HEIGHT EXAMPLE | field-remove KIND ROWS | import KIND FILE |
//              export KIND FILE | value VAR TEXT | script TEXT | before 1|2|3 | log 0|1 | sample | wait MS
//       (ROWS comma-separated; dialogs filled and confirmed, alerts answered with their first button)
//       {"sites", "current", "menu", "fields": {"site", "document"}, "values", "valuesHeight",
//        "script": {"text", "before", "log"}, "dialogs": [{"posted", "focus"}], "alerts"}
//   site-ui info DIR DOC [value VAR TEXT]...
//       {"heading", "title", "inputs", "height", "heightNotices", "alerts"}
// CAT is a category id or name of the library, DOC an article id. --shot PNG saves a picture of the
// widget after the steps.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/AppDelegateHolder.h"

#include "app/AppOwners.h"
#include "app/LibraryRegistry.h"
#include "app/SharedWindows.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLDynamicControllListView.h"
#include "app/KPLLibraryWindowControllerInterface.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/KPLTreeViewControllerInterface.h"
#include "app/QueuedFilePanel.h"
#include "librarydb/KPLDBManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"
#include "site/KPLSiteBuildRun.h"
#include "site/KPLAdvancedPreferencesViewController.h"
#include "site/KPLCatEditSiteOnViewController.h"
#include "site/KPLDocumentExtensionInfoViewController.h"
#include "site/KPLExtensionValueInput.h"
#include "site/KPLNewExtensionWindowController.h"
#include "site/KPLNewSiteMenuWindowController.h"
#include "site/KPLSiteMenuData.h"
#include "site/KPLSitePopUpButton.h"
#include "site/KPLSiteSheetDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>

#include <memory>

namespace CmdSiteUi {

namespace {

// Used both by usage() and by the registration at the end, so the two always show the same text.
const char *const kUsage = "site-ui popover DIR CAT STEP... | site-ui pane DIR [--cat CAT] STEP... | "
                           "site-ui info DIR DOC [value VAR TEXT]... [--shot PNG]";

int usage()
{
    return DevCommand::fail(QStringLiteral("usage: vorn-dev %1").arg(QLatin1String(kUsage)));
}

// Runs work queued by the last call, including work that the handlers queue in turn, which is why
// there are several rounds. A round is meant to end early when nothing is pending, so this doesn't
// wait for timers that are due later; waitMs() is for those.
void settle(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// Turns the event loop for the whole span, so timers that fall due within it fire, then settles
// what they queued. Zero or a negative number skips the loop and only settles.
void waitMs(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    settle();
}

// Ids go out as JSON numbers held in a double, which is exact for integers up to 2^53
// (9007199254740992).
QJsonValue uuidValue(qint64 uuid)
{
    return QJsonValue(double(uuid));
}

// Stands in for the library tree: each action only appends its own name, so the array gives the
// calls in the order they came and no site is built. The sender is ignored.
struct Tree : KPLTreeViewControllerInterface {
    QJsonArray calls;
    void buildSiteAction(QObject *) override { calls.append(QStringLiteral("buildSiteAction")); }
    void clearAndRebuildSiteAction(QObject *) override { calls.append(QStringLiteral("clearAndRebuildSiteAction")); }
    void previewSiteAction(QObject *) override { calls.append(QStringLiteral("previewSiteAction")); }
    void openBuildPathInFinderAction(QObject *) override { calls.append(QStringLiteral("openBuildPathInFinderAction")); }
};

// Hands out a pointer to its own Tree member, so the pointer is good only while this object lives.
// The url stays empty until Session::setUp() fills it.
struct Window : KPLLibraryWindowControllerInterface {
    QUrl url;
    Tree tree;
    QUrl libraryURL() const override { return url; }
    void setLibraryURL(const QUrl &u) override { url = u; }
    KPLTreeViewControllerInterface *treeViewVC() override { return &tree; }
};

// Has no open documents and opens none. Requests to save everything are only counted, and
// runPopover() prints the count.
struct Documents : KPLDocumentControllerInterface {
    int saveAll = 0;
    QList<KPLDocument *> documents() const override { return {}; }
    void openDocumentWithContentsOfURL(const QUrl &, bool, OpenCompletion completion) override
    {
        // The answer comes at once, before the call returns: no document, and false. A caller may
        // pass no completion, hence the check.
        if (completion) {
            completion(nullptr, false);
        }
    }
    void saveAllDocuments() override { ++saveAll; }
};

// Everything one run shares: the app's owners, the doubles put in their place and the arrays they
// record into. The callbacks installed by setUp() capture its address, so it must not be copied or
// moved after that. The library path and the shot path have to be filled in before setUp() and
// saveShot() use them.
struct Session {
    DevRun run;
    QString library;
    AppDelegateHolder delegate;
    AppOwners owners;
    // The 0 is the index of the button that answers each alert, the first one.
    std::shared_ptr<RecordingAlertPresenter> alerts = std::make_shared<RecordingAlertPresenter>(0);
    std::shared_ptr<QueuedFilePanel> panel = std::make_shared<QueuedFilePanel>();
    // The Extension pane of a pane run, driven as the window's own pane (a stand-in here) is.
    KPLAdvancedPreferencesViewController *pane = nullptr;
    Documents documents;
    Window window;
    QJsonArray openers;
    QJsonArray opened;
    QString shot;

    // Brings the app up on the library, swaps in the doubles, wires the recorders and loads the
    // category tree. Needs `library` set and a living QApplication, since it creates windows.
    // Returns false with a message when the directory doesn't open as a library.
    bool setUp(QString *error)
    {
        delegate.makeForDevRun(library);
        owners = delegate.owners();
        owners.libraries->clearAndSetupLibrarySecurityScoped();
        if (!owners.libraries->libraryModeDBManagerByURL(QUrl())) {
            *error = QStringLiteral("%1 is no library").arg(library);
            return false;
        }
        // The presenter and the file panel are shared, but the document controller is passed as a
        // plain pointer into this Session, so the Session has to outlive its use by the services.
        owners.services->setAlertPresenter(alerts);
        owners.services->setFilePanel(panel);
        owners.services->setDocumentController(&documents);
        KPLPreferencesWindowController *preferences = owners.windows->preferencesWindowController();
        // Shown as a tool window, it leaves the popover open (a normal window closes popups).
        preferences->window()->setWindowFlag(Qt::Tool);
        // Entries of `openers` are pairs of call name and argument; a call without an argument
        // gets null, so the pairs keep the same shape.
        QObject::connect(preferences, &KPLPreferencesWindowController::windowShown, preferences,
                         [this] { openers.append(QJsonArray{QStringLiteral("showWindow"), QJsonValue()}); });
        // The request is recorded in every kind of run, but acted on only in a pane run, where
        // `pane` is set. Index 4 is the one handled as the Extension pane: its view is created
        // first and then told that it will appear. For example, index 2 is just recorded as
        // ["selectPaneAtIndex", 2].
        QObject::connect(preferences, &KPLPreferencesWindowController::paneSelected, preferences, [this](int index) {
            openers.append(QJsonArray{QStringLiteral("selectPaneAtIndex"), index});
            if (pane && index == 4) {
                pane->view();
                pane->viewWillAppear();
            }
        });
        // A null category is recorded as id 0, while the pane still receives the null itself.
        QObject::connect(preferences, &KPLPreferencesWindowController::extensionPaneCatChanged, preferences,
                         [this](const KPLCatTreeItemPtr &item) {
                             openers.append(QJsonArray{QStringLiteral("setExtensionPaneCurrentCat"),
                                                       uuidValue(item ? item->uuid() : 0)});
                             if (pane) {
                                 pane->setCurrentCat(item);
                             }
                         });
        window.url = QUrl::fromLocalFile(library);
        // Starts from a copy of the current backend, so whatever else it holds keeps working and
        // only the two functions that would reach the desktop are replaced. Both return true, so
        // the caller carries on as if the opening had worked. Local files are recorded as plain
        // paths, other URLs in fully encoded form.
        UrlOpener::Backend recorder = UrlOpener::backend();
        recorder.openExternally = [this](const QUrl &url) {
            opened.append(url.isLocalFile() ? url.toLocalFile() : url.toString(QUrl::FullyEncoded));
            return true;
        };
        recorder.reveal = [this](const QString &path) {
            opened.append(path);
            return true;
        };
        UrlOpener::setBackend(recorder);
        bool done = false;
        // The tree is loaded asynchronously and category() reads it, so events are processed here
        // until the completion has run, for at most 30 seconds.
        owners.libraries->fetchLibraryTreeDataWithCompletion([&] { done = true; });
        QDeadlineTimer deadline(30000);
        while (!done && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    // A category of the library tree by id or name.
    KPLCatTreeItemPtr category(const QString &text) const
    {
        // Text that parses as a whole number is treated as an id and never as a name: "2024" finds
        // the category with id 2024, not one titled 2024, which has to be given by its id.
        bool isId = false;
        const qint64 id = text.toLongLong(&isId);
        // A std::function, because a plain lambda could not call itself by name.
        std::function<KPLCatTreeItemPtr(const KPLCatTreeItemPtr &)> find = [&](const KPLCatTreeItemPtr &node) -> KPLCatTreeItemPtr {
            for (const KPLCatTreeItemPtr &child : node->childNodes()) {
                // A child is tested before its own subtree, and its subtree before the next
                // sibling, so of several categories with the same name the first from the top of
                // the tree wins.
                if ((isId && child->uuid() == id) || (!isId && child->name() == text)) {
                    return child;
                }
                if (KPLCatTreeItemPtr inner = find(child)) {
                    return inner;
                }
            }
            return nullptr;
        };
        // The search starts with the children of each root, so a root itself is never returned.
        for (const KPLCatTreeItemPtr &root : owners.libraries->libraryCatsTreeContent()) {
            if (KPLCatTreeItemPtr found = find(root)) {
                return found;
            }
        }
        return nullptr;
    }

    // Does nothing and succeeds when no --shot was given. Otherwise it resizes the widget to its
    // size hint before rendering it, so a run with a picture may change the widget's geometry
    // where a run without one leaves it alone.
    bool saveShot(QWidget *widget, QString *error) const
    {
        if (shot.isEmpty()) {
            return true;
        }
        widget->adjustSize();
        if (!widget->grab().save(shot, "PNG")) {
            *error = QStringLiteral("can't write %1").arg(shot);
            return false;
        }
        return true;
    }
};

// Takes `count` arguments of a step; false when there are not enough.
bool take(QStringList &args, int count, QStringList *out)
{
    // On failure the arguments are left as they were, and the step chain of the caller falls
    // through to its "bad step" branch.
    if (args.size() < count) {
        return false;
    }
    *out = args.mid(0, count);
    // What remains begins with the next step name: taking 2 from "tbURL x close" yields "tbURL x"
    // and leaves "close".
    args.remove(0, count);
    return true;
}

// Keeps the order and any duplicates. "0,2" gives 0 and 2; "1,,2" gives 1 and 2, as empty parts
// are skipped; "1,x" gives 1 and 0 with ok false; an empty text gives no rows with ok true.
QList<int> rowsOf(const QString &text, bool *ok)
{
    QList<int> rows;
    *ok = true;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool good = false;
        rows.append(part.toInt(&good));
        *ok = *ok && good;
    }
    return rows;
}

// The JSON form depends on the widget class: text for a field, 1 or 0 for a check box, items and
// selection for a pop-up, the enabled state for a push button. Any other widget gives null, which
// runPopover() takes as a sign to leave it out.
QJsonValue controlValue(QWidget *w)
{
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        return edit->text();
    }
    if (auto *box = qobject_cast<QCheckBox *>(w)) {
        return box->isChecked() ? 1 : 0;
    }
    if (auto *popUp = qobject_cast<QComboBox *>(w)) {
        // An item without data is reported with tag 0, so in the output it looks the same as an
        // item whose tag is 0.
        auto tag = [popUp](int i) {
            const QVariant data = popUp->itemData(i);
            return data.isValid() ? QJsonValue(data.toLongLong()) : QJsonValue(0);
        };
        QJsonArray items;
        for (int i = 0; i < popUp->count(); ++i) {
            items.append(QJsonArray{popUp->itemText(i), tag(i)});
        }
        // The index is -1 when nothing is selected, and "selected" is then null. With items A (no
        // tag) and B (tag 3) and B chosen, the result has items [["A",0],["B",3]] and selected
        // ["B",3].
        const int current = popUp->currentIndex();
        return QJsonObject{{QStringLiteral("items"), items},
                           {QStringLiteral("selected"), current >= 0 ? QJsonValue(QJsonArray{popUp->itemText(current), tag(current)})
                                                                     : QJsonValue()}};
    }
    if (auto *button = qobject_cast<QPushButton *>(w)) {
        return QJsonObject{{QStringLiteral("enabled"), button->isEnabled()}};
    }
    return QJsonValue();
}

// Inputs and labels are paired by object name: the label of variable "color" must be called
// "label:color" somewhere inside the container. Without such a label the text is empty and the
// input is still listed. The rectangle is relative to the input's parent widget.
QJsonArray inputsOf(KPLDynamicControllListView *container, const QList<KPLExtensionValueInput *> &inputs)
{
    QJsonArray list;
    for (KPLExtensionValueInput *input : inputs) {
        const QLabel *label = container->findChild<QLabel *>(QStringLiteral("label:") + input->variableName());
        const QRect r = input->geometry();
        list.append(QJsonObject{{QStringLiteral("variableName"), input->variableName()},
                                {QStringLiteral("label"), label ? label->text() : QString()},
                                {QStringLiteral("input"), QJsonArray{r.x(), r.y(), r.width(), r.height()}},
                                {QStringLiteral("text"), input->toPlainText()}});
    }
    return list;
}

// ---- popover ------------------------------------------------------------------------------------

int runPopover(Session &session, QStringList args)
{
    if (args.isEmpty()) {
        return usage();
    }
    // Taking the category off the list leaves only steps in `args`, which the loop below relies
    // on.
    const KPLCatTreeItemPtr cat = session.category(args.takeFirst());
    if (!cat) {
        return DevCommand::fail(QStringLiteral("no such category"));
    }
    QJsonArray posted;
    QObject listener;
    // Turned off around notifications that the run posts itself and again after the last step, so
    // `posted` holds what the steps brought about.
    bool recording = true;
    NotificationCenter::defaultCenter().addObserver(&listener, QString(), [&](const Notification &n) {
        if (recording && n.name != QLatin1String("MyPreferencesDidChangeNotification")) {
            posted.append(QJsonObject{{QStringLiteral("name"), n.name},
                                      {QStringLiteral("userInfo"), QJsonObject::fromVariantMap(n.userInfo)}});
        }
    });
    // Created after the observer, so that notifications posted while the popover is being set up
    // can be recorded as well. The window double and the category are handed over before the view
    // is first requested.
    KPLCatEditSiteOnViewController popover;
    popover.setWinCtl(&session.window);
    popover.setCatData(cat);
    QWidget *view = popover.view();

    // Each step name is taken first and its arguments by take(). An unknown step, too few
    // arguments or a missing outlet ends the run with an error and no JSON, even if earlier steps
    // have already changed the library.
    while (!args.isEmpty()) {
        const QString step = args.takeFirst();
        QStringList a;
        // Outlets are looked up by object name. The casts in the branches below turn both a
        // missing widget and one of the wrong class into null, so one error message covers both
        // cases.
        auto widget = [&](const QString &name) { return view->findChild<QWidget *>(name); };
        if (step == QLatin1String("set") && take(args, 2, &a)) {
            auto *edit = qobject_cast<QLineEdit *>(widget(a[0]));
            if (!edit) {
                return DevCommand::fail(QStringLiteral("no text field %1").arg(a[0]));
            }
            // setText() emits textChanged but neither textEdited nor editingFinished; pressing
            // Return in the field is a step of its own.
            edit->setText(a[1]);
        } else if (step == QLatin1String("pick") && take(args, 2, &a)) {
            auto *popUp = qobject_cast<QComboBox *>(widget(a[0]));
            if (!popUp) {
                return DevCommand::fail(QStringLiteral("no pop-up %1").arg(a[0]));
            }
            // The title is tried before the tag: with "3", an item titled 3 is preferred to an
            // item whose tag is 3.
            int index = popUp->findText(a[1], Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index < 0) {
                // There is no early exit, so if several items carry the same tag the last of them
                // is picked.
                for (int i = 0; i < popUp->count(); ++i) {
                    if (popUp->itemData(i).isValid() && popUp->itemData(i).toString() == a[1]) {
                        index = i;
                    }
                }
            }
            if (index < 0) {
                return DevCommand::fail(QStringLiteral("%1 has no item %2").arg(a[0], a[1]));
            }
            // Setting the index in code doesn't emit activated, which Qt keeps for a choice made
            // by the user, so it is emitted by hand; a handler connected to it would not run
            // otherwise.
            popUp->setCurrentIndex(index);
            Q_EMIT popUp->activated(index);
        } else if (step == QLatin1String("check") && take(args, 2, &a)) {
            auto *box = qobject_cast<QCheckBox *>(widget(a[0]));
            if (!box) {
                return DevCommand::fail(QStringLiteral("no check box %1").arg(a[0]));
            }
            // setChecked() emits toggled when the state really changes, and never clicked.
            box->setChecked(a[1] == QLatin1String("1"));
        } else if (step == QLatin1String("press") && take(args, 1, &a)) {
            const QByteArray action = a[0].toLatin1();
            // The action is found by its signature, so it must be a slot or invokable method of
            // the popover that takes a single QObject pointer. Checking first gives a clear error
            // for a mistyped name; the call itself passes a null sender.
            if (popover.metaObject()->indexOfMethod(action + "(QObject*)") < 0) {
                return DevCommand::fail(QStringLiteral("no action %1").arg(a[0]));
            }
            QMetaObject::invokeMethod(&popover, action.constData(), Q_ARG(QObject *, nullptr));
        } else if (step == QLatin1String("return") && take(args, 1, &a)) {
            auto *edit = qobject_cast<QLineEdit *>(widget(a[0]));
            if (!edit) {
                return DevCommand::fail(QStringLiteral("no text field %1").arg(a[0]));
            }
            // Only the signal is raised: no key event is sent, so the field's validation and its
            // editingFinished signal play no part.
            Q_EMIT edit->returnPressed();
        } else if (step == QLatin1String("build-start")) {
            // The build notification is sent by the run in place of the tree, so it must not be
            // listed among those the popover caused.
            recording = false;
            NotificationCenter::defaultCenter().post(kKPLTreeViewControllerBuildSiteWillStartNotification);
            recording = true;
        } else if (step == QLatin1String("build-end")) {
            recording = false;
            NotificationCenter::defaultCenter().post(kKPLTreeViewControllerBuildSiteEndNotification);
            recording = true;
        } else if (step == QLatin1String("close")) {
            popover.closePopover();
        } else {
            return DevCommand::fail(QStringLiteral("bad step \"%1\"").arg(step));
        }
        // Lets work queued by this step finish before the next one starts, so the recorded calls
        // follow the order of the steps.
        settle(2);
    }
    // From here on the widgets are only read and drawn, and nothing that this sets off belongs in
    // the list.
    recording = false;

    QJsonObject controls;
    // The search goes through all levels, so it also meets the parts Qt builds into its own
    // widgets; these have no name or one starting with "qt_" and are skipped.
    for (QWidget *w : view->findChildren<QWidget *>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
            continue;
        }
        const QJsonValue value = controlValue(w);
        // A named push button is listed whatever its name, other controls only with one of the
        // known prefixes. A control whose object name lacks the prefix is therefore silently
        // missing from the output.
        if (!value.isNull() && (name.startsWith(QLatin1String("tb")) || name.startsWith(QLatin1String("pu"))
                                || name.startsWith(QLatin1String("checkbox")) || name.startsWith(QLatin1String("btn"))
                                || qobject_cast<QPushButton *>(w))) {
            controls.insert(name, value);
        }
    }
    QString error;
    if (!session.saveShot(view, &error)) {
        return DevCommand::fail(error);
    }
    DevJSON::printLine(QJsonObject{{QStringLiteral("controls"), controls},
                                   {QStringLiteral("posted"), posted},
                                   {QStringLiteral("tree"), session.window.tree.calls},
                                   {QStringLiteral("openers"), session.openers},
                                   {QStringLiteral("opened"), session.opened},
                                   {QStringLiteral("saveAll"), session.documents.saveAll},
                                   {QStringLiteral("alerts"), session.alerts->toJson()}});
    return 0;
}

// ---- pane ---------------------------------------------------------------------------------------

QJsonArray fieldsOf(const QList<KPLLibraryExtensionItemPtr> &items)
{
    // The "lock" key carries isThemeExtension().
    QJsonArray list;
    for (const KPLLibraryExtensionItemPtr &item : items) {
        list.append(QJsonObject{{QStringLiteral("title"), item->title()},
                                {QStringLiteral("variableName"), item->variableName()},
                                {QStringLiteral("inputFieldHeight"), item->inputFieldHeight()},
                                {QStringLiteral("exampleText"), item->exampleText()},
                                {QStringLiteral("lock"), item->isThemeExtension()}});
    }
    return list;
}

// Clears first and then adds row by row, so exactly the given rows end up selected: 0 and 2 leave
// row 1 out. The Rows flag widens the index in column 0 to the whole row.
void selectRows(QTableView *table, const QList<int> &rows)
{
    table->clearSelection();
    for (int row : rows) {
        table->selectionModel()->select(table->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

int runPane(Session &session, QStringList args)
{
    QString catText;
    // The option is recognised only in front of the steps; further on it would be read as a step
    // name and refused.
    if (args.size() >= 2 && args.first() == QLatin1String("--cat")) {
        args.takeFirst();
        catText = args.takeFirst();
    }
    KPLAdvancedPreferencesViewController pane;
    // Set before the category is opened below, because the connections made in setUp() pass the
    // window's requests on to this pointer.
    session.pane = &pane;
    if (!catText.isEmpty()) {
        const KPLCatTreeItemPtr cat = session.category(catText);
        if (!cat) {
            return DevCommand::fail(QStringLiteral("no such category"));
        }
        // Goes through the real preferences window, whose signals are both recorded in `openers`
        // and forwarded to the local pane.
        session.owners.windows->openExtensionPaneWithCatTree(cat);
    } else {
        // From the toolbar: the window shows the pane.
        pane.view();
        pane.viewWillAppear();
    }
    settle();
    QJsonArray dialogs;
    // Presses OK in either kind of dialog and notes which button it reported and where the focus
    // is afterwards. A generic lambda, since the menu dialog and the field dialog are different
    // classes.
    auto confirm = [&](auto *dialog) {
        QObject listener;
        QJsonValue tag;
        using Dialog = std::remove_pointer_t<decltype(dialog)>;
        // The tag stays null unless the dialog reports a button, and that is how a refused form is
        // recognised.
        QObject::connect(dialog, &Dialog::buttonClicked, &listener, [&](int clicked) { tag = clicked; });
        dialog->btnOKAction();
        // Read after OK, so for a refused form this names the field the dialog has put the focus
        // on, if any.
        QWidget *focus = dialog->window()->focusWidget();
        dialogs.append(QJsonObject{{QStringLiteral("posted"), tag},
                                   {QStringLiteral("focus"), focus ? QJsonValue(focus->objectName()) : QJsonValue()}});
        // Disconnected before the cancel below, so that closing a refused sheet isn't taken for
        // the answer to OK.
        QObject::disconnect(dialog, nullptr, &listener, nullptr);
        if (tag.isNull()) {
            dialog->btnCancelAction(); // the form was refused: the sheet is closed unchanged
        }
    };
    // For an unknown word the type is set to site, but the result is false, so the step chain
    // moves on to "bad step" and the type is never used.
    auto kindOf = [](const QString &text, KPLExtensionType *type) {
        *type = text == QLatin1String("document") ? KPLExtensionTypeDocument : KPLExtensionTypeSite;
        return text == QLatin1String("document") || text == QLatin1String("site");
    };
    // Expects NAME, URL, CLASS and 0|1 in this order, with the dialog already opened by the add or
    // edit action. The object names must match those in the dialog's window, so renaming a field
    // there means changing it here too.
    auto fillMenu = [&](const QStringList &a) {
        QWidget *w = pane.siteMenuWC()->window();
        w->findChild<QLineEdit *>(QStringLiteral("tbName"))->setText(a[0]);
        w->findChild<QLineEdit *>(QStringLiteral("tbURL"))->setText(a[1]);
        w->findChild<QLineEdit *>(QStringLiteral("tbClassName"))->setText(a[2]);
        w->findChild<QCheckBox *>(QStringLiteral("checkboxOpenInNewWindow"))->setChecked(a[3] == QLatin1String("1"));
        confirm(pane.siteMenuWC());
    };
    // Expects TITLE, VAR, HEIGHT and EXAMPLE. The height is entered as text and not parsed here,
    // so the dialog gets to judge a value that is no number.
    auto fillField = [&](const QStringList &a) {
        QWidget *w = pane.extensionWC()->window();
        w->findChild<QLineEdit *>(QStringLiteral("tbTitle"))->setText(a[0]);
        w->findChild<QLineEdit *>(QStringLiteral("tbVariableName"))->setText(a[1]);
        w->findChild<QLineEdit *>(QStringLiteral("tbInputFieldHeight"))->setText(a[2]);
        w->findChild<QLineEdit *>(QStringLiteral("tbExampleText"))->setText(a[3]);
        confirm(pane.extensionWC());
    };

    while (!args.isEmpty()) {
        const QString step = args.takeFirst();
        QStringList a;
        bool ok = true;
        KPLExtensionType type = KPLExtensionTypeSite;
        if (step == QLatin1String("site") && take(args, 1, &a)) {
            // The category is found in the library tree first and then by its name in the pop-up,
            // so one that exists but isn't offered as a site is refused as well. Of two sites with
            // the same name the first in the pop-up is taken.
            const KPLCatTreeItemPtr cat = session.category(a[0]);
            const int index = cat ? pane.sitePopUp()->findText(cat->name()) : -1;
            if (index < 0) {
                return DevCommand::fail(QStringLiteral("%1 is no site of the pane").arg(a[0]));
            }
            // The choice is made the way an open menu reports it: the item is highlighted, then
            // the menu closes. The order matters, as closing carries no index of its own.
            pane.menuWillHighlightItem(index);
            pane.menuDidClose();
        } else if (step == QLatin1String("menu-add") && take(args, 4, &a)) {
            pane.addNewSiteMenuAction();
            fillMenu(a);
        } else if (step == QLatin1String("menu-edit") && take(args, 5, &a)) {
            selectRows(pane.tableViewSiteMenu(), {a[0].toInt()});
            pane.editNewSiteMenuAction();
            // Drops ROW, so that NAME is at index 0 as fillMenu() expects: "1 Home / nav 0"
            // becomes "Home / nav 0".
            fillMenu(a.mid(1));
        } else if (step == QLatin1String("menu-remove") && take(args, 1, &a)) {
            const QList<int> rows = rowsOf(a[0], &ok);
            selectRows(pane.tableViewSiteMenu(), rows);
            pane.deleteNewSiteMenuAction();
        } else if (step == QLatin1String("menu-drag") && take(args, 2, &a)) {
            const QList<int> rows = rowsOf(a[0], &ok);
            // Moves the rows by calling the pane directly, with no mouse events or drag data
            // involved.
            pane.moveSiteMenuRows(rows, a[1].toInt());
        } else if (step == QLatin1String("field-add") && take(args, 5, &a) && kindOf(a[0], &type)) {
            pane.addNewExtensionWithType(type);
            fillField(a.mid(1));
        } else if (step == QLatin1String("field-edit") && take(args, 6, &a) && kindOf(a[0], &type)) {
            selectRows(pane.tableViewExtension(type), {a[1].toInt()});
            pane.editNewExtensionWithType(type);
            // KIND and ROW are both dropped here, while field-add has only KIND in front of the
            // title.
            fillField(a.mid(2));
        } else if (step == QLatin1String("field-remove") && take(args, 2, &a) && kindOf(a[0], &type)) {
            selectRows(pane.tableViewExtension(type), rowsOf(a[1], &ok));
            pane.deleteExtensionWithType(type);
        } else if (step == QLatin1String("import") && take(args, 2, &a) && kindOf(a[0], &type)) {
            // The answer has to be queued before the pane asks for a file, because no user is
            // there to give one. The longer settle afterwards leaves time for work that goes on
            // after the panel has answered; export works the same way.
            session.panel->queueOpenAnswer({a[1]});
            pane.importExtenstionByType(type);
            settle(10);
        } else if (step == QLatin1String("export") && take(args, 2, &a) && kindOf(a[0], &type)) {
            session.panel->queueSaveAnswer(a[1]);
            pane.exportExtensionByType(type);
            settle(10);
        } else if (step == QLatin1String("value") && take(args, 2, &a)) {
            // Inputs are keyed by variable name, not by title; a name without an input gives null.
            KPLExtensionValueInput *input = pane.extensionControllDic().value(a[0]);
            if (!input) {
                return DevCommand::fail(QStringLiteral("no value input %1").arg(a[0]));
            }
            input->setPlainText(a[1]);
        } else if (step == QLatin1String("script") && take(args, 1, &a)) {
            // The text goes in at the cursor, so moving it to the end first appends to the
            // existing script instead of splitting it.
            pane.textViewShellScript()->moveCursor(QTextCursor::End);
            pane.textViewShellScript()->insertPlainText(a[0]);
        } else if (step == QLatin1String("before") && take(args, 1, &a)) {
            // Looked up by the item's data, not its position, so the numbers of the step stay
            // valid if the items are reordered.
            const int index = pane.puRunShellScriptBefareAction()->findData(a[0].toInt());
            if (index < 0) {
                return DevCommand::fail(QStringLiteral("no run-before item %1").arg(a[0]));
            }
            pane.puRunShellScriptBefareAction()->setCurrentIndex(index);
            Q_EMIT pane.puRunShellScriptBefareAction()->activated(index);
        } else if (step == QLatin1String("log") && take(args, 1, &a)) {
            pane.checkboxShowRunShellScriptLog()->setChecked(a[0] == QLatin1String("1"));
        } else if (step == QLatin1String("sample")) {
            pane.shellScriptLoadSample();
        } else if (step == QLatin1String("wait") && take(args, 1, &a)) {
            waitMs(a[0].toInt(&ok));
        } else {
            return DevCommand::fail(QStringLiteral("bad step \"%1\"").arg(step));
        }
        if (!ok) {
            return DevCommand::fail(QStringLiteral("bad numbers in step \"%1\"").arg(step));
        }
        settle(2);
    }

    QJsonArray sites;
    // An item of the pop-up that carries no category is listed with id 0.
    for (int i = 0; i < pane.sitePopUp()->count(); ++i) {
        const KPLCatTreeItemPtr site = pane.sitePopUp()->itemData(i).value<KPLCatTreeItemPtr>();
        sites.append(QJsonObject{{QStringLiteral("title"), pane.sitePopUp()->itemText(i)},
                                 {QStringLiteral("uuid"), uuidValue(site ? site->uuid() : 0)}});
    }
    // The menu is read back from the database row, not from the table on screen, so the output
    // shows what was really stored. It is an empty string when there is no current site, no row
    // for it or no menu data.
    const KPLCatTreeItemPtr current = pane.currentCat();
    QJsonValue menu = QStringLiteral("");
    if (current) {
        const std::shared_ptr<KPLDBManager> db = session.owners.libraries->libraryModeDBManagerByURL(QUrl());
        const std::optional<KPLDBCat> row = db ? db->itemDBCatWithUUID(current->uuid()) : std::nullopt;
        if (row && !row->siteMainMenuData().isEmpty()) {
            const QJsonDocument doc = QJsonDocument::fromJson(row->siteMainMenuData().toUtf8());
            // Stored text that parses as a JSON array is embedded as an array; anything else is
            // printed as the raw string, so unexpected content stays visible in the output.
            menu = doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(row->siteMainMenuData());
        }
    }
    QString error;
    if (!session.saveShot(pane.view(), &error)) {
        return DevCommand::fail(error);
    }
    DevJSON::printLine(QJsonObject{
        {QStringLiteral("sites"), sites},
        {QStringLiteral("current"), current ? uuidValue(current->uuid()) : QJsonValue()},
        {QStringLiteral("menu"), menu},
        {QStringLiteral("fields"), QJsonObject{{QStringLiteral("site"), fieldsOf(pane.siteExtensionContentArray())},
                                               {QStringLiteral("document"), fieldsOf(pane.documentExtensionContentArray())}}},
        {QStringLiteral("values"), inputsOf(pane.extensionControllView(), pane.extensionControllInputs())},
        {QStringLiteral("valuesHeight"), pane.extensionControllView()->height()},
        {QStringLiteral("script"), QJsonObject{{QStringLiteral("text"), pane.textViewShellScript()->toPlainText()},
                                               {QStringLiteral("before"), pane.puRunShellScriptBefareAction()->currentData().toInt()},
                                               {QStringLiteral("log"), pane.checkboxShowRunShellScriptLog()->isChecked() ? 1 : 0}}},
        {QStringLiteral("dialogs"), dialogs},
        {QStringLiteral("alerts"), session.alerts->toJson()},
    });
    // The pane is a local of this function, while the connections from setUp() stay in place and
    // runSiteUi() still processes events afterwards; with null they only record.
    session.pane = nullptr;
    return 0;
}

// ---- info ---------------------------------------------------------------------------------------

int runInfo(Session &session, QStringList args)
{
    if (args.isEmpty()) {
        return usage();
    }
    bool ok = false;
    // Unlike CAT, the document can be given only by its number; a title is refused.
    const qint64 doc = args.takeFirst().toLongLong(&ok);
    if (!ok) {
        return DevCommand::fail(QStringLiteral("DOC is an article id"));
    }
    KPLDocumentExtensionInfoViewController info;
    QObject listener;
    int notices = 0;
    // Observes only notices sent by this controller, and is registered before the view is created
    // and filled, so height changes during set-up are counted too.
    NotificationCenter::defaultCenter().addObserver(&listener, kKPLLibraryInfoPanelHeightDidChangedNotification, &info,
                                                    [&](const Notification &) { ++notices; });
    info.view();
    info.setupDataWithLibURL(QUrl::fromLocalFile(session.library), doc);
    while (!args.isEmpty()) {
        const QString step = args.takeFirst();
        QStringList a;
        if (step == QLatin1String("value") && take(args, 2, &a)) {
            KPLExtensionValueInput *input = info.extensionControllDic().value(a[0]);
            if (!input) {
                return DevCommand::fail(QStringLiteral("no value input %1").arg(a[0]));
            }
            input->setPlainText(a[1]);
        } else {
            return DevCommand::fail(QStringLiteral("bad step \"%1\"").arg(step));
        }
        // Gives the layout a chance to react to the new text, so that a resulting height change is
        // counted before the next step.
        settle(2);
    }
    QString error;
    if (!session.saveShot(info.view(), &error)) {
        return DevCommand::fail(error);
    }
    DevJSON::printLine(QJsonObject{{QStringLiteral("heading"), info.lableExtensionFor()->text()},
                                   {QStringLiteral("title"), info.lbGroupTitle()->text()},
                                   {QStringLiteral("inputs"), inputsOf(info.extensionControllView(), info.extensionControllInputs())},
                                   {QStringLiteral("height"), info.viewContentHeight()},
                                   {QStringLiteral("heightNotices"), notices},
                                   {QStringLiteral("alerts"), session.alerts->toJson()}});
    return 0;
}

// Parses the arguments, creates the application, prepares the session and hands over to one of the
// three runners. The order is strict: the platform has to be chosen before the application exists,
// and the application has to exist before setUp() creates windows.
int runSiteUi(int argc, char **argv, const QStringList &arguments)
{
    QStringList args = arguments;
    // Created before the application object and destroyed after it, so whatever needs a running
    // application belongs in setUp().
    Session session;
    // The option may stand anywhere and is removed before the positional arguments are read: in
    // "pane DIR --shot a.png sample" it is at index 2, and removing two entries leaves "pane DIR
    // sample". For the same reason --shot can't be used as the text of a step.
    const int shotAt = args.indexOf(QStringLiteral("--shot"));
    if (shotAt >= 0) {
        if (shotAt + 1 >= args.size()) {
            return usage();
        }
        session.shot = args[shotAt + 1];
        args.remove(shotAt, 2);
    }
    if (args.size() < 2) {
        return usage();
    }
    const QString kind = args.takeFirst();
    session.library = args.takeFirst();
    // Checked before the application and the library are brought up, so a mistyped kind costs
    // nothing but the usage text.
    if (kind != QLatin1String("popover") && kind != QLatin1String("pane") && kind != QLatin1String("info")) {
        return usage();
    }
    // Qt picks its platform plugin when the application object is created, so this must come
    // first. A value already in the environment is kept, which allows a run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Qt is shown only the program name, so it doesn't pick options out of the command's own
    // arguments. QApplication keeps a reference to this variable, so it has to be declared before
    // the application and outlive it.
    int appArgc = 1;
    QApplication app(appArgc, argv);
    // The delegate's windows go while the application object still exists.
    const auto closeDelegate = qScopeGuard([&session] { session.delegate.reset(); });
    QString error;
    if (!session.setUp(&error)) {
        return DevCommand::fail(error);
    }
    int result = 0;
    if (kind == QLatin1String("popover")) {
        result = runPopover(session, args);
    } else if (kind == QLatin1String("pane")) {
        result = runPane(session, args);
    } else {
        result = runInfo(session, args);
    }
    // Finishes work left over from the last step while the session, the delegate and the
    // application are all still alive.
    settle();
    return result;
}

// A static object, constructed at program start, that ties the name typed on the command line to
// its usage text and entry point.
DevCommand cmd("site-ui", kUsage, runSiteUi);

} // namespace

} // namespace CmdSiteUi
