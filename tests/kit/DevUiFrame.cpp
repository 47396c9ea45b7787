/*
 * Builds one off-screen main window over documents that it writes itself or is given, then answers
 * questions about its panes, keyboard focus and saved state files. prepareRun() has to come before
 * the application object, because Qt picks its platform when that object is made. open() applies
 * the settings, lets makeDocuments() create the delegate and the first document, and loads the
 * window, whose windowDidLoad() assembles the panes from what Parts holds. Further documents are
 * added as tabs once the first is visible. The temporary folder and the recorded XDG_DATA_HOME
 * belong to the process, not to one frame.
 */
#include "tests/kit/DevUiFrame.h"

#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevDocumentSource.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/PrefsText.h"
#include "tests/kit/StandInDocumentController.h"

#include "library/KPLBaseTreeViewController.h"
#include "library/KPLLibraryListDataItem.h"
#include "library/KPLListViewController.h"
#include "library/KPLSplitViewController.h"
#include "library/KPLTableView.h"
#include "library/KPLTreeController.h"
#include "library/KPLTreeOutlineView.h"

#include "editor/KPLEditorViewController.h"
#include "editor/KPLEditorWrapViewController.h"
#include "editor/KPLMDTextView.h"
#include "app/AppDelegate.h"
#include "tests/kit/DevAppDelegate.h"
#include "app/KPLDocument.h"
#include "app/KPLEditorWrapViewControllerInterface.h"
#include "core/MyPreferences.h"
#include "librarydb/KPLDBArticle.h"
#include "librarydb/KPLDBManager.h"
#include "librarydb/LibrarySchema.h"
#include "platform/NotificationCenter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

namespace {

// Made on the first call and the same for the whole process; QTemporaryDir removes it with its
// contents when statics are destroyed at exit. Two frames in one process therefore work under the
// same paths.
QTemporaryDir &runFolder()
{
    static QTemporaryDir folder;
    return folder;
}

// XDG_DATA_HOME as the caller had it before the run pointed it elsewhere.
struct CallerDataHome {
    // False until prepareRun() has stored the variable; while it is false, UserTrash leaves the
    // environment alone.
    bool recorded = false;
    // Keeps an unset variable apart from an empty one, so that each can be put back as it was.
    bool set = false;
    QByteArray value;
};
CallerDataHome &callerDataHome()
{
    static CallerDataHome home;
    return home;
}

// An unset variable is removed again instead of being set to empty text, so
// qEnvironmentVariableIsSet() answers as it did before.
void setDataHome(bool set, const QByteArray &value)
{
    if (set) {
        qputenv("XDG_DATA_HOME", value);
    } else {
        qunsetenv("XDG_DATA_HOME");
    }
}

// The four fixed items of a library tree under their group row.
class DevTreePane : public KPLBaseTreeViewController
{
public:
    DevTreePane()
    {
        auto group = std::make_shared<KPLBaseTreeItem>();
        group->setName(QStringLiteral("Library"));
        group->setCatType(1);
        const QList<std::pair<QString, qint64>> fixed = {
            {QStringLiteral("Inbox"), 15}, {QStringLiteral("Recent"), 18},
            {QStringLiteral("Uncategorized"), 19}, {QStringLiteral("Trash"), 14}};
        qint64 count = 3;
        for (const auto &[name, kind] : fixed) {
            auto item = std::make_shared<KPLBaseTreeItem>();
            item->setName(name);
            item->setCatType(kind);
            // The counts run down with the list: Inbox gets 3, Recent 2, Uncategorized 1 and Trash
            // 0, so each row has its own number and one is zero.
            item->setItemCount(count--);
            group->children().append(item);
        }
        // The items go in before the expansion, which can only open rows that exist by then.
        treeController()->setContent({group});
        outlineView()->expandAll();
        setIsTreeViewReady(true);
    }
};

// %1 takes the document's number, counted from 1, so each made document has its own heading.
const QString kSample = QStringLiteral("# Sample %1\n\nA document of the window, with *emphasis*, a "
                                       "[link](https://example.com) and a list:\n\n- one\n- two\n");

} // namespace

