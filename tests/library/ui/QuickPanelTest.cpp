// The quick search-and-open panel in library mode on the fixture library.
#include "app/AppDelegate.h"
#include "app/SharedServices.h"
#include "tests/library/ui/LibraryWindowFixture.h"

#include "app/KPLExternalWindowControllerInterface.h"
#include "app/KPLLibraryRecentDocumentManagerInterface.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "core/DateExt.h"
#include "library/KPLExternalListDataItem.h"
#include "library/KPLLibrarySearchViewController.h"
#include "library/KPLLibrarySearchWindowController.h"
#include "library/KPLSearchController.h"
#include "library/KPLSearchWindow.h"

#include <QKeyEvent>
#include <QTest>
#include <QScrollBar>
#include <QListView>
#include <QLineEdit>
#include <QFileInfo>
#include <QLocale>

#include <unicode/locid.h>

namespace {

// The recent documents, newest first, in memory.
class RecentList : public KPLLibraryRecentDocumentManagerInterface
{
public:
    QList<QVariantMap> items() override { return entries; }
    void addItem(const QVariantMap &item) override { entries.prepend(item); }
    void removeItem(const QVariantMap &item) override
    {
        entries.removeAll(item);
        removed << item.value("uuid").toLongLong();
    }
    void saveItems() override {}
    QList<QVariantMap> entries;
    QList<qint64> removed;
};

// An external-folders window showing tabs of files.
class ExternalWindow : public KPLBaseWindowControllerInterface, public KPLExternalWindowControllerInterface
{
public:
    KPLDocument *document() const override { return nullptr; }
    void updateTabsTitlesAndRearrangeData() override {}
    void updateTheListContentData() override {}
    bool isShowInfoPopoverInOpen() const override { return false; }
    KPLEditorViewController *currentEditorViewController() const override { return nullptr; }
    void renderEditorPreviewWebViewIfNeeded() override {}
    explicit ExternalWindow(const QStringList &paths) : m_paths(paths)
    {
        KPLBaseWindowControllerInterface::setControllerForWindow(&m_window, this);
        m_window.show();
    }
    ~ExternalWindow() override { KPLBaseWindowControllerInterface::setControllerForWindow(&m_window, nullptr); }
    void makeKeyAndOrderFront(QObject *) override {}
    void parseAllTextHihlightNow() override {}
    bool isExternalWindow() const override { return true; }
    QWidget *windowWidget() const override { return const_cast<QWidget *>(&m_window); }
    QList<std::shared_ptr<KPLExternalListDataItem>> tabsOpenedDocumentData() override
    {
        QList<std::shared_ptr<KPLExternalListDataItem>> rows;
        for (const QString &path : m_paths) {
            rows << std::make_shared<KPLExternalListDataItem>(path);
        }
        return rows;
    }
    QUrl selectedExternalFolderURL() override { return {}; }

private:
    QStringList m_paths;
    QWidget m_window;
};

QVariantMap entry(qint64 uuid)
{
    return {{"libName", QString()}, {"uuid", uuid}};
}

void sendKey(QWidget *to, int key, const QString &text = QString())
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(to, &press);
}

class QuickPanel : public LibraryWindow
{
protected:
    void SetUp() override
    {
        LibraryWindow::SetUp();
        recent = std::make_shared<RecentList>();
        owners().services->setLibraryRecentDocumentManager(recent);
        controller = std::make_unique<KPLLibrarySearchWindowController>();
        controller->loadWindow();
        panel = controller->content();
        panel->setDocumentOpener([this](const QUrl &url, bool isLibrary) { opened << std::pair{url, isLibrary}; });
    }

    void TearDown() override
    {
        controller.reset();
        LibraryWindow::TearDown();
    }

    QStringList rows() const
    {
        QStringList out;
        const int selected = panel->selectedRow();
        for (int i = 0; i < panel->listContent().size(); ++i) {
            const KPLListDataItemPtr &row = panel->listContent()[i];
            QString text = row->isGroup()
                               ? QStringLiteral("[%1]").arg(row->title())
                               : QString::number(static_cast<KPLLibraryListDataItem *>(row.get())->art()->uuid() % 100);
            out << (i == selected ? text + QLatin1Char('*') : text);
        }
        return out;
    }

    std::shared_ptr<RecentList> recent;
    std::unique_ptr<KPLLibrarySearchWindowController> controller;
    KPLLibrarySearchViewController *panel = nullptr;
    QList<std::pair<QUrl, bool>> opened;
};

