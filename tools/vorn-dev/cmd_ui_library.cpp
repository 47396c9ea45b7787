// vorn-dev ui library DIR ...: a library window on the library DIR (the run's main library),
// off-screen, driven as a user drives it; prints its tree, list and tabs and writes a picture.
#include "DevCommand.h"
#include "DevDocumentController.h"
#include "DevRun.h"
#include "DevUiFrame.h"

#include "library/KPLLibraryListDataItem.h"
#include "library/KPLLibraryWindowController.h"
#include "library/KPLListModel.h"
#include "library/KPLListViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"
#include "library/KPLTreeViewController.h"
#include "library/WindowRectText.h"

#include "KPLEditorTabItem.h"
#include "KPLEditorViewController.h"
#include "KPLEditorWrapViewController.h"
#include "KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "app/KPLDocument.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLCatTreeItem.h"
#include "librarydb/KPLDBCat.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibraryFileNumber.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>

namespace {

const char kUsage[] = "library DIR [--size WxH] [--dark] [--expand UUID]... [--select UUID] [--row N] "
                      "[--double-click N] [--type TEXT] [--refresh] [--rename UUID:NAME] [--apply-state FILE] "
                      "[--mode-tab N:MODE] [--new-window N] [--print-state] --shot PNG";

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
    std::optional<std::pair<qint64, QString>> rename;
    QString applyState;
    QList<std::pair<int, qint64>> modeTabs;
    std::optional<int> newWindow;
    bool printState = false;
    QString shot;
};

QString parse(const QStringList &args, Options *o)
{
    if (args.isEmpty() || args[0].startsWith(QLatin1String("--"))) {
        return QStringLiteral("usage: ui %1").arg(QString::fromLatin1(kUsage));
    }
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
        if (i + 1 >= args.size()) {
            return QStringLiteral("%1 needs a value").arg(option);
        }
        const QString value = args[++i];
        bool ok = false;
        if (option == QLatin1String("--size")) {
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
            const qsizetype colon = value.indexOf(QLatin1Char(':'));
            const qint64 uuid = value.left(colon).toLongLong(&ok);
            if (colon < 0 || !ok || uuid <= 1000 || value.mid(colon + 1).isEmpty()) {
                return QStringLiteral("--rename takes UUID:NAME of a category, not %1").arg(value);
            }
            o->rename = std::pair{uuid, value.mid(colon + 1)};
        } else if (option == QLatin1String("--apply-state")) {
            o->applyState = value;
        } else if (option == QLatin1String("--mode-tab")) {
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
        } else if (option == QLatin1String("--shot")) {
            o->shot = value;
        } else {
            return QStringLiteral("unknown option %1; usage: ui %2").arg(option, QString::fromLatin1(kUsage));
        }
    }
    if (o->shot.isEmpty()) {
        return QStringLiteral("--shot PNG is required");
    }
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

QString treeTitle(KPLTreeViewController *tree, const KPLBaseTreeItem *item)
{
    QString text;
    for (const KPLTreeRowTitle::Run &run : tree->getAttributeStringWithCatTreeItem(item, tree->isShowItemCount()).runs) {
        text += run.text;
    }
    return text;
}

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