// One processEvents() call may return early, so the loop calls it again with the time that is
// left: after 40 of 150 ms the next pass gets 110. Zero or a negative time returns at once and
// handles no events.
void devUiRunFor(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, int(milliseconds - clock.elapsed()));
    }
}

// What a run owns beyond its widgets. Members are destroyed in reverse order, so the document
// controller goes first, then the delegate that was given its address, then the external folder.
// Reordering the fields changes that.
struct DevUiFrame::Parts {
    // The given file's external folder; it outlives the delegate whose folder tree holds it.
    std::unique_ptr<DevExternalFolder> folder;
    std::unique_ptr<DevAppDelegate> app;
    StandInDocumentController documents{kDevDocumentOptions};
    // Index 0 is the document the window opens with; the rest become tabs in this order.
    QStringList paths;
    // Filled only for the library the run makes itself, where ids[i] is the article stored in
    // paths[i]. Empty for a given file and for the external kind.
    QList<qint64> ids;
    // Stays empty for the external kind, which makeDocuments() tests before it opens a main
    // library.
    QString library;
    // Null for the external kind, so code that reaches through it has to check first.
    KPLListViewController *list = nullptr;
    KPLEditorWrapViewController *area = nullptr;
};

QString DevUiFrame::prepareRun(DataRoot dataRoot)
{
    QTemporaryDir &folder = runFolder();
    if (!folder.isValid()) {
        return QStringLiteral("cannot make a temporary folder");
    }
    const QString error = useSettingsCopy(folder);
    if (!error.isEmpty()) {
        return error;
    }
    // Recorded once only: on a second call the variable may already name the run's own folder,
    // which would then pass for the caller's.
    if (!callerDataHome().recorded) {
        callerDataHome() = {true, qEnvironmentVariableIsSet("XDG_DATA_HOME"), qgetenv("XDG_DATA_HOME")};
    }
    if (dataRoot == DataRoot::Run) {
        // The window states of the run go here, not to the user's data.
        const QString data = folder.filePath(QStringLiteral("data"));
        QDir().mkpath(data);
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    }
    // Qt chooses the platform plugin while the application object is constructed, so setting this
    // later would have no effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return {};
}

