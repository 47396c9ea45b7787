// The Extension preference pane: the site chooser, the menu, the field tables with their dialog,
// import and export, and the site values.
#include "tests/site/ui/SiteUiFixture.h"

#include "app/KPLDynamicControllListView.h"
#include "site/AppDelegateSiteExtension.h"
#include "site/KPLSiteSheetDialog.h"
#include "site/KPLAdvancedPreferencesViewController.h"
#include "site/KPLExtensionTableModel.h"
#include "site/KPLExtensionValueInput.h"
#include "site/KPLLibraryCatExtensionItemManager.h"
#include "site/KPLNewExtensionWindowController.h"
#include "site/KPLNewSiteMenuWindowController.h"
#include "site/KPLSiteMenuData.h"
#include "site/KPLSitePopUpButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>

using namespace SiteTest;
using namespace SiteUiTest;

namespace {

// Runs the preference pane against the fixture's library tree. The helpers drive the real dialogs
// by finding their line edits by object name and pressing OK, and most checks then read the site's
// row again, so a change that reached only the widgets would fail. The tree has to be fetched
// before the pane is built, and the pane has to go before the fixture is torn down.
class ExtensionPane : public SiteUiFixture
{
protected:
    void SetUp() override
    {
        SiteUiFixture::SetUp();
        fetchTree();
        pane = std::make_unique<KPLAdvancedPreferencesViewController>();
    }
    void TearDown() override
    {
        // Left to the member's destructor, the pane would be destroyed only after the base class
        // has torn down what it works on.
        pane.reset();
        SiteUiFixture::TearDown();
    }

    // The pane showing the site `uuid` as the site popover opens it.
    void open(qint64 uuid)
    {
        // Showing the view already picks a site by itself, so the wanted one is set afterwards.
        pane->view();
        pane->setCurrentCat(siteNode(uuid));
    }
    void select(QTableView *table, const QList<int> &rows)
    {
        // The selection flags below add rows to whatever is selected, so an earlier selection
        // would otherwise leak into the next action.
        table->clearSelection();
        for (int row : rows) {
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }
    // Reads the names from the stored text and not from the table, which proves that the menu was
    // saved.
    QStringList menuNames(qint64 uuid)
    {
        QStringList out;
        for (const QVariantMap &item : KPLSiteMenuData::itemsFromText(row(uuid).siteMainMenuData())) {
            out.append(item.value(QStringLiteral("name")).toString());
        }
        return out;
    }
    // Opening the dialog returns while it is still up, which is what lets the fields be filled
    // before OK is pressed.
    void addMenuItem(const QString &name, const QString &url)
    {
        pane->addNewSiteMenuAction();
        QWidget *dialog = pane->siteMenuWC()->window();
        dialog->findChild<QLineEdit *>(QStringLiteral("tbName"))->setText(name);
        dialog->findChild<QLineEdit *>(QStringLiteral("tbURL"))->setText(url);
        pane->siteMenuWC()->btnOKAction();
    }
    // The height is passed as typed text so that tests can also enter something that is no number,
    // such as "x".
    void addField(KPLExtensionType type, const QString &title, const QString &name, const QString &height)
    {
        pane->addNewExtensionWithType(type);
        QWidget *dialog = pane->extensionWC()->window();
        dialog->findChild<QLineEdit *>(QStringLiteral("tbTitle"))->setText(title);
        dialog->findChild<QLineEdit *>(QStringLiteral("tbVariableName"))->setText(name);
        dialog->findChild<QLineEdit *>(QStringLiteral("tbInputFieldHeight"))->setText(height);
        pane->extensionWC()->btnOKAction();
    }
    // Marks theme fields with a trailing "*", so one list shows both the order and the origin:
    // "twitter" is the site's own, "logo*" comes from the theme.
    static QStringList names(const QList<KPLLibraryExtensionItemPtr> &items)
    {
        QStringList out;
        for (const auto &item : items) {
            out.append(item->variableName() + (item->isThemeExtension() ? QStringLiteral("*") : QString()));
        }
        return out;
    }

    std::unique_ptr<KPLAdvancedPreferencesViewController> pane;
};

} // namespace

TEST_F(ExtensionPane, ChoosesTheGivenSiteOrTheFirstAndFollowsTheChooser)
{
    pane->view();
    ASSERT_TRUE(pane->currentCat());
    // No site was given, so the pane takes the first one in the chooser.
    EXPECT_EQ(pane->currentCat()->uuid(), kBlog);
    QStringList sites;
    for (int i = 0; i < pane->sitePopUp()->count(); ++i) {
        sites.append(pane->sitePopUp()->itemText(i));
    }
    EXPECT_EQ(sites, (QStringList{"Blog", "Other Site", "Bare", "Escape"}));

    open(kOtherSite);
    EXPECT_EQ(pane->currentCat()->uuid(), kOtherSite);
    EXPECT_EQ(pane->sitePopUp()->currentText(), QStringLiteral("Other Site"));

    // The item last highlighted when the chooser's menu closes becomes the site.
    pane->menuWillHighlightItem(0);
    pane->menuWillHighlightItem(2);
    pane->menuDidClose();
    // Index 2 in the list above is "Bare"; the earlier highlight of index 0 leaves no trace.
    EXPECT_EQ(pane->currentCat()->uuid(), kBare);
    EXPECT_EQ(pane->sitePopUp()->currentText(), QStringLiteral("Bare"));
}

// Without a site nothing the menu and field tabs would add has a place to be stored: their buttons
// are off and adding opens no dialog. With a site the dialogs are titled after what they edit.
TEST_F(ExtensionPane, WithoutASiteTheButtonsWaitAndTheDialogsAreTitledAfterWhatTheyEdit)
{
    // These four are all the sites the chooser offers, so changing their type leaves the pane with
    // none. Type 11 further down brings them back.
    for (const qint64 site : {kBlog, kOtherSite, kBare, kEscape}) {
        ASSERT_TRUE(manager->updateDBCatWithCatType(site, 12));
    }
    // The reload finishes later through its callback, so the flag is awaited before the pane looks
    // at the tree.
    bool reloaded = false;
    owners().libraries->reloadTheMainLibraryWithCompletion([&reloaded] { reloaded = true; });
    ASSERT_TRUE(waitUntil([&reloaded] { return reloaded; }));
    pane->view();
    EXPECT_FALSE(pane->currentCat());
    const QList<QPushButton *> buttons = pane->view()->findChildren<QPushButton *>(QRegularExpression("^tranBtn(Add|Edit|Remove|Import|Export)"));
    // The exact count keeps the loops from passing on an empty or shortened list if a button's
    // object name changes.
    ASSERT_EQ(buttons.size(), 13);
    for (QPushButton *button : buttons) {
        EXPECT_FALSE(button->isEnabled()) << qPrintable(button->objectName());
    }
    pane->addNewSiteMenuAction();
    pane->addNewExtensionWithType(KPLExtensionTypeSite);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // A visible top-level window other than the pane's own would be a dialog that opened
        // without a site.
        EXPECT_FALSE(window->isVisible() && window != pane->view()->window()) << qPrintable(window->windowTitle());
    }