QString windowLine(KPLLibraryWindowController &window, int number)
{
    const QRect frame = window.window()->geometry();
    return QStringLiteral("window %1 %2 %3 %4 %5\n").arg(number).arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

QString tabLines(KPLLibraryWindowController &window)
{
    QString out;
    QStringList tabs;
    for (const KPLEditorTabItem *tab : window.libraryEditorArea()->editorViewsArr()) {
        tabs << QFileInfo(tab->uuid()).completeBaseName();
        out += QStringLiteral("tab\t%1\t%2\t%3\n").arg(tab->artUUID()).arg(oneLine(tab->title())).arg(tabMode(tab));
    }
    out += (QStringLiteral("tabs ") + tabs.join(QLatin1Char(' '))).trimmed() + QLatin1Char('\n');
    KPLEditorViewController *editor = window.editorVC();
    KPLDocument *doc = editor ? editor->doc() : nullptr;
    out += QStringLiteral("current %1\n").arg(doc ? QString::number(doc->libraryDocumentUUID()) : QStringLiteral("none"));
    return out;
}

QString describe(KPLLibraryWindowController &window, const QString &dir)
{
    QString out = windowLine(window, 1);
    KPLTreeViewController *tree = window.libraryTreeVC();
    KPLTreeOutlineView *outline = tree->outlineView();
    KPLTreeController *model = tree->treeController();
    QStringList expanded;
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
        if (!row || row->isGroup() || !row->art()) {
            continue;
        }
        // Rows not drawn yet have no title: read it for printing.
        const auto shown = std::static_pointer_cast<KPLLibraryListDataItem>(row->copy());
        if (shown->title().isEmpty()) {
            shown->setupTitleAndContentWithFileURL(
                QUrl::fromLocalFile(docs.filePath(QStringLiteral("%1.md").arg(row->art()->uuid()))));
        }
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

int runLibrary(int, char **, const QStringList &args)
{
    Options o;
    QString error = parse(args, &o);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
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
    const QString first = state ? restored : newestDocument(o.dir);
    if (first.isEmpty()) {
        return DevCommand::fail(QStringLiteral("%1 holds no document to open").arg(o.dir));
    }
    error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    static int count = 1;
    static char name[] = "vorn-dev";
    static char *argv[] = {name, nullptr};
    QApplication app(count, argv);
    MyPreferences::sharedInstance()->setIsDarkThemes(o.dark);
    DevDocumentController documents;
    DevAppDelegate delegate(o.dir);
    delegate.setDocumentController(&documents);
    const QUrl library = QUrl::fromLocalFile(QDir::cleanPath(o.dir));
    delegate.libraryURLStartAccessingSecurityScopedResourceByURL(library);
    KPLLibraryWindowController::installAsLibraryWindowControllerMaker();

    KPLDocument *doc = nullptr;
    documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(first), true, [&doc](KPLDocumentInterface *opened, bool) {
        doc = static_cast<KPLDocument *>(opened);
    });
    if (!doc) {
        return DevCommand::fail(QStringLiteral("cannot open %1").arg(first));
    }
    doc->makeWindowControllers();
    std::unique_ptr<KPLLibraryWindowController> window(
        doc->windowControllers().isEmpty() ? nullptr
                                           : dynamic_cast<KPLLibraryWindowController *>(doc->windowControllers().first()));
    if (!window) {
        return DevCommand::fail(QStringLiteral("no library window was made"));
    }
    window->setDocument(doc);
    if (state) {
        // As the launch restore: the record is handed over before the tree is ready.
        window->setWindowStatesData(*state);
    }
    window->loadWindow();
    window->window()->resize(o.size);
    if (state) {
        const QRectF frame = WindowRectText::fromText(state->value(QStringLiteral("winRect")).toString());
        if (frame.width() > 0 && frame.height() > 0) {
            window->window()->setGeometry(frame.toRect());
        }
    }
    window->makeKeyAndOrderFront(nullptr);
    QApplication::setActiveWindow(window->window());
    KPLTreeViewController *tree = window->libraryTreeVC();
    auto editorShown = [&window] {
        KPLEditorViewController *pane = window->editorVC();
        return pane && pane->doc() && pane->isDocumentReadyToEditing() && pane->editorViewAlpha() == 1;
    };
    if (!DevCommand::waitFor([&] { return tree->isTreeViewReady() && editorShown(); }, 60000)) {
        return DevCommand::fail(QStringLiteral("the window did not show its tree and document"));
    }

    if (state) {
        window->setupTheWindowTabsAndTreeState();
        devUiRunFor(150);
    }

    for (qint64 uuid : o.expand) {
        const QModelIndex index = tree->indexOfUUID(uuid);
        if (!index.isValid()) {
            return DevCommand::fail(QStringLiteral("no tree item %1").arg(uuid));
        }
        tree->outlineView()->expand(index);
    }
    if (o.select) {
        const QModelIndex index = tree->indexOfUUID(*o.select);
        if (!index.isValid()) {
            return DevCommand::fail(QStringLiteral("no tree item %1").arg(*o.select));
        }
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
            tree->outlineView()->expand(parent);
        }
        tree->outlineView()->scrollTo(index);
        const QRect rect = tree->outlineView()->visualRect(index);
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
        text->selectAll(nullptr);
        text->insertText(*o.type);
        devUiRunFor(600);
    }
    if (o.refresh) {
        delegate.updateLibraryCategoryWithAllCats(true);
        delegate.timerLibraryCategoriesDidChangedFire();
        devUiRunFor(50);
    }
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

    devUiRunFor(150);
    DevCommand::out(describe(*window, o.dir));
    if (second) {
        DevCommand::out(describeSecond(*second));
    }
    if (o.printState) {
        const QJsonObject record = QJsonObject::fromVariantMap(window->theWindowStates());
        DevCommand::out(QStringLiteral("state %1\n").arg(QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    }
    const QImage image = window->window()->grab().toImage();
    if (image.isNull() || !image.save(o.shot, "PNG")) {
        return DevCommand::fail(QStringLiteral("cannot write %1").arg(o.shot));
    }
    second.reset();
    window.reset();
    return 0;
}

DevUiVerb libraryVerb("library", kUsage, runLibrary);

} // namespace