// The initialisers save the current value before the body replaces it. The saved value is whatever
// holds at that moment, so a nested UserTrash saves and restores the caller's folder, and the
// outer one then brings back the run's.
DevUiFrame::UserTrash::UserTrash()
    : m_runData(qgetenv("XDG_DATA_HOME")), m_runDataSet(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
{
    const CallerDataHome &caller = callerDataHome();
    if (caller.recorded) {
        setDataHome(caller.set, caller.value);
    }
}

DevUiFrame::UserTrash::~UserTrash()
{
    setDataHome(m_runDataSet, m_runData);
}

QString DevUiFrame::takeKind(QStringList &args, bool *library)
{
    *library = true;
    // Only the first --kind is taken out. For "--kind ext keys" the list becomes "keys" and
    // *library false; without the option *library stays true. On an error the list is left as it
    // was.
    const qsizetype at = args.indexOf(QStringLiteral("--kind"));
    if (at < 0) {
        return {};
    }
    if (at + 1 >= args.size()) {
        return QStringLiteral("--kind needs lib or ext");
    }
    const QString kind = args.at(at + 1);
    if (kind != QLatin1String("lib") && kind != QLatin1String("ext")) {
        return QStringLiteral("--kind takes lib or ext, not %1").arg(kind);
    }
    *library = kind == QLatin1String("lib");
    args.remove(at, 2);
    return {};
}

DevUiFrame::DevUiFrame(const Options &options) : m_options(options), m_parts(std::make_unique<Parts>()) {}

DevUiFrame::~DevUiFrame()
{
    // Observation ends before the teardown, so notifications posted during it no longer reach this
    // object. m_parts is destroyed after this body, which keeps the document controller alive
    // while the window goes.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The editor area lets its documents go through the document controller: it goes first.
    delete window();
}

// Settles the paths in one of three ways (a given file, a made library, a made folder), then sets
// up the delegate, writes the made files and opens the first one. The order matters: the library
// or external folder must be known to the delegate before the document is opened and asked which
// kind it is.
QString DevUiFrame::makeDocuments()
{
    QTemporaryDir &folder = runFolder();
    QStringList paths;
    const bool given = !m_options.file.isEmpty();
    if (given) {
        // Cleaning resolves "." and ".." in the text of the path, so the comparisons with the
        // library and folder paths below can work on plain strings.
        const QString path = QDir::cleanPath(QFileInfo(m_options.file).absoluteFilePath());
        if (!QFileInfo(path).isFile()) {
            return QStringLiteral("no file %1").arg(m_options.file);
        }
        if (m_options.library) {
            const QString lib = QDir::cleanPath(QFileInfo(m_options.libraryDir).absoluteFilePath());
            if (!QFileInfo(lib + QStringLiteral("/mainlib.db")).isFile() || !QFileInfo(lib + QStringLiteral("/docs")).isDir()) {
                return QStringLiteral("%1 is not a library (docs/ and mainlib.db)").arg(m_options.libraryDir);
            }
            // The file must lie directly in docs/: for docs/sub/5.md the parent is docs/sub, and
            // the file is refused.
            if (QFileInfo(path).absolutePath() != lib + QStringLiteral("/docs")) {
                return QStringLiteral("%1 is not an article of %2").arg(m_options.file, m_options.libraryDir);
            }
            m_parts->library = lib;
        } else if (!m_options.externalFolder.isEmpty()) {
            const QString top = QDir::cleanPath(QFileInfo(m_options.externalFolder).absoluteFilePath());
            // The added slash makes this a test on whole folder names: /a/notes2/x.md does not
            // count as inside /a/notes.
            if (!QFileInfo(top).isDir() || !path.startsWith(top + QLatin1Char('/'))) {
                return QStringLiteral("%1 is not inside the folder %2").arg(m_options.file, m_options.externalFolder);
            }
            m_parts->folder = std::make_unique<DevExternalFolder>(top, m_options.folderType);
        }
        paths << path;
    } else if (m_options.library) {
        const QString lib = folder.filePath(QStringLiteral("library"));
        QDir().mkpath(lib + QStringLiteral("/docs"));
        // An earlier frame of the same process may have made the database already, since
        // runFolder() is shared; it is then kept.
        if (!QFileInfo::exists(lib + QStringLiteral("/mainlib.db"))
            && !LibrarySchema::createDatabase(lib + QStringLiteral("/mainlib.db"))) {
            return QStringLiteral("cannot make the run's library");
        }
        // Lives only to the end of this branch, so it is gone before the delegate takes up the
        // library.
        KPLDBManager manager(lib + QStringLiteral("/mainlib.db"));
        // Ids count up from here and also serve as dates and file names: the second of three tabs
        // is article 17000000000001 in docs/17000000000001.md, and date order equals tab order.
        const qint64 first = 17000000000000;
        for (int i = 0; i < m_options.tabs; ++i) {
            KPLDBArticle article;
            article.setUuid(first + i);
            article.setDateAdd(first + i);
            article.setDateArt(first + i);
            article.setDateModif(first + i);
            manager.insertItemDBArticle(article);
            paths << lib + QStringLiteral("/docs/%1.md").arg(first + i);
            m_parts->ids << first + i;
        }
        m_parts->library = lib;
    } else {
        const QString dir = folder.filePath(QStringLiteral("folder"));
        QDir().mkpath(dir);
        for (int i = 0; i < m_options.tabs; ++i) {
            paths << dir + QStringLiteral("/notes-%1.md").arg(i + 1);
        }
        if (!m_options.firstFileName.isEmpty()) {
            // Needs at least one tab, as does paths.first() further down.
            paths[0] = dir + QLatin1Char('/') + m_options.firstFileName;
        }
    }
    m_parts->app = std::make_unique<DevAppDelegate>(m_parts->library);
    m_parts->app->sharedServices()->setDocumentController(&m_parts->documents);
    if (m_options.composition) {
        VornComposition::compose(m_parts->app.get(), *m_options.composition);
    }
    if (m_parts->folder) {
        m_parts->folder->addTo(m_parts->app.get());
    }
    if (!m_parts->library.isEmpty()) {
        m_parts->app->libraryURLStartAccessingSecurityScopedResourceByURL(QUrl::fromLocalFile(m_parts->library));
    }
    // A given file skips this loop and is never written to.
    for (int i = 0; i < paths.size() && !given; ++i) {
        QFile file(paths[i]);
        const QString text = i == 0 && !m_options.firstText.isEmpty() ? m_options.firstText : kSample.arg(i + 1);
        // The QFile closes at the end of each pass, so the text is on disk before the document is
        // opened below.
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
            return QStringLiteral("cannot write %1").arg(paths[i]);
        }
    }
    m_parts->paths = paths;
    // The window is made for its first document; the others open as tabs once it shows.
    KPLDocument *first = nullptr;
    // The callback writes to a local variable that is read on the next line, so this relies on the
    // controller calling back before it returns.
    m_parts->documents.openDocumentWithContentsOfURL(QUrl::fromLocalFile(paths.first()), false,
                                                     [&first](KPLDocument *doc, bool) {
                                                         first = doc;
                                                     });
    if (!first) {
        return QStringLiteral("cannot open %1").arg(paths.first());
    }
    // Lying in docs/ is not enough; the document itself must have recognised its file as an
    // article.
    if (given && m_options.library && !first->isLibraryDocument()) {
        return QStringLiteral("%1 is no article of %2 (its name must be its id)").arg(m_options.file, m_options.libraryDir);
    }
    if (m_parts->folder && !first->isExternalInnerDocument()) {
        return QStringLiteral("%1 is not a document of the folder %2").arg(m_options.file, m_options.externalFolder);
    }
    first->addWindowController(this);
    setDocument(first);
    return {};
}