TEST_F(QuickPanel, StartListShowsOpenTabsThenRecentDocumentsAndDropsDeadEntriesOfTheMainLibraryOnly)
{
    KPLLibraryWindowController *window = openWindow(loose);
    window->addNewOrReplaceLibraryTabByUUID(inTop, false, false);
    // The window's open tab is listed once, under the open documents.
    recent->entries = {entry(inAB), entry(0), entry(99), entry(inTop), entry(deep)};

    controller->setupDataByType(true, QUrl());
    EXPECT_EQ(panel->tbSearch()->placeholderText(), KPLLocalizedString("Search Library"));
    const QStringList shown = rows();
    const qsizetype recentAt = shown.indexOf("[" + KPLLocalizedString("Recent Documents") + "]");
    ASSERT_GT(recentAt, 1);
    EXPECT_EQ(shown.first(), "[" + KPLLocalizedString("Opened Documents") + "]");
    EXPECT_TRUE(shown.mid(1, recentAt - 1).contains("1") || shown.mid(1, recentAt - 1).contains("1*"));
    EXPECT_EQ(shown.mid(recentAt + 1), (QStringList{"2", "3"}));
    EXPECT_TRUE(shown[1].endsWith('*'));
    EXPECT_EQ(recent->removed, (QList<qint64>{0, 99}));

    // Another library shares the list: it drops only ids below 1.
    const QString other = QDir(home.path()).filePath("other");
    ASSERT_TRUE(QDir().mkpath(other + "/docs"));
    ASSERT_TRUE(QFile::copy(lib + "/mainlib.db", other + "/mainlib.db"));
    recent->removed.clear();
    recent->entries = {entry(inAB), entry(0), entry(99)};
    controller->setupDataByType(true, QUrl::fromLocalFile(other));
    EXPECT_EQ(rows(), (QStringList{"[" + KPLLocalizedString("Recent Documents") + "]", "2*"}));
    EXPECT_EQ(recent->removed, QList<qint64>{0});
}

// The panel opens on its start list from the top: the "Opened Documents" heading is in view
// above the chosen first document, every time it opens.
TEST_F(QuickPanel, ItOpensWithItsFirstHeadingInView)
{
    KPLLibraryWindowController *window = openWindow(loose);
    window->addNewOrReplaceLibraryTabByUUID(inTop, false, false);
    // More rows than the panel shows at once.
    recent->entries = {entry(inAB), entry(deep), entry(page), entry(loose), entry(trashed)};
    QListView *list = panel->tableView();
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        // As the program opens it: the list is made, then the panel shows.
        controller->setupDataByType(true, QUrl());
        controller->showWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window()));
        QApplication::processEvents();
        ASSERT_EQ(rows().value(0), "[" + KPLLocalizedString("Opened Documents") + "]");
        EXPECT_TRUE(rows().value(1).endsWith('*'));
        ASSERT_GT(list->verticalScrollBar()->maximum(), 0) << "the rows all fit: nothing to scroll";
        const QRect heading = list->visualRect(list->model()->index(0, 0));
        EXPECT_TRUE(list->viewport()->rect().contains(heading))
            << "the heading is at " << heading.y() << ", scrolled by " << list->verticalScrollBar()->value();
        controller->close();
    }
}

