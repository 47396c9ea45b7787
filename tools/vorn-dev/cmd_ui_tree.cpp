// vorn-dev ui tree DIR [STEP]...: a library window's category tree on the library DIR (the run's
// main library), off-screen, driven step by step; prints what each step did as JSON.
#include "app/HigherLibraryMakers.h"
#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"
#include "tests/kit/StandInDocumentController.h"

#include "library/KPLCatEditBaseViewController.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListViewController.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"

#include "editor/KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "app/KPLAlertPresenter.h"
#include "app/KPLPreferencesWindowController.h"
#include "app/QueuedFilePanel.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/SqlConnection.h"
#include "platform/Archive.h"
#include "platform/NotificationCenter.h"
#include "platform/UrlOpener.h"
#include "launch/VornComposition.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>

namespace CmdUiTree {

namespace {

// Drives a real library window without user input: runTree() opens it on DIR, carries out each
// STEP on the tree controller or its open popover, and gathers one JSON record per step. Whatever
// would leave the window is replaced by a recorder: alerts, the file panel, URL opening, document
// commands and the EPUB sheet. These write to arrays that are emptied when a step starts and
// copied into its record when it ends, after builds and timers have run. The JSON is printed once,
// after the last step, together with the final tree, so a step that fails ends the run without it.
const char kUsage[] =
    "tree DIR [STEP]...  (a STEP is one argument: new-top general|site, new-sub UUID, delete UUID, "
    "drag UUID[,UUID...] TARGET INDEX, drop ID:STATE[,...] TARGET none|ctrl|alt [list-cat UUID|list-tag ID], "
    "export-md UUID FOLDER, export-pdf UUID, export-epub UUID, edit UUID, set OUTLET TEXT, pick OUTLET TAG, "
    "press ACTION, return OUTLET, close, build UUID, rebuild UUID, build-preview UUID, preview UUID, reveal UUID, "
    "publish UUID, script UUID BEFORE SHOW FILE, answer N, input TEXT)";

// JSON numbers are read by many tools as doubles, which hold whole numbers exactly up to 2^53
// (9007199254740992). A larger id would be rounded here.
QJsonValue idValue(qint64 id)
{
    return QJsonValue(double(id));
}

// Alerts recorded, answered with the queued buttons (the first button when none is queued).
class Alerts : public KPLAlertPresenter
{
public:
    // Emptied by runTree() at the start of each step, unlike the two fields below, which carry
    // over from step to step.
    QJsonArray recorded;
    // Button indexes counted from 0, used up in order. Answers that a step leaves over wait for
    // the alerts of later steps.
    QList<int> answers;
    // Given to each text prompt and not used up, so one "input" step serves all prompts until the
    // next one replaces it.
    QString input;

    // The callback runs before showSheet() returns, so the code that follows the question in the
    // caller runs after the answer has been handled.
    void showSheet(const KPLAlert &alert, QWidget *, std::function<void(int)> closed) override
    {
        const int button = take(alert);
        if (closed) {
            closed(button);
        }
    }
    int runModal(const KPLAlert &alert) override { return take(alert); }
    int runModalWithText(const KPLAlert &alert, QString *text) override
    {
        if (text) {
            *text = input;
        }
        return take(alert);
    }

private:
    // Shared by all three ways of asking, so every alert is recorded and answered by the same
    // rule.
    int take(const KPLAlert &alert)
    {
        recorded.append(QJsonObject{{QStringLiteral("message"), alert.messageText},
                                    {QStringLiteral("info"), alert.informativeText},
                                    {QStringLiteral("buttons"), QJsonArray::fromStringList(alert.buttons)}});
        // The queue moves on before the buttons are counted: an alert with a single button also
        // uses up an answer, though it returns 0. With answers {1, 0}, a one-button notice
        // followed by a two-button question gives 0 and 0. A script of steps has to queue an
        // answer for such notices too.
        const int answer = answers.isEmpty() ? 0 : answers.takeFirst();
        return alert.buttons.size() > 1 ? answer : 0;
    }
};

// Both point at local arrays of runTree(), so that the recorders below can reach them without
// being handed them. While they are null, call() and opened() drop what they are given.
QJsonArray *g_calls = nullptr;
QJsonArray *g_opened = nullptr;

void call(const QString &text)
{
    if (g_calls) {
        g_calls->append(text);
    }
}

void opened(const QString &kind, const QString &target)
{
    if (g_opened) {
        g_opened->append(QJsonObject{{QStringLiteral("kind"), kind}, {QStringLiteral("target"), target}});
    }
}

// Rows that are null or have no article are skipped, so the list can be shorter than the rows
// passed in; rows for articles 41 and 42 give "41,42".
QString rowIds(const QList<KPLLibraryListDataItemPtr> &rows)
{
    QStringList ids;
    for (const auto &row : rows) {
        if (row && row->art()) {
            ids << QString::number(row->art()->uuid());
        }
    }
    return ids.join(QLatin1Char(','));
}

// The window's document commands, recorded.
class WindowCommands : public KPLLibraryWindowControllerInterface
{
public:
    // Has to be set before the tree is given this object, because libraryURL() and treeViewVC()
    // use it without a check.
    KPLLibraryWindowController *window = nullptr;