// Null until open() has got as far as making the delegate.
AppDelegate *DevUiFrame::appDelegate() const
{
    return m_parts->app.get();
}

QString DevUiFrame::open()
{
    MyPreferences *prefs = MyPreferences::sharedInstance();
    for (const QString &setting : m_options.settings) {
        // Splits at the first "=" only: "key=a=b" gives the key "key" and the value "a=b".
        const QString error = setPreferenceFromText(*prefs, setting.section(QLatin1Char('='), 0, 0),
                                                    setting.section(QLatin1Char('='), 1));
        if (!error.isEmpty()) {
            return error;
        }
    }
    // Comes after the settings, so the dark option wins over a theme choice made among them.
    prefs->setIsDarkThemes(m_options.dark);
    const QString error = makeDocuments();
    if (!error.isEmpty()) {
        return error;
    }
    // The documents must exist by now: windowDidLoad() reads the library path, and the steps below
    // use the editor area it creates.
    loadWindow();
    window()->resize(m_options.size);
    window()->move(10, 10);
    makeKeyAndOrderFront(nullptr);
    QApplication::setActiveWindow(window());
    // True once the pane has a document, is ready for editing and is fully opaque; a pane still
    // fading in does not count. Each wait below reuses it.
    auto shown = [this] {
        KPLEditorViewController *pane = editorVC();
        return pane && pane->doc() && pane->isDocumentReadyToEditing() && pane->editorViewAlpha() == 1;
    };
    if (!DevCommand::waitFor(shown, 60000)) {
        return QStringLiteral("the editor did not show its document");
    }
    for (int i = 1; i < m_parts->paths.size(); ++i) {
        // With 4 paths and 2 unshown, tab 1 is displayed and tabs 2 and 3 are only opened. The
        // first document is shown in any case.
        const bool display = i < m_parts->paths.size() - m_options.unshown;
        if (m_options.library) {
            m_parts->area->addNewOrReplaceLibraryTabByUUID(m_parts->ids[i], false, display);
        } else {
            m_parts->area->addNewOrReplaceExternalTabByPath(m_parts->paths[i], false, display);
        }
    }
    // A given file yields a single path, so the tabs option has to be 1 there or this wait runs
    // out.
    if (!DevCommand::waitFor([&] { return tabCount() == m_options.tabs && shown(); }, 60000)) {
        return QStringLiteral("the editor did not open %1 tabs").arg(m_options.tabs);
    }
    if (m_parts->paths.size() > 1) {
        // Back to the first document.
        if (m_options.library) {
            m_parts->area->addNewOrReplaceLibraryTabByUUID(m_parts->ids[0], false, true);
        } else {
            m_parts->area->addNewOrReplaceExternalTabByPath(m_parts->paths[0], false, true);
        }
        // shown() alone may already be true for the tab displayed last, so the file is compared
        // too. shown() comes first in the test because it rules out a null pane or document.
        const QUrl first = QUrl::fromLocalFile(m_parts->paths[0]);
        if (!DevCommand::waitFor([&] { return shown() && editorVC()->doc()->fileURL() == first; }, 60000)) {
            return QStringLiteral("the editor did not show the first document again");
        }
    }
    // Gives events left over from the last switch time to run before the caller looks at the
    // window.
    devUiRunFor(150);
    return {};
}