    for (const qint64 site : {kBlog, kOtherSite, kBare, kEscape}) {
        ASSERT_TRUE(manager->updateDBCatWithCatType(site, 11));
    }
    reloaded = false;
    owners().libraries->reloadTheMainLibraryWithCompletion([&reloaded] { reloaded = true; });
    ASSERT_TRUE(waitUntil([&reloaded] { return reloaded; }));
    // Appearing again makes the pane take up a site. The button pointers collected earlier are
    // used again below, so the pane must keep its widgets and not rebuild them.
    pane->viewWillAppear();
    ASSERT_TRUE(pane->currentCat());
    for (QPushButton *button : buttons) {
        EXPECT_TRUE(button->isEnabled()) << qPrintable(button->objectName());
    }
    pane->addNewSiteMenuAction();
    EXPECT_EQ(pane->siteMenuWC()->window()->windowTitle(), QStringLiteral("Menu"));
    pane->siteMenuWC()->btnCancelAction();
    pane->addNewExtensionWithType(KPLExtensionTypeDocument);
    EXPECT_EQ(pane->extensionWC()->window()->windowTitle(), QStringLiteral("Document Fields"));
    pane->extensionWC()->btnCancelAction();
    pane->addNewExtensionWithType(KPLExtensionTypeSite);
    EXPECT_EQ(pane->extensionWC()->window()->windowTitle(), QStringLiteral("Site Fields"));
    pane->extensionWC()->btnCancelAction();
}

