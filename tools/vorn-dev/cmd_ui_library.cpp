// vorn-dev ui library DIR ...: a library window on the library DIR (the run's main library),
// off-screen, driven as a user drives it; prints its tree, list and tabs and writes a picture.
#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"

#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLQuickLookPanel.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"
#include "app/KPLDocumentController.h"
#include "app/WindowRectText.h"

#include "editor/KPLEditorTabItem.h"
#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "launch/VornComposition.h"
#include "app/KPLBrowserNotifications.h"
#include "app/KPLDocument.h"
#include "app/QueuedFilePanel.h"
#include "platform/Archive.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryFileNumber.h"
#include "platform/ActionDispatcher.h"
#include "platform/NotificationCenter.h"
#include "platform/WindowPlacement.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>

namespace CmdUiLibrary {

namespace {

// One text serves two callers: parse puts it into its error messages, and the registration at the
// end of the file passes it on. parse reads it with fromLatin1, so it has to stay within Latin-1.
// The steps run in a fixed order, not the order typed, which is why the text spells that order out
// for the search steps.
const char kUsage[] = "library DIR [--size WxH] [--dark] [--expand UUID]... [--select UUID] [--row N] "
                      "[--double-click N] [--type TEXT] [--refresh] [--rename UUID:NAME] [--apply-state FILE] "
                      "[--mode-tab N:MODE] [--new-window N] [--print-state] [--cmd CMD[@ROWS]]... --shot PNG\n"
                      "  --cmd runs last, in order. ROWS: I,J selects those list rows first; c:N opens the menu on\n"
                      "  unselected row N. CMD: new[:UUID] (UUID: the clicked tree item), import:PATH,... (none\n"
                      "  cancels), export-current:DIR, open-tab, open-window, note-link, export-md:DIR, export-pdf,\n"
                      "  export-epub, trash, put-back, delete, ctrl-delete, empty-trash:ok|cancel, group,\n"
                      "  default-order:N, order:N, drop:R[:ok|cancel], drag-out. Prints cmd CMD, then alert\n"
                      "  TITLE<TAB>TEXT (line breaks as \\n), clipboard JSON-STRING|unchanged, new ID, imported\n"
                      "  ID<TAB>SOURCE, pdf ID..., epub ID..., exported NAME, posted NAME JSON; drag-out prints mime,\n"
                      "  uri, payload JSON and actions lines.\n"
                      "  Then, in this order: [--search TEXT [--gap-ms N]] [--focus-list] [--clear] [--tags-menu]\n"
                      "  [--choose-tag ID | --choose-tag-in ID] [--note-link] [--quick-look PATH...]. --search types\n"
                      "  TEXT a character at a time (N ms apart, default 30) and waits until the list settles;\n"
                      "  --focus-list moves into the list after the last keystroke. Prints menu title TEXT, menu\n"
                      "  item ID TEXT, menu -, enabled 0|1 and clipboard JSON|unchanged, quicklook CURRENT<TAB>N,\n"
                      "  and at the end header TEXT|-, requests N, highlight WORD..., focus tree|list|search|editor.\n"
                      "  A library without documents opens a window without one.";

// What the command line asked for, filled by parse and only read afterwards. The optional fields
// keep "not given" apart from values that are valid in themselves, such as row 0 or an empty text
// to type. The list fields gather repeated options in the order typed; for the single ones a later
// option replaces an earlier one.
struct Options {
    QString dir;
    QSize size{1100, 700};
    bool dark = false;
    QList<qint64> expand;
    std::optional<qint64> select;
    std::optional<int> row;
    std::optional<int> doubleClick;
    std::optional<QString> type;
    bool refresh = false;
    // The category's uuid and its new name; parse accepts only uuids above 1000 and a name that is
    // not empty.
    std::optional<std::pair<qint64, QString>> rename;
    QString applyState;
    // Pairs of tab number, counted from 0, and layout 0 to 2. Whether the tab exists is checked
    // only when the step runs, because the tabs are not known before the window is up.
    QList<std::pair<int, qint64>> modeTabs;
    std::optional<int> newWindow;
    bool printState = false;
    QStringList commands;
    QString shot;
    std::optional<QString> search;
    // The pause between two typed characters, not after the last one: at 30 a three-letter search
    // spends about 60 ms on pauses.
    int gapMs = 30;
    bool focusList = false;
    bool clear = false;
    bool tagsMenu = false;
    // The two tag choices exclude each other. They may name the same id, since the tags menu can
    // hold a tag both before and after its first separator; which field is set tells
    // runSearchSteps the part to look in.
    std::optional<qint64> chooseTag;
    std::optional<qint64> chooseTagIn;
    bool noteLink = false;
    QStringList quickLook;
};

// parse checks the name of each --cmd against this list, while runCommand picks the work by
// comparing the same names one after another. Keep the two in step: a name added here without a
// branch there would print its cmd line and do nothing, and a branch without an entry here could
// not be reached.
const QStringList kCommandNames{
    QStringLiteral("new"),        QStringLiteral("import"),      QStringLiteral("export-current"),
    QStringLiteral("open-tab"),   QStringLiteral("open-window"), QStringLiteral("note-link"),
    QStringLiteral("export-md"),  QStringLiteral("export-pdf"),  QStringLiteral("export-epub"),
    QStringLiteral("trash"),      QStringLiteral("put-back"),    QStringLiteral("delete"),
    QStringLiteral("ctrl-delete"), QStringLiteral("empty-trash"), QStringLiteral("group"),
    QStringLiteral("default-order"), QStringLiteral("order"),    QStringLiteral("drop"),
    QStringLiteral("drag-out")};

// Fills the options from the arguments and returns an error text, or an empty one when all is
// well. Options without a value are handled first and skip the rest of the loop body; what remains
// takes exactly the next argument as its value, even if that starts with two dashes. The checks
// that involve several options, or the library on disk, wait until everything is read.
QString parse(const QStringList &args, Options *o)
{
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--"))) {
        return QStringLiteral("usage: ui %1").arg(QString::fromLatin1(kUsage));
    }
    // Made absolute at once, so the paths built from it later do not depend on the current folder.
    o->dir = QFileInfo(args[0]).absoluteFilePath();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &option = args[i];
        if (option == QLatin1String("--dark")) {
            o->dark = true;
            continue;
        }
        if (option == QLatin1String("--refresh")) {
            o->refresh = true;
            continue;
        }
        if (option == QLatin1String("--print-state")) {
            o->printState = true;
            continue;
        }
        // The chain of conditions selects the field as an lvalue, and the assignment after it sets
        // just that one. The last field, noteLink, is reached by elimination, so a further flag
        // needs both a test here and a place in the chain.
        if (option == QLatin1String("--focus-list") || option == QLatin1String("--clear")
            || option == QLatin1String("--tags-menu") || option == QLatin1String("--note-link")) {
            (option == QLatin1String("--focus-list") ? o->focusList
             : option == QLatin1String("--clear")    ? o->clear
             : option == QLatin1String("--tags-menu") ? o->tagsMenu
                                                      : o->noteLink) = true;
            continue;
        }
        // Takes all following arguments up to the next one that starts with two dashes. In
        // "--quick-look a.md b.md --shot x.png" it takes the first two and leaves --shot for the
        // next turn of the loop.
        if (option == QLatin1String("--quick-look")) {
            while (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1String("--"))) {
                o->quickLook << QFileInfo(args[++i]).absoluteFilePath();
            }
            if (o->quickLook.isEmpty()) {
                return QStringLiteral("--quick-look needs at least one PATH");
            }
            continue;
        }
        if (i + 1 >= args.size()) {
            return QStringLiteral("%1 needs a value").arg(option);
        }
        // Moves the index past the value, so the loop goes on with the next option.
        const QString value = args[++i];
        bool ok = false;
        if (option == QLatin1String("--size")) {
            // "800x600" splits into 800 and 600 and passes; "800" alone leaves the height
            // unreadable, and "800x600x2" has three parts, so both are refused. The size is stored
            // before the test, which does no harm because a refusal ends the run.
            const QStringList parts = value.split(QLatin1Char('x'));
            bool w = false, h = false;
            o->size = QSize(parts.value(0).toInt(&w), parts.value(1).toInt(&h));
            if (parts.size() != 2 || !w || !h || o->size.width() < 200 || o->size.height() < 150) {
                return QStringLiteral("--size takes WxH (at least 200x150), not %1").arg(value);
            }
        } else if (option == QLatin1String("--expand") || option == QLatin1String("--select")) {
            const qint64 uuid = value.toLongLong(&ok);
            if (!ok) {
                return QStringLiteral("%1 needs a uuid, not %2").arg(option, value);
            }
            if (option == QLatin1String("--expand")) {
                o->expand << uuid;
            } else {
                o->select = uuid;
            }
        } else if (option == QLatin1String("--row") || option == QLatin1String("--double-click")) {
            const int row = value.toInt(&ok);
            if (!ok || row < 0) {
                return QStringLiteral("%1 needs a row number, not %2").arg(option, value);
            }
            (option == QLatin1String("--row") ? o->row : o->doubleClick) = row;
        } else if (option == QLatin1String("--type")) {
            o->type = value;
        } else if (option == QLatin1String("--rename")) {
            // Splits at the first colon only, so "1005:a:b" renames 1005 to "a:b". Without a colon
            // the position is -1 and the test below refuses the value.
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            const qint64 uuid = value.left(colon).toLongLong(&ok);
            if (colon < 0 || !ok || uuid <= 1000 || value.mid(colon + 1).isEmpty()) {
                return QStringLiteral("--rename takes UUID:NAME of a category, not %1").arg(value);
            }
            o->rename = std::pair{uuid, value.mid(colon + 1)};
        } else if (option == QLatin1String("--apply-state")) {
            o->applyState = value;
        } else if (option == QLatin1String("--mode-tab")) {
            // "1:2" asks for layout 2 in the second tab. Both numbers must be readable and there
            // may be no third part.
            const QStringList parts = value.split(QLatin1Char(':'));
            bool tabOk = false, modeOk = false;
            const int tab = parts.value(0).toInt(&tabOk);
            const qint64 mode = parts.value(1).toLongLong(&modeOk);
            if (parts.size() != 2 || !tabOk || !modeOk || tab < 0 || mode < 0 || mode > 2) {
                return QStringLiteral("--mode-tab takes N:MODE (MODE 0, 1 or 2), not %1").arg(value);
            }
            o->modeTabs.append({tab, mode});
        } else if (option == QLatin1String("--new-window")) {
            const int row = value.toInt(&ok);
            if (!ok || row < 0) {
                return QStringLiteral("--new-window needs a row number, not %1").arg(value);
            }
            o->newWindow = row;
        } else if (option == QLatin1String("--cmd")) {
            // Cuts the rows and then the argument off to get the bare name: "drop:2:cancel@0,1"
            // gives "drop:2:cancel", then "drop". Only the name is checked here; arguments and
            // rows are checked when the command runs, since they depend on the window's contents
            // at that moment.
            const QString name = value.section(QLatin1Char('@'), 0, 0).section(QLatin1Char(':'), 0, 0);
            if (!kCommandNames.contains(name)) {
                return QStringLiteral("--cmd: unknown command %1 (one of %2)").arg(value, kCommandNames.join(QLatin1Char(' ')));
            }
            o->commands << value;
        } else if (option == QLatin1String("--search")) {
            o->search = value;
        } else if (option == QLatin1String("--gap-ms")) {
            o->gapMs = value.toInt(&ok);
            if (!ok || o->gapMs < 0) {
                return QStringLiteral("--gap-ms needs milliseconds, not %1").arg(value);
            }
        } else if (option == QLatin1String("--choose-tag") || option == QLatin1String("--choose-tag-in")) {
            const qint64 tag = value.toLongLong(&ok);
            if (!ok) {
                return QStringLiteral("%1 needs a tag id, not %2").arg(option, value);
            }
            (option == QLatin1String("--choose-tag") ? o->chooseTag : o->chooseTagIn) = tag;
        } else if (option == QLatin1String("--shot")) {
            o->shot = value;
        } else {
            // Both texts go into one arg call, which fills the two places together, so a percent
            // sign in the unknown option is not taken for a place marker.
            return QStringLiteral("unknown option %1; usage: ui %2").arg(option, QString::fromLatin1(kUsage));
        }
    }
    if (o->shot.isEmpty()) {
        return QStringLiteral("--shot PNG is required");
    }
    if (o->chooseTag && o->chooseTagIn) {
        return QStringLiteral("--choose-tag and --choose-tag-in exclude each other");
    }
    // The last check, and the only one that looks at the disk. It needs both the database file and
    // the docs folder, so a mistyped DIR ends the run before any window is made.
    if (!QFileInfo(o->dir + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(o->dir + QStringLiteral("/docs")).isDir()) {
        return QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(args[0]);
    }
    return {};
}