TEST_F(QuickPanel, UpAndDownPassOverHeadersAndWrapAround)
{
    auto header = [](const char *title) {
        auto row = std::make_shared<KPLLibraryListDataItem>();
        row->setIsGroup(true);
        row->setTitle(title);
        return row;
    };
    auto doc = [](qint64 id) {
        auto row = std::make_shared<KPLLibraryListDataItem>();
        KPLDBArticle article;
        article.setUuid(id);
        row->setArt(std::make_shared<KPLDBArticle>(article));
        return row;
    };
    panel->listContent() = {header("A"), doc(1), doc(2), header("B"), doc(3)};
    panel->reloadTableViewAndSelectFirst();
    ASSERT_EQ(panel->selectedRow(), 1);
    const struct {
        int key;
        int selected;
    } steps[] = {{Qt::Key_Down, 2}, {Qt::Key_Down, 4}, {Qt::Key_Down, 1}, {Qt::Key_Up, 4},
                 {Qt::Key_Up, 2},   {Qt::Key_Up, 1},   {Qt::Key_Up, 4}};
    for (const auto &step : steps) {
        sendKey(panel->tbSearch(), step.key);
        EXPECT_EQ(panel->selectedRow(), step.selected);
    }
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(QuickPanel, TypingSearchesOnceAndReturnOpensTheChosenDocumentAndCloses)
{
    for (const qint64 uuid : {qint64(deep), qint64(loose)}) {
        QFile file(QStringLiteral("%1/docs/%2.md").arg(lib).arg(uuid));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("# Doc %1\na Lantern here\n").arg(uuid % 100).toUtf8());
    }
    controller->setupDataByType(true, QUrl());
    controller->showWindow();
    int closed = 0;
    QObject::connect(controller.get(), &KPLLibrarySearchWindowController::windowDidClose, [&closed] { ++closed; });
    for (const QChar c : QStringLiteral("lantern")) {
        sendKey(panel->tbSearch(), 0, QString(c));
    }
    EXPECT_TRUE(panel->isSearchPending());
    const QString finish = KPLLocalizedString("Search Finish, Found: %ld ").replace("%ld", "2");
    ASSERT_TRUE(waitFor([&] { return panel->currentHeaderItem() && panel->currentHeaderItem()->title() == finish; }));
    EXPECT_EQ(panel->searchRequestCount(), 1);
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(panel->searchHighlightKeys(), QStringList{"lantern"});
    // Both the title's and the snippet's word are red, whatever their case.
    const auto text = panel->getAttributeStringWithDataItem(panel->listContent()[1]);
    ASSERT_FALSE(text.red.isEmpty());
    for (const auto &[start, length] : text.red) {
        EXPECT_EQ(text.text.mid(start, length).toLower(), "lantern");
    }

    const qint64 chosen = static_cast<KPLLibraryListDataItem *>(panel->listContent()[1].get())->art()->uuid();
    sendKey(panel->tbSearch(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].first, QUrl::fromLocalFile(QStringLiteral("%1/docs/%2.md").arg(lib).arg(chosen)));
    EXPECT_TRUE(opened[0].second);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(controller->window()->isVisible());

    // Opened again, the panel keeps the last words, selected: the first key typed replaces them.
    controller->setupDataByType(true, QUrl());
    controller->showWindow();
    EXPECT_EQ(panel->tbSearch()->selectedText(), "lantern");
    sendKey(panel->tbSearch(), 0, "d");
    EXPECT_EQ(panel->tbSearch()->text(), "d");

    // Emptying the field brings back the start list; the same word then searches anew.
    controller->setupDataByType(true, QUrl());
    panel->tbSearch()->selectAll();
    sendKey(panel->tbSearch(), Qt::Key_Backspace);
    ASSERT_TRUE(waitFor([&] { return !panel->isSearchPending(); }));
    EXPECT_EQ(rows().value(0), "[" + KPLLocalizedString("Recent Documents") + "]");
    for (const QChar c : QStringLiteral("lantern")) {
        sendKey(panel->tbSearch(), 0, QString(c));
    }
    ASSERT_TRUE(waitFor([&] { return panel->currentHeaderItem() && panel->currentHeaderItem()->title() == finish; }));
    EXPECT_EQ(panel->searchRequestCount(), 2);
}

TEST_F(QuickPanel, FirstLinesShowDateCategoriesAndTagsOrDateAndSize)
{
    auto row = std::make_shared<KPLLibraryListDataItem>();
    KPLDBArticle article;
    article.setUuid(inTop);
    article.setDateArt(1700000000);
    row->setArt(std::make_shared<KPLDBArticle>(article));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status); // a 12-hour clock: "7:03 PM", never "19:3 PM"
    const QString date = DateExt::stringFormDate(row->addDate(), "M/d/yyyy h:mm a");
    ASSERT_FALSE(date.isEmpty());
    const struct {
        QStringList cats, tags;
        QString line;
    } cases[] = {
        {{}, {}, date + "  "},
        {{"A", "B"}, {}, date + "  \u30FBA \u3001B "},
        {{}, {"x"}, date + "    \u30FBx "},
        {{"A"}, {"x", "y"}, date + "  \u30FBA   \u30FBx \u3001y "},
    };
    for (const auto &c : cases) {
        row->setCats(c.cats);
        row->setTags(c.tags);
        EXPECT_EQ(panel->firstLineOfRow(row), c.line);
    }

    const QString path = QDir(home.path()).filePath("note.md");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1500, 'a'));
    file.close();
    auto fileRow = std::make_shared<KPLExternalListDataItem>(path);
    EXPECT_TRUE(panel->firstLineOfRow(fileRow).endsWith(
        "  \u30FB" + QLocale().formattedDataSize(1500, 2, QLocale::DataSizeSIFormat)));
    const auto text = panel->getAttributeStringWithDataItem(fileRow);
    EXPECT_TRUE(text.text.contains("\nnote.md "));
    // Painted, the title starts a line of its own, also where the row is wide enough for both.
    QTextLayout layout;
    KPLLibrarySearchViewController::layOutRowText(layout, text, false, 4000, 200);
    ASSERT_GE(layout.lineCount(), 2);
    EXPECT_EQ(layout.lineAt(1).textStart(), text.text.indexOf("\nnote.md ") + 1);
}