TEST_F(ExtensionPane, MenuGetsDefaultsBeforeItsFirstItemAndEmptiesToNothing)
{
    open(kOtherSite);
    addMenuItem(QStringLiteral("About"), QStringLiteral("about.html"));
    EXPECT_EQ(menuNames(kOtherSite), (QStringList{"Home", "Archives", "About"}));
    // The text is compared exactly: keys come in alphabetical order, and `target` is the string
    // "_self" in the two defaults but a boolean in the item made by the dialog.
    EXPECT_EQ(row(kOtherSite).siteMainMenuData(),
              QStringLiteral(R"([{"className":"","name":"Home","target":"_self","url":"index.html"},)"
                             R"({"className":"","name":"Archives","target":"_self","url":"archives.html"},)"
                             R"({"className":"","name":"About","target":false,"url":"about.html"}])"));
    addMenuItem(QStringLiteral("Feed"), QStringLiteral("atom.xml"));
    // The defaults are put in only when the menu is empty, so the second item makes four entries
    // and not six.
    EXPECT_EQ(menuNames(kOtherSite), (QStringList{"Home", "Archives", "About", "Feed"}));

    // Editing a default item turns its "_self" into a boolean.
    select(pane->tableViewSiteMenu(), {0});
    pane->editNewSiteMenuAction();
    QWidget *dialog = pane->siteMenuWC()->window();
    // "_self" has to read as "not in a new window", though as a non-empty string it could easily
    // be taken for true.
    EXPECT_FALSE(dialog->findChild<QCheckBox *>(QStringLiteral("checkboxOpenInNewWindow"))->isChecked());
    dialog->findChild<QLineEdit *>(QStringLiteral("tbName"))->setText(QStringLiteral("Start"));
    pane->siteMenuWC()->btnOKAction();
    const QVariantMap first = KPLSiteMenuData::itemsFromText(row(kOtherSite).siteMainMenuData()).first();
    EXPECT_EQ(first.value(QStringLiteral("name")).toString(), QStringLiteral("Start"));
    EXPECT_EQ(first.value(QStringLiteral("target")).typeId(), QMetaType::Bool);

    select(pane->tableViewSiteMenu(), {0, 1, 2, 3});
    pane->deleteNewSiteMenuAction();
    // An emptied menu is stored as empty text, unlike emptied field definitions, which are stored
    // as "[]".
    EXPECT_EQ(row(kOtherSite).siteMainMenuData(), QStringLiteral(""));
    EXPECT_TRUE(row(kOtherSite).siteMainMenuData().isEmpty());
}

// Checks the reordering by itself, without a pane or a database.
TEST(SiteMenuData, DraggedRowsLandAboveTheProposedRow)
{
    // Each item is named after its original index, so the joined names spell out the resulting
    // order.
    auto menu = [](int n) {
        QList<QVariantMap> items;
        for (int i = 0; i < n; ++i) {
            items.append({{QStringLiteral("name"), QString::number(i)}});
        }
        return items;
    };
    // The proposed row counts positions before the dragged rows are taken out. With four items,
    // rows 0 and 2 and proposed row 1, items 1 and 3 remain; one dragged row lay above the target,
    // so the insertion point drops from 1 to 0 and the result is "0213". The last case shows two
    // more rules: a proposed row of 9 means the end, and rows given as 3, 1 still land in menu
    // order, 1 before 3.
    const struct {
        int count;
        QList<int> rows;
        int proposed;
        QString order;
    } cases[] = {
        {3, {0}, 3, "120"}, {4, {0, 2}, 1, "0213"}, {3, {2}, 0, "201"}, {3, {1}, 1, "012"}, {4, {3, 1}, 9, "0213"},
    };
    for (const auto &c : cases) {
        QString order;
        for (const QVariantMap &item : KPLSiteMenuData::movedItems(menu(c.count), c.rows, c.proposed)) {
            order += item.value(QStringLiteral("name")).toString();
        }
        EXPECT_EQ(order, c.order) << c.proposed;
    }
}

TEST_F(ExtensionPane, DraggingMenuRowsStoresTheNewOrder)
{
    open(kOtherSite);
    addMenuItem(QStringLiteral("About"), QStringLiteral("about.html"));
    // The menu holds Home, Archives and About, so row 3 is the place after the last item and Home
    // moves to the end.
    pane->moveSiteMenuRows({0}, 3);
    EXPECT_EQ(menuNames(kOtherSite), (QStringList{"Archives", "About", "Home"}));
}