    QUrl libraryURL() const override { return window->libraryURL(); }
    // Ignored, so the window keeps the library the run was started on.
    void setLibraryURL(const QUrl &) override {}
    KPLTreeViewControllerInterface *treeViewVC() override { return window->treeViewVC(); }
    void newDocument(QObject *) override { call(QStringLiteral("newDocument")); }
    void importToLibrary(QObject *) override { call(QStringLiteral("importToLibrary")); }
    void exportDocumentsToMarkdown(const QList<std::shared_ptr<KPLLibraryListDataItem>> &rows, const QUrl &url) override
    {
        // The two-argument arg() fills both places in one pass, so a folder whose name contains
        // "%2" is printed as it is.
        call(QStringLiteral("exportDocumentsToMarkdown %1 [%2]").arg(url.toLocalFile(), rowIds(rows)));
    }
    void exportDocumentsToPDF(const QList<std::shared_ptr<KPLLibraryListDataItem>> &rows) override
    {
        call(QStringLiteral("exportDocumentsToPDF [%1]").arg(rowIds(rows)));
    }
};

// The EPUB export sheet of the run: it says what it is given and is begun on the window as the
// program's own sheet is (given the window's document when first asked for).
class EpubSheet : public QObject
{
public:
    // Subscribes to the window's three EPUB requests. Each handler logs what it was given between
    // firstUse() and begin(), so the order of the logged lines shows the order of the calls. The
    // connections have this object as context and end with it.
    explicit EpubSheet(KPLBaseWindowController *window) : m_window(window)
    {
        window->addSheetOwner(this);
        connect(window, &KPLBaseWindowController::saveToEpubRequested, this, [this](KPLDocument *) {
            firstUse();
            call(QStringLiteral("epub setDoc"));
            begin();
        });
        connect(window, &KPLBaseWindowController::libraryListItemsToEpubRequested, this,
                [this](const QList<std::shared_ptr<KPLLibraryListDataItem>> &items, const QUrl &) {
                    firstUse();
                    call(QStringLiteral("epub setupExportToLibraryListItems [%1]").arg(rowIds(items)));
                    begin();
                });
        connect(window, &KPLBaseWindowController::libraryCategoryToEpubRequested, this,
                [this](const std::shared_ptr<KPLCatTreeItem> &cat, const QUrl &) {
                    firstUse();
                    call(QStringLiteral("epub setupExportToLibraryCat %1").arg(cat ? cat->uuid() : 0));
                    begin();
                });
    }

private:
    // Logs the document once for the sheet's lifetime. A first saveToEpubRequested therefore logs
    // "epub setDoc" twice, here and in its own handler, and a second one logs it once.
    void firstUse()
    {
        if (!m_used) {
            m_used = true;
            call(QStringLiteral("epub setDoc"));
        }
    }
    void begin()
    {
        call(QStringLiteral("epub window"));
        m_window->beginSheet(&m_sheet);
    }