// The newest document of the library: the window opens on it.
QString newestDocument(const QString &dir)
{
    QStringList entries = QDir(dir + QStringLiteral("/docs")).entryList({QStringLiteral("*.md")}, QDir::Files);
    std::stable_sort(entries.begin(), entries.end(), [](const QString &a, const QString &b) {
        return LibraryFileNumber::fromFileName(a) > LibraryFileNumber::fromFileName(b);
    });
    return entries.isEmpty() ? QString() : dir + QStringLiteral("/docs/") + entries.first();
}

// Joins the text of all the title's runs and drops their styling. The tree's own count setting is
// passed on, so the printed row carries an item count exactly when the tree is set to show one.
QString treeTitle(KPLTreeViewController *tree, const KPLBaseTreeItem *item)
{
    QString text;
    for (const KPLTreeRowTitle::Run &run : tree->getAttributeStringWithCatTreeItem(item, tree->isShowItemCount()).runs) {
        text += run.text;
    }
    return text;
}

// The output puts one record on a line and separates some fields by tabs, so a tab or line break
// inside a title would break the record for whoever reads it. Each becomes one space: a title of
// "a", tab, "b" prints as "a b".
QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The layout of a tab: its pane's, or the one its pane will start in.
qint64 tabMode(const KPLEditorTabItem *tab)
{
    return tab->VC() ? tab->VC()->editorAreaViewState()
                     : tab->editorAreaState().value_or(MyPreferences::sharedInstance()->editorAreaViewState());
}