TEST_F(ExtensionPane, FieldsAddWithTheLeastHeightAndThemeFieldsStayLocked)
{
    open(kBlog);
    addField(KPLExtensionTypeSite, QStringLiteral("Twitter"), QStringLiteral("twitter"), QStringLiteral("10"));
    // The typed height of 10 is raised to 22 before it is stored.
    EXPECT_TRUE(row(kBlog).siteExtDef().contains(QStringLiteral("\"inputFieldHeight\":22")));
    // The site's own fields come before those of the theme, which the row numbers used below rely
    // on.
    EXPECT_EQ(names(pane->siteExtensionContentArray()), (QStringList{"twitter", "subtitle*", "logo*"}));
    auto *model = pane->tableViewExtension(KPLExtensionTypeSite)->model();
    // Only theme rows carry an icon: row 0 is the site's own field, row 1 is the theme's
    // `subtitle`.
    EXPECT_TRUE(model->index(0, 0).data(Qt::DecorationRole).isNull());
    EXPECT_FALSE(model->index(1, 0).data(Qt::DecorationRole).isNull());

    // The locked theme rows are selected as well; deleting has to pass over them and still remove
    // the own field.
    select(pane->tableViewExtension(KPLExtensionTypeSite), {0, 1, 2});
    pane->deleteSiteExtensionAction();
    EXPECT_EQ(names(pane->siteExtensionContentArray()), (QStringList{"subtitle*", "logo*"}));
    EXPECT_EQ(row(kBlog).siteExtDef(), QStringLiteral("[]"));
}

TEST_F(ExtensionPane, FieldDialogRefusesATakenNameAndChangesNothing)
{
    open(kBlog);
    addField(KPLExtensionTypeSite, QStringLiteral("Twitter"), QStringLiteral("twitter"), QStringLiteral("30"));
    const QString stored = row(kBlog).siteExtDef();
    select(pane->tableViewExtension(KPLExtensionTypeSite), {0});
    pane->editNewSiteExtensionAction();
    QWidget *dialog = pane->extensionWC()->window();
    EXPECT_EQ(dialog->findChild<QLineEdit *>(QStringLiteral("tbInputFieldHeight"))->text(), QStringLiteral("30"));
    dialog->findChild<QLineEdit *>(QStringLiteral("tbTitle"))->setText(QStringLiteral("Renamed"));
    // `subtitle` belongs to the theme, so the clash check has to cover theme fields and not just
    // the site's own.
    dialog->findChild<QLineEdit *>(QStringLiteral("tbVariableName"))->setText(QStringLiteral("subtitle"));
    // Records what the dialog posts. A refused OK must post nothing, because the title has already
    // been changed in the dialog and would otherwise reach the list.
    Clicked posted(pane->extensionWC());
    pane->extensionWC()->btnOKAction();
    EXPECT_TRUE(posted.seen.isEmpty());
    EXPECT_EQ(alerts->texts(QStringLiteral(" | ")), QStringList{QStringLiteral("Error: | This Template Variables Name is used!")});
    // Asking the dialog for its focus widget works even when its window isn't active, as can
    // happen in a test run.
    EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QLineEdit *>(QStringLiteral("tbVariableName")));
    EXPECT_EQ(pane->siteExtensionContentArray().first()->title(), QStringLiteral("Twitter"));
    EXPECT_EQ(row(kBlog).siteExtDef(), stored);

    // Keeping its own name is no clash; a document field may share a site field's name.
    dialog->findChild<QLineEdit *>(QStringLiteral("tbVariableName"))->setText(QStringLiteral("twitter"));
    // The refused dialog is still open, so the same edit goes on with the name corrected.
    pane->extensionWC()->btnOKAction();
    EXPECT_EQ(posted.seen.size(), 1);
    EXPECT_EQ(pane->siteExtensionContentArray().first()->title(), QStringLiteral("Renamed"));
    // The height "x" is no number, yet the field is added without an alert.
    addField(KPLExtensionTypeDocument, QStringLiteral("Twitter"), QStringLiteral("twitter"), QStringLiteral("x"));
    EXPECT_EQ(names(pane->documentExtensionContentArray()), (QStringList{"twitter", "mood*"}));
    // Still the one alert from the refused name, so neither later step raised another.
    EXPECT_EQ(alerts->count(), 1);
}

TEST_F(ExtensionPane, MenuDialogWithoutANameFocusesItAndPostsNothing)
{
    open(kBlog);
    // Set up before the dialog opens so that the refused OK and the later cancel are both counted.
    Clicked posted(pane->siteMenuWC());
    pane->addNewSiteMenuAction();
    QWidget *dialog = pane->siteMenuWC()->window();
    dialog->findChild<QLineEdit *>(QStringLiteral("tbURL"))->setText(QStringLiteral("x.html"));
    pane->siteMenuWC()->btnOKAction();
    EXPECT_TRUE(posted.seen.isEmpty());
    EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QLineEdit *>(QStringLiteral("tbName")));
    EXPECT_TRUE(pane->isPresentingSheet());
    pane->siteMenuWC()->btnCancelAction();
    // Cancel does post, once, and this is also what ends the sheet.
    EXPECT_EQ(posted.seen.size(), 1);
    EXPECT_FALSE(pane->isPresentingSheet());
    EXPECT_EQ(row(kBlog).siteMainMenuData(), QString());
}