void DevUiFrame::windowDidLoad()
{
    KPLBaseWindowController::windowDidLoad();
    m_tree = new DevTreePane;
    setTreeViewVC(m_tree);
    splitViewController()->addSplitViewItem(m_tree, KPLSplitViewItem::Behavior::Sidebar);
    if (m_options.library) {
        // Stored before fillListWithLibrary() is called, because that method finds the list
        // through m_parts and refuses to work without it.
        m_parts->list = new KPLListViewController;
        m_parts->list->setWinCtl(this);
        m_parts->list->setMinimumWidth(180);
        setListViewVC(m_parts->list);
        fillListWithLibrary(m_parts->library);
        splitViewController()->addSplitViewItem(m_parts->list, KPLSplitViewItem::Behavior::ContentList);
    }
    m_parts->area = new KPLEditorWrapViewController;
    if (m_options.library) {
        m_parts->area->setLibraryURL(QUrl::fromLocalFile(m_parts->library));
        m_parts->area->setListViewVC(m_parts->list);
    } else {
        m_parts->area->setExternalTreeViewVC(m_tree);
    }
    setEditorWrapViewVC(m_parts->area);
    splitViewController()->addSplitViewItem(m_parts->area, KPLSplitViewItem::Behavior::Default);
    // Tree, list and editor widths in the order the panes were added; they sum to 780, the default
    // window width in Options.
    splitViewController()->setSizes({180, 240, 360});
    setupBaseUI();
    m_parts->area->setupAllUI();
}

QVariantMap DevUiFrame::theWindowStates()
{
    return {{QStringLiteral("paneState"), paneState()}};
}

QWidget *DevUiFrame::listPane() const
{
    return m_parts->list;
}

KPLListViewController *DevUiFrame::listController() const
{
    return m_parts->list;
}