    KPLBaseWindowController *m_window;
    QWidget m_sheet;
    bool m_used = false;
};

// The popover shown now: its class and its controls by outlet.
QJsonValue popoverJson(KPLTreeViewController *tree)
{
    // A controller can still be present after its popover was hidden, so visibility is tested as
    // well; in both cases the record holds null.
    KPLCatEditBaseViewController *controller = tree->showCatEditCurrentPopover();
    if (!controller || !controller->popover()->isVisible()) {
        return QJsonValue();
    }
    QJsonObject controls;
    for (QWidget *widget : controller->view()->findChildren<QWidget *>()) {
        const QString name = widget->objectName();
        // Names starting with "qt_" belong to child widgets that Qt creates inside its own
        // controls. They are not outlets and would clutter the record.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) {
            continue;
        }
        if (auto *field = qobject_cast<QLineEdit *>(widget)) {
            controls.insert(name, field->text());
        } else if (auto *popUp = qobject_cast<QComboBox *>(widget)) {
            // A pop-up is reported by the number stored with its item, the same value that "pick"
            // takes, and not by its visible text. Null means nothing is chosen.
            controls.insert(name, popUp->currentIndex() < 0 ? QJsonValue() : QJsonValue(popUp->currentData().toDouble()));
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            controls.insert(name, label->text());
        } else if (auto *box = qobject_cast<QCheckBox *>(widget)) {
            controls.insert(name, box->isChecked());
        }
    }
    return QJsonObject{{QStringLiteral("class"), QString::fromLatin1(controller->metaObject()->className())},
                       {QStringLiteral("controls"), controls}};
}

// Walks depth first, each parent before its children, in the order of sortedChildren(). Category 5
// with a child 7 gives uuid 5, pid 0, depth 0 and then uuid 7, pid 5, depth 1.
void treeRows(const KPLCatTreeItemPtr &item, qint64 pid, int depth, QJsonArray *rows)
{
    for (const KPLCatTreeItemPtr &child : item->sortedChildren()) {
        rows->append(QJsonObject{{QStringLiteral("uuid"), idValue(child->uuid())},
                                 {QStringLiteral("pid"), idValue(pid)},
                                 {QStringLiteral("name"), child->name()},
                                 {QStringLiteral("kind"), idValue(child->catType())},
                                 {QStringLiteral("sort"), idValue(child->sort())},
                                 {QStringLiteral("depth"), depth}});
        treeRows(child, child->uuid(), depth + 1, rows);
    }
}

QJsonArray treeJson(KPLTreeViewController *tree)
{
    QJsonArray rows;
    // The first root item is the group that holds the categories. It gets no row of its own: its
    // children are listed with pid 0, and an empty tree gives an empty array.
    const KPLTreeItemList &content = tree->treeController()->content();
    if (const KPLCatTreeItemPtr group = content.isEmpty() ? nullptr : KPLCatTreeItem::fromItem(content.first())) {
        treeRows(group, 0, 0, &rows);
    }
    return rows;
}

QStringList words(const QString &step)
{
    return step.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A step's arguments: `count` words, the last taking the rest of the step when `restIsText`.
bool takeWords(const QString &step, int count, bool restIsText, QStringList *out)
{
    // Needs a step with at least one word, since removeFirst() must not run on an empty list. The
    // callers compare the verb first, so an empty step does not get here.
    QStringList all = words(step);
    all.removeFirst();
    // One word fewer than `count` is enough when the last argument is text, as that text may be
    // empty: "set OUTLET" yields the outlet and "", which clears the field.
    if (restIsText && all.size() >= count - 1) {
        const QStringList head = all.mid(0, count - 1);
        // Cut from the step itself and not joined from the words, so repeated spaces inside the
        // text survive. For "set OUTLET My  notes" the sections are 0 "set", 1 the outlet, and
        // from 2 on "My  notes".
        QString rest = step.section(QLatin1Char(' '), count, -1, QString::SectionSkipEmpty);
        *out = head;
        out->append(rest);
        return out->size() == count;
    }
    *out = all;
    return all.size() == count;
}

int runTree(int, char **, const QStringList &args)
{
    if (args.isEmpty()) {
        return DevCommand::fail(QStringLiteral("usage: ui %1").arg(QString::fromLatin1(kUsage)));
    }
    const QString dir = QFileInfo(args[0]).absoluteFilePath();
    // Tested before anything is set up, so a mistyped path ends here and is not taken for a new
    // library.
    if (!QFileInfo(dir + QStringLiteral("/mainlib.db")).isFile()) {
        return DevCommand::fail(QStringLiteral("%1 is not a library (mainlib.db)").arg(args[0]));
    }
    // Settings are a copy, as in every ui run; the site outputs, themes and publish scripts stay
    // where the program keeps them, so the run's builds and scripts can be looked at afterwards.
    QString error = DevUiFrame::prepareRun(DevUiFrame::DataRoot::Caller);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DevApplication app;
    // Declared ahead of the delegate and the window, and so destroyed after them: calls recorded
    // while those are torn down still find the arrays.
    QJsonArray calls, openedNow;
    g_calls = &calls;
    g_opened = &openedNow;

    StandInDocumentController documents{kDevDocumentOptions};
    DevAppDelegate delegate(dir);
    delegate.sharedServices()->setDocumentController(&documents);
    // Kept as a shared pointer because the steps go on using it: they queue answers, set the input
    // text and read what was recorded.
    auto alerts = std::make_shared<Alerts>();
    delegate.sharedServices()->setAlertPresenter(alerts);
    auto panel = std::make_shared<QueuedFilePanel>();
    delegate.sharedServices()->setFilePanel(panel);
    const QUrl library = QUrl::fromLocalFile(QDir::cleanPath(dir));
    delegate.libraryURLStartAccessingSecurityScopedResourceByURL(library);
    VornComposition::composePanes(&delegate);
    // The preferences window is the real one, off-screen, with the stand-ins of the panes of the
    // higher libraries; the run reports the panes it is asked for.
    delegate.higherLibraryMakers()->setPreferencePaneMaker(2, {});
    delegate.higherLibraryMakers()->setPreferencePaneMaker(4, {});
    KPLPreferencesWindowController *preferences = delegate.preferencesWindowController();
    // Shown as a tool window, it leaves the tree's popover open (a normal window closes popups).
    preferences->window()->setWindowFlag(Qt::Tool);
    QObject::connect(preferences, &KPLPreferencesWindowController::paneSelected, preferences,
                     [](int index) { opened(QStringLiteral("preferences"), QString::number(index)); });
    QObject::connect(preferences, &KPLPreferencesWindowController::extensionPaneCatChanged, preferences,
                     [](const std::shared_ptr<KPLCatTreeItem> &item) {
                         call(QStringLiteral("preferences setExtensionPaneCurrentCat %1").arg(item ? item->uuid() : 0));
                     });

    // Starts from a copy of the present backend, so entries that are not replaced below keep
    // working as before. The replacements return true, which tells the caller that the opening
    // succeeded.
    UrlOpener::Backend recorder = UrlOpener::backend();
    recorder.openExternally = [](const QUrl &url) {
        // Only an existing local directory counts as "folder"; a local file such as an index.html
        // is listed as "browser", like a web address.
        const bool folder = url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
        opened(folder ? QStringLiteral("folder") : QStringLiteral("browser"),
               url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : url.toString());
        return true;
    };
    recorder.reveal = [](const QString &path) {
        opened(QStringLiteral("folder"), path);
        return true;
    };
    recorder.openTerminal = [] {
        opened(QStringLiteral("terminal"), QString());
        return true;
    };
    UrlOpener::setBackend(recorder);

    std::unique_ptr<KPLLibraryWindowController> window(KPLLibraryWindowController::windowControllerByStoryboard());
    window->setLibraryURL(library);
    // No pointer is kept here, since the sheet hands itself to the window through addSheetOwner().
    new EpubSheet(window.get());
    window->loadWindow();
    window->window()->resize(1100, 700);
    window->makeKeyAndOrderFront(nullptr);
    KPLTreeViewController *tree = window->libraryTreeVC();
    // Steps look items up by id, so none may run before the tree is ready. The wait gives up after
    // 60 seconds.
    if (!DevCommand::waitFor([&] { return tree->isTreeViewReady(); }, 60000)) {
        return DevCommand::fail(QStringLiteral("the window did not show its tree"));
    }
    WindowCommands commands;
    commands.window = window.get();
    tree->setWindowCommands(&commands);
    // Stands in for the keyboard: the tree reads this variable through the lambda, so a "drop"
    // step changes it and no key events are needed.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    tree->setModifiersSource([&modifiers] { return modifiers; });
    const std::shared_ptr<KPLDBManager> db = window->dbManager();
    KPLListViewController *list = window->libraryListVC();

    QJsonArray posted;
    QObject listener;
    NotificationCenter::defaultCenter().addObserver(&listener, QString(), [&posted](const Notification &n) {
        // Left out of the record, so that changed settings do not show up among a step's notices.
        if (n.name == QLatin1String("MyPreferencesDidChangeNotification")) {
            return;
        }
        QJsonObject info;
        for (auto it = n.userInfo.cbegin(); it != n.userInfo.cend(); ++it) {
            // Strings are excluded although they convert to numbers, so "12" stays a string in the
            // output. Other convertible values become numbers, and a bool is thus printed as 1 or
            // 0.
            info.insert(it.key(), it.value().canConvert<qint64>() && it.value().typeId() != QMetaType::QString
                                      ? QJsonValue(double(it.value().toLongLong()))
                                      : QJsonValue::fromVariant(it.value()));
        }
        posted.append(QJsonObject{{QStringLiteral("name"), n.name}, {QStringLiteral("userInfo"), info}});
    });
    // The tree's choice reaches its window as a signal; it is listed as the notice it was.
    QObject::connect(tree, &KPLTreeViewController::selectionDidChange, &listener, [&posted](qint64 uuid) {
        posted.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("kKPLTreeViewControllerSelectionDidChangeNotification")},
                                  {QStringLiteral("userInfo"), QJsonObject{{QStringLiteral("uuid"), double(uuid)}}}});
    });

    // Turns an id from a step into a tree index. The id 0 means the first root row, which lets
    // "drag" and "drop" aim at the top level. Text that is not a number and an id not in the tree
    // both set *ok to false.
    auto node = [&](const QString &text, bool *ok) -> QModelIndex {
        bool isNumber = false;
        const qint64 id = text.toLongLong(&isNumber);
        if (!isNumber) {
            *ok = false;
            return {};
        }
        const QModelIndex index = id == 0 ? tree->treeController()->index(0, 0) : tree->indexOfUUID(id);
        *ok = index.isValid();
        if (index.isValid()) {
            // Opens all ancestors, so an item inside a collapsed category is shown as it would be
            // for a user who clicks or drags it.
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) {
                tree->outlineView()->expand(up);
            }
        }
        return index;
    };
    // The menu actions take no item as argument; they work on the clicked index, which is why the
    // steps that run one call this first.
    auto click = [&](const QString &text, bool *ok) {
        const QModelIndex index = node(text, ok);
        tree->setClickedIndex(index);
        return index;
    };
    // Looks in the popover open at this moment, so "set", "pick" and "return" need an earlier step
    // that opened one. Null covers both no popover and no such outlet.
    auto currentField = [&](const QString &outlet) -> QWidget * {
        KPLCatEditBaseViewController *controller = tree->showCatEditCurrentPopover();
        return controller ? controller->view()->findChild<QWidget *>(outlet) : nullptr;
    };

    QJsonArray steps;
    // Starts at 1, because args[0] is the library folder.
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString step = args[i];
        const QStringList w = words(step);
        const QString verb = w.value(0);
        // Also discards what was recorded while the window loaded, so the first step reports only
        // its own effects.
        posted = QJsonArray();
        alerts->recorded = QJsonArray();
        calls = QJsonArray();
        openedNow = QJsonArray();
        // The counter covers the whole process, so the step's share is the difference taken at its
        // end.
        const qint64 commitsBefore = SqlConnection::committedWriteTransactions();
        QString result = QStringLiteral("ok");
        bool ok = true;
        bool waitTimers = false;
        QStringList a;
        auto bad = [&](const QString &why) { return DevCommand::fail(QStringLiteral("step \"%1\": %2").arg(step, why)); };

        // takeWords() is part of each condition, so a known verb with the wrong number of
        // arguments falls through the chain and ends in the usage error. It runs only after the
        // verb matched, so `a` holds the arguments of that verb.
        if (verb == QLatin1String("new-top") && takeWords(step, 1, false, &a)
            && (a[0] == QLatin1String("general") || a[0] == QLatin1String("site"))) {
            result = tree->newTopCategoryIsStaticSite(a[0] == QLatin1String("site")) ? QStringLiteral("ok") : QStringLiteral("none");
        } else if (verb == QLatin1String("new-sub") && takeWords(step, 1, false, &a)) {
            const QModelIndex index = click(a[0], &ok);
            if (!ok) {
                return bad(QStringLiteral("no tree item %1").arg(a[0]));
            }
            result = tree->newCategoryWithTreeNode(index) ? QStringLiteral("ok") : QStringLiteral("none");
        } else if (verb == QLatin1String("delete") && takeWords(step, 1, false, &a)) {
            click(a[0], &ok);
            if (!ok) {
                return bad(QStringLiteral("no tree item %1").arg(a[0]));
            }
            tree->deleteCategoryMenuAction(nullptr);
            // Judged by the tree itself: if the item is still there, for instance because the
            // queued answer declined, the result is "none".
            result = tree->indexOfUUID(a[0].toLongLong()).isValid() ? QStringLiteral("none") : QStringLiteral("ok");
        } else if (verb == QLatin1String("drag") && takeWords(step, 3, false, &a)) {
            QList<QPersistentModelIndex> dragged;
            for (const QString &id : a[0].split(QLatin1Char(','))) {
                const QModelIndex index = node(id, &ok);
                if (!ok) {
                    return bad(QStringLiteral("no tree item %1").arg(id));
                }
                // Persistent indexes follow their items when rows move. Plain ones could point at
                // other items once the first of several dragged categories has been moved.
                dragged << QPersistentModelIndex(index);
            }
            const QModelIndex target = node(a[1], &ok);
            if (!ok) {
                return bad(QStringLiteral("no tree item %1").arg(a[1]));
            }
            QMimeData data;
            // The data is empty, as the type alone marks this as a tree drag; the items themselves
            // travel through setDraggedNodes().
            data.setData(kKPL_LIB_TREE_PASTEBOARD_TYPE, QByteArray());
            tree->setDraggedNodes(dragged);
            // acceptDrop() runs only if validateDrop() allows the drop, so a refused drag leaves
            // the tree as it was.
            const bool accepted = tree->validateDrop(&data, true, target, a[2].toInt()) != Qt::IgnoreAction
                                  && tree->acceptDrop(&data, true, target, a[2].toInt());
            // Cleared after a refusal as well, so no later drop sees these items.
            tree->setDraggedNodes({});
            result = accepted ? QStringLiteral("ok") : QStringLiteral("refused");
        } else if (verb == QLatin1String("drop") && (w.size() == 4 || w.size() == 6)) {
            QVariantList documentsDropped;
            // "41:1,42:0" becomes two maps, uuid 41 with state 1 and uuid 42 with state 0. An
            // entry without a colon gets state 0.
            for (const QString &entry : w[1].split(QLatin1Char(','))) {
                documentsDropped << QVariantMap{{QStringLiteral("uuid"), entry.section(QLatin1Char(':'), 0, 0).toLongLong()},
                                                {QStringLiteral("state"), entry.section(QLatin1Char(':'), 1, 1).toLongLong()}};
            }
            const QModelIndex target = node(w[2], &ok);
            if (!ok) {
                return bad(QStringLiteral("no tree item %1").arg(w[2]));
            }
            modifiers = w[3] == QLatin1String("ctrl") ? Qt::ControlModifier
                        : w[3] == QLatin1String("alt") ? Qt::AltModifier
                                                       : Qt::NoModifier;
            // The optional pair says what the document list is showing, a tag for "list-tag" and
            // otherwise a category. It is not put back afterwards, so later drops see the same
            // source until another pair is given.
            if (w.size() == 6) {
                list->setIsFetchTag(w[4] == QLatin1String("list-tag"));
                list->setFetchUUID(w[5].toLongLong());
                list->setFetchInCatUUID(0);
            }
            QMimeData data;
            data.setData(kKPL_LIB_DOC_PASTEBOARD_TYPE, Archive::keyedDataWithRootObject(documentsDropped));
            // The position is -1 because documents are dropped on the category itself, not between
            // its children.
            const bool accepted = tree->validateDrop(&data, false, target, -1) != Qt::IgnoreAction
                                  && tree->acceptDrop(&data, false, target, -1);
            // Reset at once, so the following steps do not run as if the key were still held.
            modifiers = Qt::NoModifier;
            result = accepted ? QStringLiteral("ok") : QStringLiteral("refused");
        } else if (verb == QLatin1String("export-md") && takeWords(step, 2, true, &a)) {
            click(a[0], &ok);
            if (!ok) {
                return bad(QStringLiteral("no tree item %1").arg(a[0]));
            }
            // Queued before the action runs, because the action asks for the folder while it is
            // running. An unknown item has already returned by now, so no answer is left over for
            // a later step.
            panel->queueOpenAnswer({QFileInfo(a[1]).absoluteFilePath()});
            tree->exportToMarkdownMenuAction(nullptr);
        } else if ((verb == QLatin1String("export-pdf") || verb == QLatin1String("export-epub") || verb == QLatin1String("edit")
                    || verb == QLatin1String("build") || verb == QLatin1String("rebuild") || verb == QLatin1String("build-preview")
                    || verb == QLatin1String("preview") || verb == QLatin1String("reveal") || verb == QLatin1String("publish"))
                   && takeWords(step, 1, false, &a)) {
            click(a[0], &ok);
            if (!ok) {
                return bad(QStringLiteral("no tree item %1").arg(a[0]));
            }
            // Has to hold each verb named in the condition above; one added only there would call
            // performAction() with an empty name.
            static const QHash<QString, QString> actions{
                {QStringLiteral("export-pdf"), QStringLiteral("exportToPDFMenuAction:")},
                {QStringLiteral("export-epub"), QStringLiteral("exportToEpubMenuAction:")},
                {QStringLiteral("edit"), QStringLiteral("settingCatButtonAction:")},
                {QStringLiteral("build"), QStringLiteral("buildSiteAction:")},
                {QStringLiteral("rebuild"), QStringLiteral("clearAndRebuildSiteAction:")},
                {QStringLiteral("build-preview"), QStringLiteral("buildAndPreviewSiteAction:")},
                {QStringLiteral("preview"), QStringLiteral("previewSiteAction:")},
                {QStringLiteral("reveal"), QStringLiteral("openBuildPathInFinderAction:")},
                {QStringLiteral("publish"), QStringLiteral("runShellScriptAction:")}};
            tree->performAction(actions.value(verb));
            waitTimers = verb == QLatin1String("publish");
        } else if (verb == QLatin1String("set") && takeWords(step, 2, true, &a)) {
            auto *field = qobject_cast<QLineEdit *>(currentField(a[0]));
            if (!field) {
                return bad(QStringLiteral("no text field %1 in the popover").arg(a[0]));
            }
            // As typed: the field's edit signals run.
            field->selectAll();
            // insert() replaces the selected text as an edit and so emits textEdited, which
            // setText() does not. With nothing to insert, del() removes the selection.
            if (a[1].isEmpty()) {
                field->del();
            } else {
                field->insert(a[1]);
            }
        } else if (verb == QLatin1String("pick") && takeWords(step, 2, false, &a)) {
            auto *popUp = qobject_cast<QComboBox *>(currentField(a[0]));
            // Searches by the number stored with the item, so the step does not depend on the
            // label. A missing pop-up and a missing item both give -1.
            const int index = popUp ? popUp->findData(QVariant::fromValue(a[1].toULongLong())) : -1;
            if (index < 0) {
                return bad(QStringLiteral("no item %1 in pop-up %2").arg(a[1], a[0]));
            }
            popUp->setCurrentIndex(index);
            // setCurrentIndex() does not emit activated, which Qt reserves for a choice made by
            // the user, so it is emitted here to run the handlers of such a choice.
            emit popUp->activated(index);
        } else if (verb == QLatin1String("press") && takeWords(step, 1, false, &a)) {
            KPLCatEditBaseViewController *controller = tree->showCatEditCurrentPopover();
            // Finds the method by name at run time. It has to be a slot or invokable and take one
            // QObject pointer; otherwise invokeMethod() returns false and the step fails. ACTION
            // is the bare name, without parentheses.
            if (!controller || !QMetaObject::invokeMethod(controller, a[0].toLatin1().constData(), Q_ARG(QObject *, nullptr))) {
                return bad(QStringLiteral("the popover has no action %1").arg(a[0]));
            }
        } else if (verb == QLatin1String("return") && takeWords(step, 1, false, &a)) {
            auto *field = qobject_cast<QLineEdit *>(currentField(a[0]));
            if (!field) {
                return bad(QStringLiteral("no text field %1 in the popover").arg(a[0]));
            }
            // Sent straight to the field, so it works without keyboard focus and has been handled
            // when sendEvent() returns.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
            QApplication::sendEvent(field, &press);
        } else if (verb == QLatin1String("close") && w.size() == 1) {
            if (KPLCatEditBaseViewController *controller = tree->showCatEditCurrentPopover()) {
                controller->closePopover();
            } else {
                result = QStringLiteral("none");
            }
        } else if (verb == QLatin1String("script") && w.size() == 5) {
            // Read before anything is written, so an unreadable file leaves the stored settings
            // alone. FILE is a single word and cannot contain spaces.
            QFile file(w[4]);
            if (!file.open(QIODevice::ReadOnly)) {
                return bad(QStringLiteral("cannot read %1").arg(w[4]));
            }
            const QString folder = delegate.libraryModeMetaDataURLByLibURL(library).toLocalFile();
            // "script 12 0 1 pub.sh" stores the text of pub.sh with beforeAction 0 and isShow true
            // in publish-sh-12.data. The id is not looked up in the tree.
            const QVariantMap settings{{QStringLiteral("sh"), QString::fromUtf8(file.readAll())},
                                       {QStringLiteral("beforeAction"), w[2].toLongLong()},
                                       {QStringLiteral("isShow"), w[3] == QLatin1String("1") || w[3] == QLatin1String("true")}};
            QDir().mkpath(folder);
            if (!Archive::writeFile(QDir(folder).filePath(QStringLiteral("publish-sh-%1.data").arg(w[1])),
                                    Archive::keyedDataWithRootObject(settings))) {
                return bad(QStringLiteral("cannot write the publish script settings"));
            }
        } else if (verb == QLatin1String("answer") && w.size() == 2 && w[1].toInt() >= 1) {
            // Steps count buttons from 1 and the queue from 0, so "answer 2" stores 1. It has to
            // come before the step that raises the alert. Text that is not a number converts to 0
            // and ends in the usage error.
            alerts->answers << w[1].toInt() - 1;
        } else if (verb == QLatin1String("input") && takeWords(step, 1, true, &a)) {
            alerts->input = a[0];
        } else {
            return DevCommand::fail(QStringLiteral("unknown step \"%1\"; usage: ui %2").arg(step, QString::fromLatin1(kUsage)));
        }

        // The step's builds, queued work and timers run to their end.
        devUiRunFor(30);
        // The outcome is not tested: a build still running after 60 seconds does not fail the
        // step, and the record shows the state reached by then.
        DevCommand::waitFor([&] { return tree->runningBuilds() == 0; }, 60000);
        // Leaves time for what a finished build queues in turn; "publish" gets 2.2 seconds for its
        // timers.
        devUiRunFor(waitTimers ? 2200 : 30);

        const KPLCatTreeItemPtr selected = tree->selectedItem();
        // The clipboard is not cleared between steps, so text copied by one step appears in later
        // records until it is replaced.
        const QString clipboard = QGuiApplication::clipboard()->text();
        steps.append(QJsonObject{
            {QStringLiteral("step"), step},
            {QStringLiteral("result"), result},
            {QStringLiteral("commits"), idValue(SqlConnection::committedWriteTransactions() - commitsBefore)},
            {QStringLiteral("posted"), posted},
            {QStringLiteral("alerts"), alerts->recorded},
            {QStringLiteral("opened"), openedNow},
            {QStringLiteral("clipboard"), clipboard},
            {QStringLiteral("message"), tree->lbMsg()->text()},
            {QStringLiteral("selected"), selected ? idValue(selected->uuid()) : QJsonValue()},
            {QStringLiteral("popover"), popoverJson(tree)},
            {QStringLiteral("calls"), calls}});
    }
    // Done before the output and the closing of the window, so notices sent from here on no longer
    // reach `listener` and `posted`.
    NotificationCenter::defaultCenter().removeObserver(&listener);
    const QJsonObject out{{QStringLiteral("steps"), steps}, {QStringLiteral("tree"), treeJson(tree)}};
    DevCommand::out(QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Indented)));
    // The tree holds a plain pointer to `commands`, a local object, so it is taken away before
    // that object goes.
    tree->setWindowCommands(nullptr);
    g_calls = nullptr;
    g_opened = nullptr;
    UrlOpener::resetBackend();
    // Closed by hand while `modifiers`, `listener` and the other locals declared after the window
    // still exist; left to the end of the scope, it would outlive them. `tree` and `list` must not
    // be used after this.
    window.reset();
    return 0;
}

// A namespace-scope object, so the verb, its usage text and runTree() are handed over during
// static initialisation, before main() starts.
DevUiVerb treeVerb("tree", kUsage, runTree);

} // namespace

} // namespace CmdUiTree