// Position and size come from Qt's geometry, which leaves out the frame the window system draws
// around the window.
QString windowLine(KPLLibraryWindowController &window, int number)
{
    const QRect frame = window.window()->geometry();
    return QStringLiteral("window %1 %2 %3 %4 %5\n").arg(number).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

// Prints a line for each tab, then the tabs' file base names on one line, then the document in the
// editor. The id after "current" comes from the editor's document, not from the tab list; it is
// "none" when there is no editor or the editor has no document.
QString tabLines(KPLLibraryWindowController &window)
{
    QString out;
    QStringList tabs;
    for (const KPLEditorTabItem *tab : window.libraryEditorArea()->editorViewsArr()) {
        tabs << QFileInfo(tab->uuid()).completeBaseName();
        out += QStringLiteral("tab\t%1\t%2\t%3\n").arg(tab->artUUID()).arg(oneLine(tab->title())).arg(tabMode(tab));
    }
    // The trim removes the space left after the word when there are no tabs, so an empty list
    // prints as plain "tabs". The "expanded" and "highlight" lines are built the same way.
    out += (QStringLiteral("tabs ") + tabs.join(QLatin1Char(' '))).trimmed() + QLatin1Char('\n');
    KPLEditorViewController *editor = window.editorVC();
    KPLDocument *doc = editor ? editor->doc() : nullptr;
    out += QStringLiteral("current %1\n").arg(doc ? QString::number(doc->libraryDocumentUUID()) : QStringLiteral("none"));
    return out;
}

// Builds the main block of the output from what the tree and the list hold at the time of the
// call. It changes neither of them, so it can be called at any point once the tree is ready.
QString describe(KPLLibraryWindowController &window, const QString &dir)
{
    QString out = windowLine(window, 1);
    KPLTreeViewController *tree = window.libraryTreeVC();
    KPLTreeOutlineView *outline = tree->outlineView();
    KPLTreeController *model = tree->treeController();
    QStringList expanded;
    // indexBelow walks the rows as the view lays them out, so the children of a collapsed item are
    // left out. An item's row is printed here only if all its ancestors are expanded.
    for (QModelIndex index = model->index(0, 0); index.isValid(); index = outline->indexBelow(index)) {
        const auto item = KPLTreeViewController::itemAt(index);
        if (!item) {
            continue;
        }
        out += QStringLiteral("row %1 %2\n").arg(item->uuid()).arg(treeTitle(tree, item.get()));
        if (outline->isExpanded(index)) {
            expanded << QString::number(item->uuid());
        }
    }
    const auto selected = tree->selectedItem();
    out += QStringLiteral("selected %1\n").arg(selected ? QString::number(selected->uuid()) : QStringLiteral("none"));
    out += (QStringLiteral("expanded ") + expanded.join(QLatin1Char(' '))).trimmed() + QLatin1Char('\n');

    const QDir docs(dir + QStringLiteral("/docs"));
    for (const KPLListDataItemPtr &entry : window.libraryListVC()->listContent()) {
        auto *row = dynamic_cast<KPLLibraryListDataItem *>(entry.get());
        // Group headings, rows of another type and rows without a document record are passed over,
        // so the printed lines can be fewer than the rows of the list. Do not use a line's
        // position as a row number for --row or --cmd.
        if (!row || row->isGroup() || !row->art()) {
            continue;
        }
        // Rows not drawn yet have no title: read it for printing.
        const auto shown = std::static_pointer_cast<KPLLibraryListDataItem>(row->copy());
        if (shown->title().isEmpty()) {
            shown->setupTitleAndContentWithFileURL(
                QUrl::fromLocalFile(docs.filePath(QStringLiteral("%1.md").arg(row->art()->uuid()))));
        }
        // The title and the excerpt go in through one arg call, so a "%3" inside a title stays
        // text instead of being replaced by the excerpt.
        out += QStringLiteral("list\t%1\t%2\t%3\n").arg(row->art()->uuid()).arg(oneLine(shown->title()), oneLine(shown->content()));
    }
    out += tabLines(window);
    return out;
}

// The second window's block: its frame, tabs, current document and selected tree item.
QString describeSecond(KPLLibraryWindowController &window)
{
    QString out = windowLine(window, 2) + tabLines(window);
    const auto selected = window.libraryTreeVC()->selectedItem();
    out += QStringLiteral("selected %1\n").arg(selected ? QString::number(selected->uuid()) : QStringLiteral("none"));
    return out;
}

// A state record read from JSON: numbers as JSON gives them, the library folder as a URL.
std::optional<QVariantMap> readState(const QString &path, QString *error)
{
    std::optional<QVariantMap> read = DevCommand::readJsonObject(path, error);
    if (!read) {
        return std::nullopt;
    }
    QVariantMap record = *read;
    if (record.contains(QStringLiteral("libURL"))) {
        record.insert(QStringLiteral("libURL"), QUrl(record.value(QStringLiteral("libURL")).toString()));
    }
    return record;
}

// The document the launch restore opens for a record: its current one, else the first tab whose
// file is there; empty when none is.
QString restoredDocument(const QVariantMap &record, const QString &dir)
{
    QList<qint64> ids{record.value(QStringLiteral("currentDocUUID")).toLongLong()};
    for (const QVariant &tab : record.value(QStringLiteral("openedTabs")).toList()) {
        ids << tab.toMap().value(QStringLiteral("artUUID")).toLongLong();
    }
    for (const qint64 id : ids) {
        const QString path = QStringLiteral("%1/docs/%2.md").arg(dir).arg(id);
        if (id > 0 && QFileInfo(path).isFile()) {
            return path;
        }
    }
    return {};
}

// The export sheets of the run: they say what they were given to export and are begun on the
// window as the program's own are.
class ExportSheets : public QObject
{
public:
    explicit ExportSheets(KPLBaseWindowController *window) : m_window(window)
    {
        // Registers this object with the window as a sheet owner before it connects to any
        // request.
        window->addSheetOwner(this);
        connect(window, &KPLBaseWindowController::libraryDocsToPdfRequested, this,
                [this](const QList<QUrl> &docs, const QUrl &) {
                    QStringList ids;
                    for (const QUrl &doc : docs) {
                        // Library files are named by document id, so the base name is the id:
                        // "docs/12.md" prints as 12.
                        ids << QFileInfo(doc.toLocalFile()).completeBaseName();
                    }
                    DevCommand::out((QStringLiteral("pdf ") + ids.join(QLatin1Char(' '))).trimmed() + QLatin1Char('\n'));
                    m_window->beginSheet(&m_pdf);
                });
        connect(window, &KPLBaseWindowController::libraryListItemsToEpubRequested, this,
                [this](const QList<std::shared_ptr<KPLLibraryListDataItem>> &items, const QUrl &) {
                    QStringList ids;
                    for (const auto &item : items) {
                        // Only document rows have an id to print; null entries, group headings and
                        // rows without a document record are left out of the line.
                        if (item && !item->isGroup() && item->art()) {
                            ids << QString::number(item->art()->uuid());
                        }
                    }
                    DevCommand::out((QStringLiteral("epub ") + ids.join(QLatin1Char(' '))).trimmed() + QLatin1Char('\n'));
                    m_window->beginSheet(&m_epub);
                });
        // The rest of the sheets' requests open an empty sheet.
        connect(window, &KPLBaseWindowController::saveToPdfRequested, this, [this] { m_window->beginSheet(&m_pdf); });
        connect(window, &KPLBaseWindowController::saveToEpubRequested, this, [this] { m_window->beginSheet(&m_epub); });
        connect(window, &KPLBaseWindowController::libraryCategoryToEpubRequested, this,
                [this] { m_window->beginSheet(&m_epub); });
    }

private:
    KPLBaseWindowController *m_window;
    QDialog m_pdf;
    QDialog m_epub;
};

// Gives compact JSON on a single line. Line breaks and quotes inside strings come out escaped, so
// clipboard text of any shape fits on one output line.
QString jsonOf(const QVariant &value)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (json.isObject()) {
        return QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact));
    }
    if (json.isArray()) {
        return QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact));
    }
    // A lone string: as the element of an array, without the brackets.
    const QString array = QString::fromUtf8(QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact));
    // QJsonDocument takes only an object or an array at its top level. The text a"b is therefore
    // written as ["a\"b"], and dropping the first and last character leaves "a\"b". Numbers,
    // booleans and null go the same way.
    return array.mid(1, array.size() - 2);
}