TEST_F(ExtensionPane, ImportSkipsTakenNamesAndExportWritesOnlyOwnFields)
{
    open(kBlog);
    const QString file = root() + QStringLiteral("/fields.json");
    // Of the four entries only "A" can be taken: "B" repeats a name from the same file, "C" uses a
    // theme field's name and "D" has none. With the two theme fields this makes the three awaited
    // below.
    ASSERT_TRUE(VornTest::writeFile(file, R"([{"title":"A","variableName":"extra"},{"title":"B","variableName":"extra"},)"
                                          R"({"title":"C","variableName":"subtitle"},{"title":"D","variableName":""}])"));
    // The answer is queued first because the import asks the file panel as soon as it starts; the
    // result arrives later and has to be waited for.
    panel->queueOpenAnswer({file});
    pane->importSiteExtensionAction();
    ASSERT_TRUE(waitUntil([&] { return pane->siteExtensionContentArray().size() == 3; }));
    EXPECT_EQ(names(pane->siteExtensionContentArray()), (QStringList{"extra", "subtitle*", "logo*"}));
    EXPECT_EQ(pane->siteExtensionContentArray().first()->title(), QStringLiteral("A"));

    const QString bad = root() + QStringLiteral("/bad.json");
    ASSERT_TRUE(VornTest::writeFile(bad, "{nope"));
    panel->queueOpenAnswer({bad});
    pane->importDocumentExtensionAction();
    ASSERT_TRUE(waitUntil([&] { return !alerts->alerts.isEmpty(); }));
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | "))[0].startsWith(QStringLiteral("Parse json error! | Error: ")));

    const QString out = root() + QStringLiteral("/document.json");
    panel->queueSaveAnswer(out);
    pane->exportDocumentExtensionAction();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }));
    // The document table still shows the theme's `mood`, but the site has no document fields of
    // its own, so an empty array is written.
    EXPECT_EQ(VornTest::readFile(out), QByteArray("[]"));
    EXPECT_EQ(panel->savePanelsShown().last().proposedName, QStringLiteral("Document Extension"));

    const QString site = root() + QStringLiteral("/site.json");
    panel->queueSaveAnswer(site);
    pane->exportSiteExtensionAction();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(site); }));
    // The exported file holds the same bytes as the stored definition.
    EXPECT_EQ(VornTest::readFile(site), row(kBlog).siteExtDef().toUtf8());
    EXPECT_FALSE(VornTest::readFile(site).contains("subtitle"));

    // A write that fails says why.
    panel->queueSaveAnswer(root() + QStringLiteral("/missing/folder/site.json"));
    pane->exportSiteExtensionAction();
    // The first alert came from the file that didn't parse, so the failed write makes the second.
    ASSERT_TRUE(waitUntil([&] { return alerts->count() == 2; }));
    EXPECT_TRUE(alerts->texts(QStringLiteral(" | "))[1].startsWith(QStringLiteral("Error: | "))) << alerts->texts(QStringLiteral(" | "))[1].toStdString();
    // The text must go on after the prefix, which shows that a reason was really given.
    EXPECT_GT(alerts->texts(QStringLiteral(" | "))[1].size(), QStringLiteral("Error: | ").size());
}

// Opening a pipe for reading can block until a writer comes, and reading /dev/zero never reaches
// an end, so the kind of file has to be checked before its content is read.
TEST_F(ExtensionPane, AFifoOrADeviceChosenForImportIsRefusedAtOnce)
{
    open(kBlog);
    VornTest::KnockedFifo fifo(root() + QStringLiteral("/pipe.json"));
    ASSERT_TRUE(fifo.made());
    const QString zero = root() + QStringLiteral("/zero.json");
    // The device is reached through a link with an ordinary name, so the check has to look at the
    // link's target; the name and the link itself tell nothing.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    const qsizetype before = pane->siteExtensionContentArray().size();
    // The limit is 1 GiB, written with LL so that the product is computed in 64 bits.
    VornTest::MemoryCap cap(1024LL * 1024 * 1024);
    for (const QString &path : {root() + QStringLiteral("/pipe.json"), zero}) {
        SCOPED_TRACE(path.toStdString());
        // Without this the alert from the first path would satisfy the wait for the second one.
        alerts->clear();
        panel->queueOpenAnswer({path});
        pane->importSiteExtensionAction();
        ASSERT_TRUE(waitUntil([&] { return !alerts->alerts.isEmpty(); }));
        EXPECT_EQ(alerts->texts(QStringLiteral(" | ")), QStringList{QStringLiteral("Can't read the file! | Error: it is not a regular file")});
        EXPECT_EQ(pane->siteExtensionContentArray().size(), before);
    }
}