// The contrast of two colours as accessibility guidelines measure it (1 to 21).
double contrastOf(const QColor &a, const QColor &b)
{
    auto luminance = [](const QColor &c) {
        auto linear = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A search word in a row reads as well as body text should (a contrast of 4.5 at least) on the
// panel and on the selected row; so does the rest of the row's text.
TEST_F(QuickPanel, SearchWordsAreReadableOnRowsAndOnTheSelectedRow)
{
    const QString path = QDir(home.path()).filePath("lantern.md");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("a lantern in the night\n");
    file.close();
    auto row = std::make_shared<KPLExternalListDataItem>(path);
    panel->setSearchHighlightKeys({"lantern"});
    const auto text = panel->getAttributeStringWithDataItem(row);
    ASSERT_FALSE(text.red.isEmpty());
    for (const bool selected : {false, true}) {
        QTextLayout layout;
        KPLLibrarySearchViewController::layOutRowText(layout, text, false, 4000, 200, selected);
        const QColor background = KPLLibrarySearchViewController::rowBackgroundColor(selected);
        int marked = 0;
        for (const QTextLayout::FormatRange &range : layout.formats()) {
            if (!range.format.hasProperty(QTextFormat::ForegroundBrush)) {
                continue;
            }
            const QColor color = range.format.foreground().color();
            const QString words = text.text.mid(range.start, range.length);
            const bool isMark = words.compare("lantern", Qt::CaseInsensitive) == 0;
            marked += isMark ? 1 : 0;
            EXPECT_GE(contrastOf(color, background), isMark ? 4.5 : 3.0)
                << qPrintable(words) << (selected ? " on the selected row" : " on a row");
        }
        EXPECT_EQ(marked, int(text.red.size()));
    }
}

TEST_F(QuickPanel, ExternalStartListListsEachOpenFileOnceAndNamesTheFolderInThePlaceholder)
{
    const QString folder = QDir(home.path()).filePath("notes");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString a = folder + "/a.md", b = folder + "/b.md";
    for (const QString &path : {a, b}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("text\n");
    }
    ExternalWindow back({a, b});
    ExternalWindow front({b});
    controller->setupDataByType(false, QUrl::fromLocalFile(folder));
    EXPECT_EQ(panel->tbSearch()->placeholderText(),
              KPLFormatString(KPLLocalizedString("Search Folder: %@"), {QStringLiteral("notes")}));
    QStringList shown;
    for (const KPLListDataItemPtr &row : panel->listContent()) {
        shown << (row->isGroup() ? "[" + row->title() + "]"
                                 : QFileInfo(static_cast<KPLExternalListDataItem *>(row.get())->realPath()).fileName());
    }
    EXPECT_EQ(shown, (QStringList{"[" + KPLLocalizedString("Opened Documents") + "]", "a.md", "b.md",
                                  "[" + KPLLocalizedString("Recent Documents") + "]"}));
    controller->setupDataByType(false, QUrl());
    EXPECT_EQ(panel->tbSearch()->placeholderText(), KPLLocalizedString("Search External Folders"));
}

TEST_F(QuickPanel, TheQuickSearchCommandAsksForThePanelInTheKeyLibraryWindowsLibrary)
{
    KPLLibraryWindowController *window = openWindow();
    window->window()->show();
    QApplication::setActiveWindow(window->window());
    ASSERT_TRUE(waitFor([window] { return QApplication::activeWindow() == window->window(); }, 3000));
    QList<std::pair<bool, QUrl>> asked;
    QObject::connect(delegate.get(), &AppDelegate::quickSearchRequested,
                     [&asked](bool isLibrary, const QUrl &url) { asked << std::pair{isLibrary, url}; });
    KPLQuickNoteStatusItem item(delegate.get());
    item.openQuickSearchUI(nullptr);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.first().first);
    EXPECT_EQ(asked.first().second, window->libraryURL());
}

TEST_F(QuickPanel, EscapeAndAnotherActiveWindowCloseThePanelAndEmptyTheArticleCache)
{
    controller->setupDataByType(true, QUrl());
    controller->showWindow();
    KPLSearchController &engine = KPLSearchController::sharedInstance();
    quint64 generation = engine.cacheGeneration();
    sendKey(panel->tbSearch(), Qt::Key_Escape);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_GT(engine.cacheGeneration(), generation);

    controller->showWindow();
    generation = engine.cacheGeneration();
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(controller->window(), &deactivate);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_GT(engine.cacheGeneration(), generation);
}

} // namespace