// The menu item of the list's context menu with this title key, or null.
QAction *menuItem(KPLListViewController *list, const QString &key, std::optional<qint64> data = std::nullopt)
{
    for (QAction *item : list->contextMenu()->actions()) {
        if (item->text() == KPLLocalizedTitle(key) && !data) {
            return item;
        }
        if (data && item->isCheckable() && item->data().isValid() && item->data().toLongLong() == *data
            && item->text() != KPLLocalizedString(QStringLiteral("Group By Categories"))) {
            return item;
        }
    }
    return nullptr;
}

// Runs one --cmd; an error, or empty.
QString runCommand(const QString &command, KPLLibraryWindowController &window, QueuedFilePanel &panel,
                   RecordingAlertPresenter &alerts)
{
    DevCommand::out(QStringLiteral("cmd %1\n").arg(command));
    const QString head = command.section(QLatin1Char('@'), 0, 0);
    const QString rowsText = command.contains(QLatin1Char('@')) ? command.section(QLatin1Char('@'), 1) : QString();
    const QString name = head.section(QLatin1Char(':'), 0, 0);
    const QString argument = head.section(QLatin1Char(':'), 1);
    KPLListViewController *list = window.libraryListVC();
    KPLTreeViewController *tree = window.libraryTreeVC();

    // The rows: selected, or the context menu's unselected row.
    QList<int> rows;
    // The row the menu is opened on; -1 stands for no row.
    int clicked = -1;
    // The "c:" form leaves the selection alone, to act as a right click on a row outside it. "c:3"
    // sets the clicked row to 3 and puts only that row in the list of rows.
    if (rowsText.startsWith(QLatin1String("c:"))) {
        bool ok = false;
        clicked = rowsText.mid(2).toInt(&ok);
        if (!ok || clicked < 0 || clicked >= list->model()->rowCount()) {
            return QStringLiteral("no list row %1").arg(rowsText.mid(2));
        }
        rows << clicked;
    } else if (!rowsText.isEmpty()) {
        // Replaces the earlier selection. The rows are added one by one, so an invalid number in
        // the middle returns with the rows before it already selected.
        QItemSelectionModel *selection = list->tableView()->selectionModel();
        selection->clearSelection();
        for (const QString &part : rowsText.split(QLatin1Char(','))) {
            bool ok = false;
            const int row = part.toInt(&ok);
            if (!ok || row < 0 || row >= list->model()->rowCount()) {
                return QStringLiteral("no list row %1").arg(part);
            }
            selection->select(list->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            rows << row;
        }
        // The first row as typed, not the topmost: "4,1" opens the menu on row 4. The list cannot
        // be empty here, because splitting a text that is not empty gives at least one part and
        // each part was either added or refused.
        clicked = rows.first();
    }

    // Sets the number of the button that answers the next question: 1 for "cancel", 0 for anything
    // else, a missing answer included. The commands that use it set 0 again afterwards, so a
    // cancel does not carry over to a later command.
    auto answer = [&alerts](const QString &text) { alerts.setQuestionAnswer(text == QLatin1String("cancel") ? 1 : 0); };
    // Updates the menu for the clicked row, then triggers the item the way a user would. A
    // disabled item does nothing. When the menu lacks the item, the fallback, if there is one, is
    // called directly with the clicked row set; without one nothing happens and no error is
    // reported. So a command that prints only its cmd line may have found no item.
    auto runMenu = [&](const QString &key, std::optional<qint64> data, void (KPLListViewController::*fallback)(QObject *)) {
        list->menuNeedsUpdate(clicked);
        QAction *item = menuItem(list, key, data);
        if (item && item->isEnabled()) {
            item->trigger();
        } else if (!item && fallback) {
            list->setClickedRow(clicked);
            (list->*fallback)(nullptr);
        }
        // Cleared in every case, so the row does not linger as the clicked one when a later action
        // reads it.
        list->setClickedRow(-1);
    };

    if (name == QLatin1String("new")) {
        if (!argument.isEmpty()) {
            const QModelIndex index = tree->indexOfUUID(argument.toLongLong());
            if (!index.isValid()) {
                return QStringLiteral("no tree item %1").arg(argument);
            }
            // newDocument works with the clicked tree item, so it is set just for this call and
            // cleared right after. Otherwise a later "new" without a uuid would still see it.
            tree->setClickedIndex(index);
        }
        window.newDocument(nullptr);
        tree->setClickedIndex(QModelIndex());
        devUiRunFor(500);
    } else if (name == QLatin1String("import")) {
        // The answer has to be queued before the import starts, because the import asks the panel
        // for its files. An empty list stands for a cancelled panel.
        panel.queueOpenAnswer(argument.isEmpty() ? QStringList() : argument.split(QLatin1Char(',')));
        // The files are read off the main thread: wait for the import to end.
        bool finished = false;
        QObject waiter;
        // Connected before the import is started, so an early end is not missed. waiter limits the
        // connection to this block, since the handler writes to a local variable.
        QObject::connect(&window, &KPLLibraryWindowController::importFinished, &waiter, [&finished] { finished = true; });
        window.importToLibrary(nullptr);
        // A cancelled panel is not waited for. Otherwise the wait lasts at most 30 seconds, and
        // its result is not looked at: an import that never reports its end shows only through
        // missing "imported" lines.
        if (!argument.isEmpty()) {
            DevCommand::waitFor([&finished] { return finished; }, 30000);
        }
        devUiRunFor(100);
    } else if (name == QLatin1String("export-current")) {
        panel.queueOpenAnswer({argument});
        window.exportToMarkdown(nullptr);
        devUiRunFor(100);
    } else if (name == QLatin1String("open-tab")) {
        runMenu(QStringLiteral("Open In New Tab"), std::nullopt, nullptr);
        devUiRunFor(200);
    } else if (name == QLatin1String("open-window")) {
        // Collects the windows opened while the command runs. conn is declared after the list, so
        // it is destroyed first and the connection is gone before the list it writes to.
        QList<KPLLibraryWindowController *> opened;
        QObject conn;
        QObject::connect(&window, &KPLLibraryWindowController::didOpenNewWindow, &conn,
                         [&opened](KPLLibraryWindowController *w) { opened << w; });
        runMenu(QStringLiteral("Open in New Window"), std::nullopt, nullptr);
        devUiRunFor(200);
        for (KPLLibraryWindowController *w : opened) {
            // Prints 0 for a window that has no document. Each window is closed again, so the
            // commands that follow work on the main window alone.
            DevCommand::out(QStringLiteral("window %1\n").arg(w->theDoc() ? w->theDoc()->libraryDocumentUUID() : 0));
            w->window()->close();
        }
    } else if (name == QLatin1String("note-link")) {
        const QString before = QGuiApplication::clipboard()->text();
        // A marker goes onto the clipboard first, because comparing with the old text could not
        // tell "nothing copied" from "the same link copied again". If the marker is still there
        // afterwards, nothing was written and the old text is put back; if not, the new text stays
        // on the clipboard.
        QGuiApplication::clipboard()->setText(QStringLiteral("\x01unchanged"));
        runMenu(QStringLiteral("Copy Note Link"), std::nullopt, nullptr);
        const QString after = QGuiApplication::clipboard()->text();
        if (after == QLatin1String("\x01unchanged")) {
            DevCommand::out(QStringLiteral("clipboard unchanged\n"));
            QGuiApplication::clipboard()->setText(before);
        } else {
            DevCommand::out(QStringLiteral("clipboard %1\n").arg(jsonOf(after)));
        }
    } else if (name == QLatin1String("export-md")) {
        panel.queueOpenAnswer({argument});
        runMenu(QStringLiteral("Export as Markdown..."), std::nullopt, nullptr);
        devUiRunFor(100);
    } else if (name == QLatin1String("export-pdf")) {
        runMenu(QStringLiteral("Export as PDF..."), std::nullopt, nullptr);
    } else if (name == QLatin1String("export-epub")) {
        runMenu(QStringLiteral("Export as Epub..."), std::nullopt, nullptr);
    } else if (name == QLatin1String("trash")) {
        runMenu(QStringLiteral("Move to Trash"), std::nullopt, &KPLListViewController::moveToTrashAction);
    } else if (name == QLatin1String("put-back")) {
        runMenu(QStringLiteral("Put Back"), std::nullopt, &KPLListViewController::putBackAction);
    } else if (name == QLatin1String("delete")) {
        // Deleted files go to the Trash the program uses, never to the run's own data folder.
        const DevUiFrame::UserTrash trash;
        runMenu(QStringLiteral("Delete"), std::nullopt, &KPLListViewController::deleteAction);
    } else if (name == QLatin1String("ctrl-delete")) {
        const DevUiFrame::UserTrash trash;
        // The key goes straight to the table and bypasses the menu, so a "c:" row has no effect
        // here; what counts is the table's selection. The table gets the focus first, as it would
        // have when a user presses the key.
        list->tableView()->setFocus(Qt::OtherFocusReason);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
        QApplication::sendEvent(list->tableView(), &press);
    } else if (name == QLatin1String("empty-trash")) {
        const DevUiFrame::UserTrash trash;
        answer(argument);
        window.emptyTrashAction(nullptr);
        alerts.setQuestionAnswer(0);
    } else if (name == QLatin1String("group")) {
        runMenu(QStringLiteral("Group By Categories"), std::nullopt, nullptr);
        devUiRunFor(50);
    } else if (name == QLatin1String("default-order") || name == QLatin1String("order")) {
        bool ok = false;
        const qint64 tag = argument.toLongLong(&ok);
        if (!ok) {
            return QStringLiteral("%1 needs an order number").arg(name);
        }
        // Both command names take this path. The item is found by its number alone, so the title
        // key is left empty.
        runMenu(QString(), tag, nullptr);
        devUiRunFor(50);
    } else if (name == QLatin1String("drop")) {
        bool ok = false;
        // The part before the colon is the target row and the part after it the answer to a
        // question, if one comes: "2:cancel" drops at row 2 and answers 1. The target is not
        // checked against the list here, so it is up to acceptDropAtRow to refuse it.
        const int at = argument.section(QLatin1Char(':'), 0, 0).toInt(&ok);
        if (!ok || rows.isEmpty()) {
            return QStringLiteral("drop takes R and rows to drag: drop:R@I,J");
        }
        answer(argument.section(QLatin1Char(':'), 1));
        // The drop reads the dragged rows from the list, so they have to be set before it. They
        // are cleared only after the event loop has run for 400 ms, which lets work queued by the
        // drop finish while they are still set.
        list->setDraggedRowIndexes(rows);
        const bool accepted = list->acceptDropAtRow(at);
        DevCommand::out(QStringLiteral("drop %1\n").arg(accepted ? QStringLiteral("accepted") : QStringLiteral("refused")));
        devUiRunFor(400);
        list->setDraggedRowIndexes({});
        alerts.setQuestionAnswer(0);
    } else if (name == QLatin1String("drag-out")) {
        // Asks the model for what a drag would carry, without starting a drag. The model hands
        // over the object to its caller, as Qt defines mimeData, so it is held in a unique_ptr;
        // null means these rows cannot be dragged.
        std::unique_ptr<QMimeData> data(list->model()->mimeData([&] {
            QModelIndexList indexes;
            for (int row : rows) {
                indexes << list->model()->index(row, 0);
            }
            return indexes;
        }()));
        list->setDraggedRowIndexes({});
        if (!data) {
            return QStringLiteral("the list offers no drag");
        }
        for (const QString &format : data->formats()) {
            DevCommand::out(QStringLiteral("mime %1\n").arg(format));
        }
        for (const QUrl &url : data->urls()) {
            DevCommand::out(QStringLiteral("uri %1\n").arg(url.toString()));
        }
        // Reads the program's own format back through the archive reader, so the line shows the
        // decoded value rather than raw bytes. "null" is printed when nothing could be decoded.
        const std::optional<QVariant> payload = Archive::keyedRootObject(data->data(kKPL_LIB_DOC_PASTEBOARD_TYPE));
        DevCommand::out(QStringLiteral("payload %1\n").arg(payload ? jsonOf(*payload) : QStringLiteral("null")));
        QStringList actions;
        const Qt::DropActions offered = list->model()->supportedDragActions();
        for (const auto &[action, text] : {std::pair{Qt::CopyAction, "copy"}, std::pair{Qt::MoveAction, "move"},
                                           std::pair{Qt::LinkAction, "link"}}) {
            if (offered & action) {
                actions << QString::fromLatin1(text);
            }
        }
        DevCommand::out(QStringLiteral("actions %1\n").arg(actions.join(QLatin1Char('|'))));
    }
    // Lets the events queued by the command run before the next one starts, so that their output
    // appears under this command's cmd line.
    devUiRunFor(50);
    return {};
}

// ---- Search, tags, note link and preview ----

void sendKey(QWidget *to, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &release);
}