TEST_F(ExtensionPane, FourHundredImportedFieldsAreStoredInOneWrite)
{
    open(kBlog);
    QJsonArray fields;
    for (int i = 0; i < 400; ++i) {
        fields.append(QJsonObject{{"title", QStringLiteral("Field %1").arg(i)}, {"variableName", QStringLiteral("f%1").arg(i)}});
    }
    // The 401st entry repeats a name from earlier in the same file, so names taken during this
    // import must count as taken too.
    fields.append(QJsonObject{{"title", "Again"}, {"variableName", "f7"}});
    const QString file = root() + QStringLiteral("/many.json");
    ASSERT_TRUE(VornTest::writeFile(file, QJsonDocument(fields).toJson()));
    const qsizetype before = QJsonDocument::fromJson(row(kBlog).siteExtDef().toUtf8()).array().size();
    // Created after the site is opened, so it counts only what the import posts.
    Posted stored(kKPLLibraryCatExtensionItemManagerItemsDidChanged);
    panel->queueOpenAnswer({file});
    pane->importSiteExtensionAction();
    // The list also holds the theme's fields, so it passes 400 rather than stopping there.
    ASSERT_TRUE(waitUntil([&] { return pane->siteExtensionContentArray().size() >= 400; }));
    // One notification for 400 fields shows that they are saved together and not one at a time.
    EXPECT_EQ(stored.seen.size(), 1);
    const QJsonArray saved = QJsonDocument::fromJson(row(kBlog).siteExtDef().toUtf8()).array();
    EXPECT_EQ(saved.size(), before + 400); // the second "f7" is left out
    // The order of the file is kept, and the left-out "Again" is not what ends the list.
    EXPECT_EQ(saved.last().toObject()["variableName"].toString(), QStringLiteral("f399"));
    EXPECT_TRUE(alerts->alerts.isEmpty());
}

TEST_F(ExtensionPane, ValueInputsStoreTheWholeObjectAndFollowTheFields)
{
    open(kBlog);
    // The site has no own fields yet, so these two inputs are the theme's `subtitle` and `logo`.
    ASSERT_EQ(pane->extensionControllInputs().size(), 2);
    KPLExtensionValueInput *subtitle = pane->extensionControllDic().value(QStringLiteral("subtitle"));
    ASSERT_TRUE(subtitle);
    EXPECT_EQ(subtitle->toPlainText(), QStringLiteral("Sub"));
    EXPECT_EQ(subtitle->geometry(), QRect(130, 10, 350, 40));
    EXPECT_EQ(subtitle->placeholderText(), QStringLiteral("e.g. News"));
    // `subtitle` starts at 10 and is 40 high, so with a gap of 10 the next input starts at 60.
    EXPECT_EQ(pane->extensionControllDic().value(QStringLiteral("logo"))->geometry(), QRect(130, 60, 350, 22));
    // The top of the last input, its height, the gap of 10 and 30 more at the bottom give 122.
    EXPECT_EQ(pane->extensionControllView()->height(), 60 + 22 + 10 + 30);

    // Changing the text is enough to store the values; there is no separate save step.
    subtitle->setPlainText(QStringLiteral("New sub"));
    EXPECT_EQ(QJsonDocument::fromJson(row(kBlog).siteExtValue().toUtf8()).object(),
              (QJsonObject{{"subtitle", "New sub"}, {"logo", ""}})); // keys without input are dropped

    // A new own field gets its input at once.
    addField(KPLExtensionTypeSite, QStringLiteral("Twitter"), QStringLiteral("twitter"), QStringLiteral("22"));
    EXPECT_EQ(pane->extensionControllInputs().size(), 3);
    // Own fields come first here as in the table, so the new input is placed ahead of the theme's
    // two.
    EXPECT_EQ(pane->extensionControllInputs().first()->variableName(), QStringLiteral("twitter"));
}