// Takes any library folder, not just the run's own. Everything that can fail comes before
// rows.clear(), so on an error the list keeps its old rows.
QString DevUiFrame::fillListWithLibrary(const QString &library)
{
    KPLListViewController *list = m_parts->list;
    if (!list) {
        return QStringLiteral("the window has no document list");
    }
    const QString db = QDir(library).filePath(QStringLiteral("mainlib.db"));
    if (!QFileInfo::exists(db) || !QFileInfo(QDir(library).filePath(QStringLiteral("docs"))).isDir()) {
        return QStringLiteral("not a library: %1").arg(library);
    }
    auto manager = std::make_shared<KPLDBManager>(db);
    bool ok = false;
    // The flag tells a failed read from a library without articles, as both can give an empty
    // list.
    const QList<KPLDBArticle> articles = manager->getAllItemsDBArticleWithSort(0, &ok);
    if (!ok) {
        return QStringLiteral("the library can't be read: %1").arg(db);
    }
    // Both maps are loaded once and handed to each row, which avoids a query per article.
    const QHash<qint64, KPLDBLinkNames> cats = manager->dicArticleCatsMaps();
    const QHash<qint64, KPLDBLinkNames> tags = manager->dicArticleTagsMaps();
    // A reference to the list's own content: the rows are changed in place, and reloadData() has
    // to follow.
    QList<KPLListDataItemPtr> &rows = list->listContent();
    rows.clear();
    for (const KPLDBArticle &article : articles) {
        rows.append(KPLLibraryListDataItem::LibraryListDataItemWithDBArticle(std::make_shared<const KPLDBArticle>(article),
                                                                           cats, tags));
    }
    list->setDBManager(manager);
    list->setLibDocsURL(QUrl::fromLocalFile(QDir(library).filePath(QStringLiteral("docs"))));
    list->reloadData();
    return {};
}

// Null for the external kind, which has no list.
QWidget *DevUiFrame::searchField() const
{
    return m_parts->list ? m_parts->list->tbSearchTextField() : nullptr;
}

QWidget *DevUiFrame::listRows() const
{
    return m_parts->list ? m_parts->list->tableView() : nullptr;
}

QStringList DevUiFrame::documentPaths() const
{
    return m_parts->paths;
}

QWidget *DevUiFrame::editorTextView() const
{
    KPLEditorViewController *pane = editorVC();
    return pane ? pane->textView() : nullptr;
}

int DevUiFrame::tabCount() const
{
    return editorArea() ? editorArea()->openTabCount() : 0;
}

// The tree and the editor also count when one of their child widgets has the focus; the search
// field and the list rows must hold it themselves. Focus anywhere else gives "none".
QString DevUiFrame::focusName() const
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus) {
        return QStringLiteral("none");
    }
    if (m_tree && (focus == m_tree->outlineView() || m_tree->outlineView()->isAncestorOf(focus))) {
        return QStringLiteral("tree");
    }
    if (searchField() && focus == searchField()) {
        return QStringLiteral("search");
    }
    if (listRows() && focus == listRows()) {
        return QStringLiteral("list");
    }
    QWidget *area = editorArea() ? editorArea()->editorAreaView() : nullptr;
    if (area && (focus == area || area->isAncestorOf(focus))) {
        return QStringLiteral("editor");
    }
    return QStringLiteral("none");
}

// Looks only at whether the files exist and deletes those it finds, so the next call reports newer
// writes alone. With both present the answer is "lib,ext". Needs the delegate that open() makes.
QString DevUiFrame::takeSavedState()
{
    const QString support = m_parts->app->applicationSupportURL().toLocalFile();
    QStringList written;
    for (const auto &[file, name] : {std::pair{QStringLiteral("libraryLastWindowState.data"), QStringLiteral("lib")},
                                     std::pair{QStringLiteral("externalLastWindowState.data"), QStringLiteral("ext")}}) {
        const QString path = QDir(support).filePath(file);
        if (QFileInfo::exists(path)) {
            written << name;
            QFile::remove(path);
        }
    }
    return written.isEmpty() ? QStringLiteral("none") : written.join(QLatin1Char(','));
}