// Waits (at most 10 s) until no search is pending and the list shows no search in progress.
void waitForListToSettle(KPLLibraryWindowController &window)
{
    const QString searching = KPLLocalizedString(QStringLiteral("Searching..."));
    const QString partial = KPLLocalizedString(QStringLiteral("Found: %ld , Searching Full-content..."));
    // Cuts the localized text around its number place, which is three characters long. In the
    // untranslated text the head is "Found: " and the tail " , Searching Full-content...", so
    // "Found: 12 , Searching Full-content..." counts as still searching whatever the number is.
    const QString partialHead = partial.left(partial.indexOf(QLatin1String("%ld")));
    const QString partialTail = partial.mid(partial.indexOf(QLatin1String("%ld")) + 3);
    DevCommand::waitFor(
        [&] {
            // A pending search is tested first: just after a keystroke the list can still show the
            // settled result of the text before it.
            if (window.isSearchPending()) {
                return false;
            }
            const auto header = window.currentHeaderItem();
            const auto &rows = window.libraryListVC()->listContent();
            // The header tells about a running search only while it is the first row of the list.
            // Without it nothing is in progress and the wait ends.
            if (!header || rows.isEmpty() || rows.first() != header) {
                return true;
            }
            const QString title = header->title();
            return title != searching && !(title.startsWith(partialHead) && title.endsWith(partialTail));
        },
        10000);
    devUiRunFor(50);
}

// Names the part of the window that has the keyboard focus. The search field is tested on its own,
// apart from the table, and focus inside a child widget counts for the part that holds it. "none"
// covers both no focus at all and a widget outside these parts.
QString focusOf(KPLLibraryWindowController &window)
{
    QWidget *focus = QApplication::focusWidget();
    KPLTreeViewController *tree = window.libraryTreeVC();
    KPLListViewController *list = window.libraryListVC();
    if (!focus) {
        return QStringLiteral("none");
    }
    if (tree && (focus == tree || tree->isAncestorOf(focus))) {
        return QStringLiteral("tree");
    }
    if (focus == list->tbSearchTextField()) {
        return QStringLiteral("search");
    }
    if (focus == list->tableView() || list->tableView()->isAncestorOf(focus)) {
        return QStringLiteral("list");
    }
    QWidget *area = window.libraryEditorArea();
    if (area && (focus == area || area->isAncestorOf(focus))) {
        return QStringLiteral("editor");
    }
    return QStringLiteral("none");
}

// Prints the header's title only if the header is really the first row; a header the window keeps
// but the list does not show prints as "-".
QString searchLines(KPLLibraryWindowController &window)
{
    const auto &rows = window.libraryListVC()->listContent();
    const auto header = window.currentHeaderItem();
    const bool shown = header && !rows.isEmpty() && rows.first() == header;
    QString out = QStringLiteral("header %1\n").arg(shown ? oneLine(header->title()) : QStringLiteral("-"));
    out += QStringLiteral("requests %1\n").arg(window.searchRequestCount());
    out += (QStringLiteral("highlight ") + window.libraryListVC()->searchHighlightKeys().join(QLatin1Char(' '))).trimmed()
         + QLatin1Char('\n');
    out += QStringLiteral("focus %1\n").arg(focusOf(window));
    return out;
}

// Runs the search options in a fixed order: type, move the focus, clear, tags menu, note link,
// preview. Each step sees what the one before it left behind. Returns an error text, or an empty
// one; the only step that can fail is choosing a tag that is not in the menu.
QString runSearchSteps(const Options &o, KPLLibraryWindowController &window)
{
    KPLListViewController *list = window.libraryListVC();
    QLineEdit *field = list->tbSearchTextField();
    if (o.search) {
        field->setFocus(Qt::OtherFocusReason);
        for (qsizetype i = 0; i < o.search->size(); ++i) {
            // The pause comes before each character but the first, so with "abc" the event loop
            // runs twice. That gives a search started by one character time to run before the
            // next; a gap of 0 ms sends the text almost in one go.
            if (i > 0) {
                devUiRunFor(o.gapMs);
            }
            sendKey(field, 0, QString(o.search->at(i)));
        }
        // The focus moves before the wait, while the search for the last character may still be
        // under way. This shows whether results that arrive late leave the focus in the list.
        if (o.focusList) {
            // The focus alone: a selected row would open its document in the editor.
            list->tableView()->setFocus(Qt::OtherFocusReason);
        }
        waitForListToSettle(window);
    } else if (o.focusList) {
        list->tableView()->setFocus(Qt::OtherFocusReason);
    }
    if (o.clear) {
        field->setFocus(Qt::OtherFocusReason);
        // Selecting all first lets a single Backspace empty the field whatever its length, through
        // the same key handling as typing.
        field->selectAll();
        sendKey(field, Qt::Key_Backspace);
        waitForListToSettle(window);
    }
    std::unique_ptr<QMenu> menu;
    if (o.tagsMenu || o.chooseTag || o.chooseTagIn) {
        // The caller owns the menu. It is fetched once, after the search has settled, and has to
        // live until the chosen item has been triggered, since the items belong to it.
        menu.reset(window.getLibraryTagsMenu());
    }
    if (o.tagsMenu) {
        for (QAction *item : menu->actions()) {
            // Three kinds of entry are told apart: separators, items with a number in their data,
            // which can be chosen, and titles without data.
            if (item->isSeparator()) {
                DevCommand::out(QStringLiteral("menu -\n"));
            } else if (item->data().isValid()) {
                DevCommand::out(QStringLiteral("menu item %1 %2\n").arg(item->data().toLongLong()).arg(item->text()));
            } else {
                DevCommand::out(QStringLiteral("menu title %1\n").arg(item->text()));
            }
        }
    }
    if (o.chooseTag || o.chooseTagIn) {
        const qint64 wanted = o.chooseTag ? *o.chooseTag : *o.chooseTagIn;
        bool second = false;
        QAction *chosen = nullptr;
        for (QAction *item : menu->actions()) {
            // Turns true at the first separator and stays so, which splits the menu in two. In a
            // menu of 5, 7, separator, 5 the option --choose-tag 5 takes the first entry and
            // --choose-tag-in 5 the last one. Titles are skipped because they have no data.
            second = second || item->isSeparator();
            if (second == bool(o.chooseTagIn) && item->data().isValid() && item->data().toLongLong() == wanted) {
                chosen = item;
                break;
            }
        }
        if (!chosen) {
            return QStringLiteral("the tags menu has no tag %1 in its %2 part")
                .arg(wanted)
                .arg(o.chooseTagIn ? QStringLiteral("second") : QStringLiteral("first"));
        }
        chosen->trigger();
        devUiRunFor(50);
    }
    if (o.noteLink) {
        QAction item;
        // The window is asked through the action's selector property whether the command is
        // allowed. The link is copied only if it says yes, as with a menu item that a user cannot
        // choose while it is disabled.
        item.setProperty("selector", QStringLiteral("copyNoteLink:"));
        const bool enabled = window.validateUserInterfaceItem(&item);
        DevCommand::out(QStringLiteral("enabled %1\n").arg(enabled ? 1 : 0));
        const QString before = QGuiApplication::clipboard()->text();
        QGuiApplication::clipboard()->setText(QStringLiteral("\x01unchanged"));
        if (enabled) {
            window.copyNoteLink(&item);
        }
        const QString after = QGuiApplication::clipboard()->text();
        if (after == QLatin1String("\x01unchanged")) {
            DevCommand::out(QStringLiteral("clipboard unchanged\n"));
            QGuiApplication::clipboard()->setText(before);
        } else {
            DevCommand::out(QStringLiteral("clipboard %1\n").arg(jsonOf(after)));
        }
    }
    if (!o.quickLook.isEmpty()) {
        // The first path is passed as the current one. What gets printed is read back from the
        // shared panel, so it shows the file and the count the panel really took over. The panel
        // is closed again so that it does not stay open for the rest of the run.
        window.showFilesInPreviewPanel(o.quickLook, o.quickLook.first());
        devUiRunFor(50);
        KPLQuickLookPanel *panel = KPLQuickLookPanel::sharedPreviewPanel();
        DevCommand::out(QStringLiteral("quicklook %1\t%2\n")
                            .arg(panel->currentPreviewItemURL().toLocalFile())
                            .arg(panel->numberOfItems()));
        panel->close();
    }
    return {};
}

// Checks the options, builds the program's objects, opens one window and then drives it in a fixed
// order: expand, select, row, double-click, type, refresh, rename, tab layouts, second window,
// commands, search steps, output, picture. The first step that fails ends the run with its error,
// so no picture is written then. The window works on DIR itself, so edits, renames and deletions
// stay in that library.
int runLibrary(int, char **, const QStringList &args)
{
    Options o;
    QString error = parse(args, &o);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    // The record is read and its document looked up before the application object exists, so a bad
    // file or a record with no document left fails without opening anything.
    std::optional<QVariantMap> state;
    if (!o.applyState.isEmpty()) {
        state = readState(o.applyState, &error);
        if (!state) {
            return DevCommand::fail(error);
        }
    }
    const QString restored = state ? restoredDocument(*state, o.dir) : QString();
    if (state && restored.isEmpty()) {
        return DevCommand::fail(QStringLiteral("no document of the state record is left in %1").arg(o.dir));
    }
    // A library without documents opens a window without one.
    const QString first = state ? restored : newestDocument(o.dir);
    error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DevApplication app;
    MyPreferences::sharedInstance()->setIsDarkThemes(o.dark);
    // Declared before the window, so these objects are destroyed after it. The window and its
    // document can still reach them while they are being torn down.
    KPLDocumentController documents;
    DevAppDelegate delegate(o.dir);
    delegate.sharedServices()->setDocumentController(&documents);
    const QUrl library = QUrl::fromLocalFile(QDir::cleanPath(o.dir));
    delegate.libraryURLStartAccessingSecurityScopedResourceByURL(library);
    VornComposition::composeMainWindows(&delegate);
    auto alerts = std::make_shared<RecordingAlertPresenter>();
    // Set before any document is opened, so alerts raised during opening are printed too. Line
    // breaks in the text are written as a backslash and n, which keeps an alert on one line
    // without losing where the breaks were; in the title they become spaces.
    alerts->setOnAlert([](const KPLAlert &alert) {
        QString text = alert.informativeText;
        DevCommand::out(QStringLiteral("alert %1\t%2\n")
                            .arg(oneLine(alert.messageText), text.replace(QLatin1Char('\n'), QLatin1String("\\n"))));
    });
    delegate.sharedServices()->setAlertPresenter(alerts);
    auto panel = std::make_shared<QueuedFilePanel>();
    delegate.sharedServices()->setFilePanel(panel);

    KPLDocument *doc = nullptr;
    std::unique_ptr<KPLLibraryWindowController> window;
    if (!first.isEmpty()) {
        // Opened without a window: the window is made below as the restore makes it.
        documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(first), false, [&doc](KPLDocument *opened, bool) {
            doc = opened;
        });
        if (!doc) {
            return DevCommand::fail(QStringLiteral("cannot open %1").arg(first));
        }
        doc->makeWindowControllers();
        // No controller and a controller of another type both end up as null here, and the check
        // below reports them alike. From here on the unique_ptr owns the window.
        window.reset(doc->windowControllers().isEmpty()
                         ? nullptr
                         : dynamic_cast<KPLLibraryWindowController *>(doc->windowControllers().first()));
        if (!window) {
            return DevCommand::fail(QStringLiteral("no library window was made"));
        }
        window->setDocument(doc);
    } else {
        window.reset(KPLLibraryWindowController::windowControllerByStoryboard());
        // Without a document there is nothing to lead the window to its library, so it is told
        // directly.
        window->setLibraryURL(library);
    }
    new ExportSheets(window.get());
    if (state) {
        // As the launch restore: the record is handed over before the tree is ready.
        window->setWindowStatesData(*state);
    }
    window->loadWindow();
    // The size from --size is set first; a usable frame in the state record then replaces it. An
    // empty or unreadable frame has no width or height and leaves the size alone.
    window->window()->resize(o.size);
    if (state) {
        const QRectF frame = WindowRectText::fromText(state->value(QStringLiteral("winRect")).toString());
        if (frame.width() > 0 && frame.height() > 0) {
            // As the launch restore: the saved frame, fitted to the screen.
            window->window()->setGeometry(frame.toRect());
            WindowPlacement::fitToScreen(window->window());
        }
    }
    window->makeKeyAndOrderFront(nullptr);
    // Qt reports a focus widget only for the active window. Without this line the focus steps and
    // the "focus" line of the output would have nothing to go by.
    QApplication::setActiveWindow(window->window());
    KPLTreeViewController *tree = window->libraryTreeVC();
    // Shown means more than loaded: the pane has its document, accepts editing and has reached
    // full opacity. The later steps and the picture rely on this, as a pane still fading in would
    // be drawn half transparent.
    auto editorShown = [&window] {
        KPLEditorViewController *pane = window->editorVC();
        return pane && pane->doc() && pane->isDocumentReadyToEditing() && pane->editorViewAlpha() == 1;
    };
    // Everything after this needs the tree's items, so it is the one wait all runs share, up to a
    // minute. A window without a document waits for the tree alone, because its editor would never
    // count as shown.
    if (!DevCommand::waitFor([&] { return tree->isTreeViewReady() && (!doc || editorShown()); }, 60000)) {
        return DevCommand::fail(QStringLiteral("the window did not show its tree and document"));
    }

    // The record was handed over before loading; its tabs and tree state are applied only now,
    // because they need a tree that is ready.
    if (state) {
        window->setupTheWindowTabsAndTreeState();
        devUiRunFor(150);
    }

    for (qint64 uuid : o.expand) {
        const QModelIndex index = tree->indexOfUUID(uuid);
        if (!index.isValid()) {
            return DevCommand::fail(QStringLiteral("no tree item %1").arg(uuid));
        }
        // Opens this item only, not its parents. To see a nested item's children in the output,
        // name its ancestors too, since describe walks only the rows that are laid out.
        tree->outlineView()->expand(index);
    }
    if (o.select) {
        const QModelIndex index = tree->indexOfUUID(*o.select);
        if (!index.isValid()) {
            return DevCommand::fail(QStringLiteral("no tree item %1").arg(*o.select));
        }
        // All ancestors are opened first, because a row inside a collapsed item has no rectangle
        // to click on. Then the row is scrolled into view and its rectangle read, in that order,
        // since scrolling moves it.
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
            tree->outlineView()->expand(parent);
        }
        tree->outlineView()->scrollTo(index);
        const QRect rect = tree->outlineView()->visualRect(index);
        // A real press and release on the viewport, so the selection goes through the view's own
        // mouse handling. visualRect is already in viewport coordinates. The release names no
        // button as held, as Qt does once the button is up.
        QMouseEvent press(QEvent::MouseButtonPress, rect.center(), tree->outlineView()->viewport()->mapToGlobal(rect.center()),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, rect.center(),
                            tree->outlineView()->viewport()->mapToGlobal(rect.center()), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(tree->outlineView()->viewport(), &press);
        QApplication::sendEvent(tree->outlineView()->viewport(), &release);
        devUiRunFor(50);
    }
    KPLListViewController *list = window->libraryListVC();
    // Turns a row number into an index, but only for rows that hold a document. Group headings and
    // numbers past the end give an invalid index, so the callers can read the row's document
    // without a further check.
    auto listRow = [&](int row) -> QModelIndex {
        const QModelIndex index = list->model()->index(row, 0);
        if (!index.isValid() || !list->model()->isDocumentRow(row)) {
            return {};
        }
        return index;
    };
    if (o.row) {
        const QModelIndex index = listRow(*o.row);
        if (!index.isValid()) {
            return DevCommand::fail(QStringLiteral("no document row %1 in the list").arg(*o.row));
        }
        list->tableView()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect
                                                                         | QItemSelectionModel::Rows);
        const qint64 id = std::static_pointer_cast<KPLLibraryListDataItem>(list->model()->rowAt(*o.row))->art()->uuid();
        // Waiting for the editor alone would not do: it may still show the previous document and
        // be fully ready. The id has to match as well.
        if (!DevCommand::waitFor([&] { return editorShown() && window->editorVC()->doc()->libraryDocumentUUID() == id; }, 30000)) {
            return DevCommand::fail(QStringLiteral("the editor did not show document %1").arg(id));
        }
    }
    if (o.doubleClick) {
        const QModelIndex index = listRow(*o.doubleClick);
        if (!index.isValid()) {
            return DevCommand::fail(QStringLiteral("no document row %1 in the list").arg(*o.doubleClick));
        }
        list->tableView()->scrollTo(index);
        const QPoint at = list->tableView()->visualRect(index).center();
        QWidget *viewport = list->tableView()->viewport();
        // A double click reaches a widget as press, release, double-click, release. All four are
        // sent, so the single-click handling runs first, as it does with a real mouse.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        }
        const qint64 id =
            std::static_pointer_cast<KPLLibraryListDataItem>(list->model()->rowAt(*o.doubleClick))->art()->uuid();
        if (!DevCommand::waitFor([&] { return editorShown() && window->editorVC()->doc()->libraryDocumentUUID() == id; }, 30000)) {
            return DevCommand::fail(QStringLiteral("the editor did not show document %1").arg(id));
        }
    }
    if (o.type) {
        KPLMDTextView *text = window->editorVC() ? window->editorVC()->textView() : nullptr;
        if (!text) {
            return DevCommand::fail(QStringLiteral("no document is shown to type into"));
        }
        text->setFocus(Qt::OtherFocusReason);
        // Selects everything first, so the typed text replaces the whole document instead of being
        // added to it. The 600 ms afterwards let the work that follows an edit run.
        text->selectAll(nullptr);
        text->insertText(*o.type);
        devUiRunFor(600);
    }
    if (o.refresh) {
        delegate.updateLibraryCategoryWithAllCats(true);
        delegate.timerLibraryCategoriesDidChangedFire();
        devUiRunFor(50);
    }
    // Renames the way a change from outside the tree would look: first the database, then the item
    // in the tree, then a notice to rearrange. If saving fails, the tree keeps its old name. A
    // category that the tree does not hold is renamed in the database only.
    if (o.rename) {
        const std::shared_ptr<KPLDBManager> db = window->dbManager();
        std::optional<KPLDBCat> cat = db ? db->itemDBCatWithUUID(o.rename->first) : std::nullopt;
        if (!cat) {
            return DevCommand::fail(QStringLiteral("no category %1").arg(o.rename->first));
        }
        cat->setName(o.rename->second);
        if (!db->saveItemDBCat(*cat)) {
            return DevCommand::fail(QStringLiteral("the category %1 was not renamed").arg(o.rename->first));
        }
        if (const auto item = KPLTreeViewController::itemAt(tree->indexOfUUID(o.rename->first))) {
            item->setName(o.rename->second);
        }
        NotificationCenter::defaultCenter().post(kKPLTreeViewControllerTreeControllerRearrangeObjectsNotification);
        devUiRunFor(50);
    }

    for (const auto &[number, mode] : o.modeTabs) {
        const QList<KPLEditorTabItem *> &tabs = window->libraryEditorArea()->editorViewsArr();
        if (number >= tabs.size()) {
            return DevCommand::fail(QStringLiteral("no tab %1").arg(number));
        }
        // A tab that has a pane is switched directly. One without a pane only gets the layout
        // stored, for its pane to start in; tabMode prints the stored value in that case.
        if (KPLEditorViewController *pane = tabs[number]->VC()) {
            pane->setupEditorPreviewViewMode(mode);
        } else {
            tabs[number]->setEditorAreaState(mode);
        }
    }
    std::unique_ptr<KPLLibraryWindowController> second;
    if (o.newWindow) {
        const QModelIndex index = listRow(*o.newWindow);
        if (!index.isValid()) {
            return DevCommand::fail(QStringLiteral("no document row %1 in the list").arg(*o.newWindow));
        }
        const qint64 id = std::static_pointer_cast<KPLLibraryListDataItem>(list->model()->rowAt(*o.newWindow))->art()->uuid();
        // The new window is handed over through the signal and kept in second, which then owns it.
        // The check after the call relies on the signal having been sent before
        // openInNewWindowWithURL returns.
        QObject::connect(window.get(), &KPLLibraryWindowController::didOpenNewWindow,
                         [&second](KPLLibraryWindowController *opened) { second.reset(opened); });
        window->openInNewWindowWithURL(QUrl::fromLocalFile(QStringLiteral("%1/docs/%2.md").arg(o.dir).arg(id)));
        if (!second) {
            return DevCommand::fail(QStringLiteral("no new window was opened for row %1").arg(*o.newWindow));
        }
        KPLLibraryWindowController *opened = second.get();
        if (!DevCommand::waitFor([&] { return opened->editorVC() && opened->editorVC()->doc(); }, 30000)) {
            return DevCommand::fail(QStringLiteral("the new window did not show document %1").arg(id));
        }
    }

    if (!o.commands.isEmpty()) {
        // The context object for the handlers that print during the commands. The connections end
        // with it, so nothing from the search steps or the shutdown is printed as "new",
        // "imported" or "exported".
        QObject events;
        QObject::connect(window.get(), &KPLLibraryWindowController::documentCreated, &events,
                         [](qint64 uuid) { DevCommand::out(QStringLiteral("new %1\n").arg(uuid)); });
        QObject::connect(window.get(), &KPLLibraryWindowController::documentImported, &events,
                         [](qint64 uuid, const QString &source) {
                             DevCommand::out(QStringLiteral("imported %1\t%2\n").arg(uuid).arg(source));
                         });
        QObject::connect(window.get(), &KPLLibraryWindowController::documentExported, &events,
                         [](const QString &fileName) { DevCommand::out(QStringLiteral("exported %1\n").arg(fileName)); });
        NotificationCenter &center = NotificationCenter::defaultCenter();
        for (const QString &posted : {kKPLListViewControllerDidDoubleClicked, kKPLCatSortDidChangedNotification,
                                      kKPLListViewControllerDeleteDocumentNotification}) {
            // The name is captured by value, since the handler outlives this loop and the list the
            // loop variable refers to. A URL in the info is replaced by its text, which keeps the
            // printed JSON plain; the rest of the info is printed as it came.
            center.addObserver(&events, posted, [posted](const Notification &n) {
                QVariantMap info = n.userInfo;
                if (info.value(QStringLiteral("url")).canConvert<QUrl>() && info.contains(QStringLiteral("url"))) {
                    info.insert(QStringLiteral("url"), info.value(QStringLiteral("url")).toUrl().toString());
                }
                DevCommand::out(QStringLiteral("posted %1 %2\n").arg(posted, jsonOf(info)));
            });
        }
        for (const QString &command : o.commands) {
            error = runCommand(command, *window, *panel, *alerts);
            if (!error.isEmpty()) {
                return DevCommand::fail(error);
            }
        }
        center.removeObserver(&events);
    }

    error = runSearchSteps(o, *window);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }

    // Gives pending redraws and queued work a last chance, so that the text below and the picture
    // show the same settled state.
    devUiRunFor(150);
    DevCommand::out(describe(*window, o.dir));
    DevCommand::out(searchLines(*window));
    if (second) {
        DevCommand::out(describeSecond(*second));
    }
    if (o.printState) {
        const QJsonObject record = QJsonObject::fromVariantMap(window->theWindowStates());
        DevCommand::out(QStringLiteral("state %1\n").arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    }
    const QImage image = window->window()->grab().toImage();
    // The format is named, so the file is a PNG whatever its extension says. The picture comes
    // last, after all the text is out; a path that cannot be written therefore still leaves the
    // full output.
    if (image.isNull() || !image.save(o.shot, "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(o.shot));
    }
    // The second window goes before the first, and both before the delegate, the document
    // controller and the application, which are destroyed when the function returns.
    second.reset();
    window.reset();
    return 0;
}

// An object at namespace scope, built before main runs, that ties the word "library" to its usage
// text and to runLibrary. Nothing else in the file calls runLibrary.
DevUiVerb libraryVerb("library", kUsage, runLibrary);

} // namespace

} // namespace CmdUiLibrary
