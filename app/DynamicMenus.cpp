// The parts of the main menu that depend on settings and files: the View toggles' check marks, the
// List Style, editor-theme and preview style-sheet submenus, the Publish menu (also the editor
// toolbar's share menu), the actions behind them and the settings handler that keeps their check
// marks in step with the settings.
#include "app/DynamicMenus.h"

#include "app/KPLAppearance.h"
#include "app/KPLBackup.h"
#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLDocumentControllerInterface.h"
#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "app/KPLQuickNoteStatusItem.h"
#include "app/SharedServices.h"
#include "app/StorageLocations.h"
#include "render/PreviewAssetSnippets.h"
#include "publish/core/KPLPublishingServiceItem.h"
#include "core/StringExt.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/DirectoryWalk.h"
#include "platform/NotificationCenter.h"
#include "publish/core/KPLPublishingServiceManager.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPointer>

#include <algorithm>

namespace {

// Tags of the main menu's toggles (their outlets).
constexpr int kTypewriterScrollingTag = 4013;
// The toggles are found by these numbers through menuOutlet(int), so each value has to equal the
// tag its item carries in the main menu. A number that matches no item gives a null outlet, which
// setChecked skips.
constexpr int kChangeCurrentLineBGColorTag = 4012;
constexpr int kDarkModeTag = 4014;
constexpr int kMathJaxEditorPreviewTag = 4016;
constexpr int kHideEditorToolbarTag = 4006;
constexpr int kShowLocalPicInEditorTag = 4015;
constexpr int kHideTabbarToolbarInEditorOnlyTag = 4046;
constexpr int kToggleFloatingTag = 4005;

// These names are compared with the objectName of the main menu's entries in menuOutlet(const
// QString &), exactly and with letter case. Each one stands for the item that holds a submenu, not
// for the submenu itself; submenuOf goes from one to the other.
const QString kEditorDarkThemesOutlet = QStringLiteral("editorDarkThemesMenuItem");
const QString kEditorLightThemesOutlet = QStringLiteral("editorLightThemesMenuItem");
const QString kPreviewCSSOutlet = QStringLiteral("previewCSSMenuItem");
const QString kListStyleOutlet = QStringLiteral("noteListDisplayTypeMenuItem");
const QString kPublishOutlet = QStringLiteral("publishMenuItem");

constexpr int kFirstPublishTag = 5400;
// Set on the main Publish submenu once it refills itself as it opens.
const char *const kRefillsOnShowProperty = "vornRefillsOnShow";
constexpr int kAccountIconSize = 16;

// The Publish menu's fixed part; a row without a key is a separator. The accounts follow.
struct PublishRow {
    // English text that fillPublishMenu passes to KPLLocalizedTitle to get the shown title.
    const char *key;
    // Read only for rows with a key. The spelling, colon included, is what needsMainWindow
    // compares for the actions it lists.
    const char *selector;
};
// The order here is the order in the menu, and it also decides the tags, which fillPublishMenu
// hands out by position. The closing separator sets the accounts, or the settings row that stands
// in for them, apart from the fixed part.
const PublishRow kPublishRows[] = {
    {"Copy HTML", "copyHtml:"},
    {"Copy as Rich Text", "publishMenuCopyRichText:"},
    {nullptr, nullptr},
    {"Export or Copy as Image...", "shareCopyToOrSaveAsImage:"},
    {"Export as PDF...", "shareSaveAsPDF:"},
    {"Export as Epub...", "exportToEpub:"},
    {"Export as Markdown...", "exportToMarkdown:"},
    {"Export as HTML...", "exportToHTML:"},
    {"Export as RTF...", "publishMenuExportAsRTF:"},
    {"Export as Docx...", "publishMenuExportAsDocx:"},
    {nullptr, nullptr},
    {"Upload Local Images to...", "publishMenuUploadLocalImagesToRemote:"},
    {nullptr, nullptr},
};

// The delegate's actions that need a main window to pass their action on to.
bool needsMainWindow(const QString &selector)
{
    // Built once, on the first call. An item whose selector is in this list gets a definite yes or
    // no from DynamicMenus::validate; the others get no answer there. A new action that goes
    // through a main window's controller needs its selector here to be disabled when there is no
    // such window.
    static const QStringList selectors = {
        QStringLiteral("publishMenuCopyRichText:"),
        QStringLiteral("publishMenuExportAsRTF:"),
        QStringLiteral("publishMenuExportAsDocx:"),
        QStringLiteral("publishMenuUploadLocalImagesToRemote:"),
        QStringLiteral("publishMenuPublishToServicesSettings:"),
        QStringLiteral("publishMenuPublishDocumentToService:"),
    };
    return selectors.contains(selector);
}

// A name used as a menu title as it is: an ampersand shows as one, not as a mnemonic.
QString literalTitle(const QString &name)
{
    return KPLMnemonicSafe(name);
}

// A menu made for one main window names the widget its actions start from.
const char *const kResponderProperty = "vornResponder";

// The widget the item's menu sends its actions from; null: the focus widget.
QWidget *responderOf(const QAction *item)
{
    // Works because addItem makes the menu the parent of its items. The property holds a QPointer,
    // so once the widget is destroyed this gives null instead of a dangling pointer, and the item
    // then behaves like one of the main menu.
    const QObject *menu = item ? item->parent() : nullptr;
    return menu ? qobject_cast<QWidget *>(menu->property(kResponderProperty).value<QPointer<QObject>>().data()) : nullptr;
}

// An item made in code: no key, no target; choosing it sends its action along the responder chain.
QAction *addItem(QMenu *menu, const QString &text, const char *selector, int tag = 0)
{
    // The menu has to be the parent for two reasons: responderOf reads the responder from the
    // parent, and QMenu::clear deletes the actions a menu owns, which keeps refilled menus from
    // piling up old items.
    auto *item = new QAction(text, menu);
    item->setProperty("tag", tag);
    item->setProperty("selector", QString::fromLatin1(selector));
    // The starting widget is looked up when the item is chosen, not when it is made, so a widget
    // that has gone by then is noticed. With the item as context object, the connection ends
    // together with the item.
    QObject::connect(item, &QAction::triggered, item, [item] {
        if (QWidget *start = responderOf(item)) {
            ActionDispatcher::sendAction(ActionDispatcher::selectorOf(item), item, start);
        } else {
            KPLMainMenu::trigger(item);
        }
    });
    menu->addAction(item);
    return item;
}

// A theme or style-sheet item: checkable, its name kept apart from the shown text.
QAction *addNamedItem(QMenu *menu, const QString &name, const char *selector)
{
    QAction *item = addItem(menu, literalTitle(name), selector);
    // The raw name is kept because the text has been made safe for mnemonics and may differ from
    // it. Comparisons with the settings and the values stored there use this name through
    // itemTitle.
    item->setData(name);
    item->setCheckable(true);
    return item;
}

// The title an item stands for: the name it carries, else its text.
QString itemTitle(const QAction *item)
{
    const QVariant name = item->data();
    // The type is checked because account items of the Publish menu carry an account pointer as
    // their data; for those, and for items without data, the text is used. A stored name that is
    // empty comes back empty, not replaced by the text.
    return name.typeId() == QMetaType::QString ? name.toString() : item->text();
}

// Opening a menu made here enables its items as the responder chain answers them.
void validateOnShow(QMenu *menu)
{
    // The actions are read each time the menu opens, so the connection may be made before the menu
    // is filled. Separators and items that hold a submenu keep their enabled state.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction *item : menu->actions()) {
            if (!item->isSeparator() && !item->menu()) {
                item->setEnabled(ActionDispatcher::validate(item, responderOf(item)));
            }
        }
    });
}

// The entries of a folder, sorted by name (a folder lists them in no useful order); false when
// the folder can't be read.
bool sortedEntries(const QString &folder, QList<DirectoryWalk::Entry> *entries)
{
    // Stays false when the path is empty, since the folder is then not read at all. The caller's
    // list is replaced in either case, so entries of an earlier call do not linger in it.
    bool ok = false;
    *entries = folder.isEmpty() ? QList<DirectoryWalk::Entry>() : DirectoryWalk::entries(folder, true, &ok);
    std::sort(entries->begin(), entries->end(), [](const DirectoryWalk::Entry &a, const DirectoryWalk::Entry &b) {
        // Names that differ only in letter case compare equal at first, so the case-sensitive
        // comparison settles them: "Blue.css" comes before "blue.css". Without it their order
        // could change from one fill to the next.
        const int order = a.name.compare(b.name, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return ok && !folder.isEmpty();
}

// A style sheet's title: the name without its extension when that is "css" in any letter case;
// empty for any other file.
QString styleSheetTitle(const QString &name)
{
    const QFileInfo info(name);
    if (info.suffix().compare(QLatin1String("css"), Qt::CaseInsensitive) != 0) {
        return {};
    }
    // Only the last extension goes: "my.theme.css" gives "my.theme". A file named just ".css"
    // gives an empty title and is therefore left out by the callers, like a file of another kind.
    return info.completeBaseName();
}

// Goes over the whole menu, so the old mark is removed in the same pass that sets the new one. A
// name that no item carries leaves the menu without a mark, and a name listed twice, as a built-in
// and as a user's style sheet, is marked in both places.
void setCheckMarks(QMenu *menu, const QString &name)
{
    if (!menu) {
        return;
    }
    for (QAction *item : menu->actions()) {
        item->setChecked(!item->isSeparator() && itemTitle(item) == name);
    }
}

// Null when there is no holder and also when the holder has no submenu, so callers need a single
// check.
QMenu *submenuOf(QAction *holder)
{
    return holder ? holder->menu() : nullptr;
}

// Accepts null so that the result of menuOutlet can be passed straight in.
void setChecked(QAction *item, bool on)
{
    if (item) {
        item->setChecked(on);
    }
}

} // namespace

DynamicMenus::DynamicMenus(AppDelegate &app, QObject *parent) : QObject(parent), m_app(app)
{
    // Taken here so that the first call of preferencesChangeNotification has a value to compare
    // with. The copies of the other settings are taken in setupUIData.
    m_backupPerMinutes = MyPreferences::sharedInstance()->backupPerMinutes();
}

DynamicMenus::~DynamicMenus()
{
    // The observer added in setupUIData captures this object, so it must not stay registered after
    // the object is gone.
    NotificationCenter::defaultCenter().removeObserver(this);
}

KPLMainMenu *DynamicMenus::mainMenu()
{
    // Built on the first call and kept. The menuOutlet lookups do not build it: until this method
    // has run they find nothing.
    if (!m_mainMenu) {
        m_mainMenu = new KPLMainMenu(this);
        m_mainMenu->setRecentDocumentsSource([this] {
            // The controller is asked anew each time the list is wanted, so it may be absent when
            // the menu is built; until there is one the list is empty.
            auto *controller = owners().services->documentController();
            return controller ? controller->recentDocumentPaths() : QStringList();
        });
    }
    return m_mainMenu;
}

// ---- Outlets ----

QAction *DynamicMenus::menuOutlet(const QString &name)
{
    // The reference points into the cache, so the assignment below fills it. A QPointer turns null
    // when its item is deleted, and the next call then searches the entries again. A search that
    // finds nothing is likewise repeated on the next call.
    QPointer<QAction> &cached = m_menuOutlets[name];
    if (!cached && m_mainMenu) {
        for (const KPLMainMenu::Entry &entry : m_mainMenu->entries()) {
            if (entry.item->objectName() == name) {
                cached = entry.item;
                break;
            }
        }
    }
    return cached;
}

QAction *DynamicMenus::menuOutlet(int tag)
{
    // Shares the cache with the lookup by name. The key is the tag in decimal digits, "4013" for
    // instance, which cannot clash with the outlet names used here because those are made of
    // letters.
    QPointer<QAction> &cached = m_menuOutlets[QString::number(tag)];
    if (!cached && m_mainMenu) {
        cached = m_mainMenu->itemWithTag(tag);
    }
    return cached;
}

KPLBaseWindowControllerInterface *DynamicMenus::mainWindowController()
{
    // Null while none of the application's windows is active, for example when another program is
    // in front. Callers have to expect that, and also an active window that belongs to no
    // controller.
    QWidget *key = QApplication::activeWindow();
    return key ? KPLBaseWindowControllerInterface::forWidget(key) : nullptr;
}

// ---- Set-up at launch ----

void DynamicMenus::setupUIData()
{
    // Has to come first: the outlets used below are null until the main menu exists.
    mainMenu();
    MyPreferences *prefs = MyPreferences::sharedInstance();

    setChecked(menuOutlet(kTypewriterScrollingTag), prefs->typewriterScrollingState() != 0);
    setChecked(menuOutlet(kChangeCurrentLineBGColorTag), prefs->changeCurrentLineBGColor());
    setChecked(menuOutlet(kDarkModeTag), prefs->isDarkThemes());
    // The setting says that the preview is disabled while the item says that it is on, hence the
    // negation.
    setChecked(menuOutlet(kMathJaxEditorPreviewTag), !prefs->isDisableEditorMathJaxPreview());
    if (QAction *toolbar = menuOutlet(kHideEditorToolbarTag)) {
        toolbar->setChecked(prefs->isHideEditorToolbar());
        toolbar->setText(KPLLocalizedTitle(QStringLiteral("Hide Toolbar")));
    }

    // These copies record what the menus and the appearance are about to show.
    // preferencesChangeNotification compares the settings with them and acts only on a difference,
    // so a copy must be taken together with the state it describes.
    m_prfsPreviewCSSName = prefs->previewCSSName();
    m_prfsEditorDarkThemesName = prefs->editorDarkThemeName();
    m_prfsEditorLightThemesName = prefs->editorThemeName();
    m_prfsIsEnableDailyQuickNote = prefs->isEnableDailyQuickNote();
    m_prfsIsDarkMode = prefs->isDarkThemes();
    KPLAppearance::apply(m_prfsIsDarkMode);
    // The settings may have been read before the fonts could be asked.
    prefs->storeEditorFontThisSystemHas();

    const std::pair<QString, const char *> holders[] = {
        {kEditorDarkThemesOutlet, "Editor Dark Themes"}, {kEditorLightThemesOutlet, "Editor Light Themes"},
        {kPreviewCSSOutlet, "Preview CSS"},              {kPublishOutlet, "Publish"},
        {kListStyleOutlet, "List Style"},
    };
    for (const auto &[outlet, key] : holders) {
        if (QAction *holder = menuOutlet(outlet)) {
            holder->setText(KPLLocalizedTitle(QString::fromLatin1(key)));
        }
    }

    setChecked(menuOutlet(kShowLocalPicInEditorTag), prefs->isShowLocalPictrueInEditor());
    setChecked(menuOutlet(kHideTabbarToolbarInEditorOnlyTag), prefs->isHideTabbarToolbarOnEditorOnly());

    setupListStyleMenu();

    if (QMenu *publish = submenuOf(menuOutlet(kPublishOutlet))) {
        refillMainPublishMenu();
        // The mark sits on the menu itself, so running the set-up again does not connect the same
        // menu twice, while a newly made menu would still get its connection.
        if (!publish->property(kRefillsOnShowProperty).toBool()) {
            publish->setProperty(kRefillsOnShowProperty, true);
            connect(publish, &QMenu::aboutToShow, this, [this, publish] {
                // The menu is refilled here only when the accounts changed while it was open. The
                // new items have not been validated yet, so the menu is validated again before it
                // shows.
                if (m_mainPublishMenuStale) {
                    refillMainPublishMenu();
                    if (m_mainMenu) {
                        m_mainMenu->validateMenu(publish);
                    }
                }
            });
        }
    }
    // Kept in this object and not on the menu, because the observer belongs to this object and
    // outlasts any one menu.
    if (!m_observesPublishingServices) {
        m_observesPublishingServices = true;
        NotificationCenter::defaultCenter().addObserver(this, kKPLPublishingServiceManagerServicesDidChanged,
                                                        owners().services->publishingServiceManager(),
                                                        [this](const Notification &) {
                                                            thePublishingManagerServicesDidChanged();
                                                        });
    }

    setupEditorThemesMenus();

    // The preview style sheets: the built-in ones, a separator, the user's (files and folders).
    if (QMenu *css = submenuOf(menuOutlet(kPreviewCSSOutlet))) {
        css->clear();
        QList<DirectoryWalk::Entry> entries;
        // The result is not needed: a folder that can't be read gives an empty list and so no
        // built-in rows, and the user's part is still added.
        sortedEntries(PreviewAssetSnippets::innerPreviewCSSFolderURL().toLocalFile(), &entries);
        for (const DirectoryWalk::Entry &entry : std::as_const(entries)) {
            const QString title = entry.isDirectory ? QString() : styleSheetTitle(entry.name);
            if (!title.isEmpty()) {
                addNamedItem(css, title, "changePreviewCSSAction:");
            }
        }
        css->addSeparator();
        const QUrl userFolder = owners().storage->applicationThemesDirectoryPreviewCSS();
        if (!userFolder.isEmpty() && sortedEntries(userFolder.toLocalFile(), &entries)) {
            for (const DirectoryWalk::Entry &entry : std::as_const(entries)) {
                // A folder is listed under its full name and a file without its extension: a
                // folder "Paper.css" shows as "Paper.css", a file of that name as "Paper". Among
                // the built-in entries above, folders are skipped.
                const QString title = entry.isDirectory ? entry.name : styleSheetTitle(entry.name);
                if (entry.exists && !title.isEmpty()) {
                    addNamedItem(css, title, "changePreviewCSSAction:");
                }
            }
        }
        // Has to follow the filling, since items are made without a mark.
        setupPreviewCSSMenuState();
    }
}

void DynamicMenus::setupEditorThemesMenus()
{
    // Both submenus list the same themes. A folder that can't be read leaves both as they are.
    bool listed = false;
    const QStringList themes = owners().storage->editorThemeNames(&listed);
    QMenu *dark = submenuOf(menuOutlet(kEditorDarkThemesOutlet));
    QMenu *light = submenuOf(menuOutlet(kEditorLightThemesOutlet));
    if (listed && dark && light) {
        dark->clear();
        light->clear();
        // Each name gets two items because the submenus store into different settings and carry
        // separate marks.
        for (const QString &name : themes) {
            addNamedItem(dark, name, "changeEditorDarkThemesAction:");
            addNamedItem(light, name, "changeEditorLightThemesAction:");
        }
        setupEditorDarkThemesMenuState();
        setupEditorLightThemesMenuState();
    }
}

void DynamicMenus::setupListStyleMenu()
{
    QMenu *menu = submenuOf(menuOutlet(kListStyleOutlet));
    if (!menu) {
        return;
    }
    menu->clear();
    const char *const keys[] = {"Default Style", "Two Line Style", "Title Only Style"};
    const qint64 current = MyPreferences::sharedInstance()->documentListDisplayType();
    // The tag is both the position in keys and the value of the setting: 1 is "Two Line Style",
    // and choosing that item stores 1. Reordering the keys would change what stored values mean. A
    // stored value outside 0 to 2 leaves no item marked.
    for (int tag = 0; tag < 3; ++tag) {
        QAction *item = addItem(menu, KPLLocalizedTitle(QString::fromLatin1(keys[tag])), "changeListStyleAction:", tag);
        item->setCheckable(true);
        item->setChecked(tag == current);
    }
}

// ---- Publish menu ----

QMenu *DynamicMenus::theMainPublishMenus(QWidget *responder)
{
    // Made without a parent, so whoever receives the menu has to delete it. Its accounts are those
    // of this moment; a later change of the accounts refills only the main menu's copy.
    auto *menu = new QMenu(KPLLocalizedTitle(QStringLiteral("Publish")));
    if (responder) {
        menu->setProperty(kResponderProperty, QVariant::fromValue(QPointer<QObject>(responder)));
    }
    validateOnShow(menu);
    fillPublishMenu(menu);
    return menu;
}

void DynamicMenus::fillPublishMenu(QMenu *menu)
{
    // Rows are appended to whatever the menu holds, so it must be empty on entry;
    // refillMainPublishMenu clears it first.
    for (const PublishRow &row : kPublishRows) {
        if (row.key) {
            addItem(menu, KPLLocalizedTitle(QString::fromLatin1(row.key)), row.selector);
        } else {
            menu->addSeparator();
        }
    }
    // Without a manager the list is empty and the menu offers the settings row, as it does when no
    // account has been set up.
    KPLPublishingServiceManager *manager = owners().services->publishingServiceManager();
    const QList<KPLPublishingServiceItemPtr> accounts =
        manager ? manager->serviceItems() : QList<KPLPublishingServiceItemPtr>();
    for (const KPLPublishingServiceItemPtr &account : accounts) {
        if (!account) {
            continue;
        }
        // A blog's name is HTML text as the blog wrote it.
        QAction *item = addItem(menu, literalTitle(StringExt::stringByDecodingCharacterReferences(account->name())),
                                "publishMenuPublishDocumentToService:");
        const QImage image = account->displayImage();
        if (!image.isNull()) {
            // The icon is forced into a square: an image of 64 by 32 becomes 16 by 16, with its
            // proportions changed.
            item->setIcon(QIcon(QPixmap::fromImage(image.scaled(kAccountIconSize, kAccountIconSize,
                                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation))));
        }
        item->setData(QVariant::fromValue(account));
    }
    if (accounts.isEmpty()) {
        addItem(menu, KPLLocalizedTitle(QStringLiteral("Setting Publish to Wordpress, Evernote...")),
                "publishMenuPublishToServicesSettings:");
    }
    menu->addSeparator();

    int tag = kFirstPublishTag;
    // Replaces the tag 0 that addItem gave. Separators take no number, so the ten fixed commands
    // get 5400 to 5409, and the first account, or the settings row, gets 5410. An account's tag
    // depends on its position and may differ after a refill.
    for (QAction *item : menu->actions()) {
        if (!item->isSeparator()) {
            item->setProperty("tag", tag++);
        }
    }
}

void DynamicMenus::thePublishingManagerServicesDidChanged()
{
    refillMainPublishMenu();
}

void DynamicMenus::refillMainPublishMenu()
{
    QMenu *publish = submenuOf(menuOutlet(kPublishOutlet));
    if (!publish) {
        return;
    }
    // The items of an open menu stay until it closes: Qt may be using them.
    if (publish->isVisible()) {
        // Remembered for the next time the menu opens, when the aboutToShow handler set up in
        // setupUIData does the refill.
        m_mainPublishMenuStale = true;
        return;
    }
    m_mainPublishMenuStale = false;
    publish->clear();
    fillPublishMenu(publish);
}

// ---- Check marks ----

void DynamicMenus::setupEditorDarkThemesMenuState()
{
    setCheckMarks(submenuOf(menuOutlet(kEditorDarkThemesOutlet)), MyPreferences::sharedInstance()->editorDarkThemeName());
}

void DynamicMenus::setupEditorLightThemesMenuState()
{
    setCheckMarks(submenuOf(menuOutlet(kEditorLightThemesOutlet)), MyPreferences::sharedInstance()->editorThemeName());
}

void DynamicMenus::setupPreviewCSSMenuState()
{
    setCheckMarks(submenuOf(menuOutlet(kPreviewCSSOutlet)), MyPreferences::sharedInstance()->previewCSSName());
}

void DynamicMenus::preferencesChangeNotification()
{
    // The call does not say which setting changed, so each one tracked here is compared with its
    // copy. The copy is updated before anything else is done, so a repeated call with the same
    // settings has no further effect.
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const qint64 minutes = prefs->backupPerMinutes();
    if (minutes != m_backupPerMinutes) {
        m_backupPerMinutes = minutes;
        if (KPLBackup *backup = owners().services->backup()) {
            backup->backupIntervalDidChange();
        }
    }
    const QString css = prefs->previewCSSName();
    if (m_prfsPreviewCSSName != css) {
        m_prfsPreviewCSSName = css;
        setupPreviewCSSMenuState();
    }
    const QString light = prefs->editorThemeName();
    if (m_prfsEditorLightThemesName != light) {
        m_prfsEditorLightThemesName = light;
        setupEditorLightThemesMenuState();
    }
    const QString dark = prefs->editorDarkThemeName();
    if (m_prfsEditorDarkThemesName != dark) {
        m_prfsEditorDarkThemesName = dark;
        setupEditorDarkThemesMenuState();
    }
    // Only a change adds or removes the icon; setupUIData just records the value.
    const bool quickNote = prefs->isEnableDailyQuickNote();
    if (m_prfsIsEnableDailyQuickNote != quickNote) {
        m_prfsIsEnableDailyQuickNote = quickNote;
        if (KPLQuickNoteStatusItem *item = owners().services->quickNote()) {
            if (quickNote) {
                item->addIconToSystemStatusBar();
            } else {
                item->removeIconToSystemStautsBar();
            }
        }
    }
    const bool darkMode = prefs->isDarkThemes();
    if (m_prfsIsDarkMode != darkMode) {
        m_prfsIsDarkMode = darkMode;
        setChecked(menuOutlet(kDarkModeTag), darkMode);
        KPLAppearance::apply(darkMode);
    }
}

// ---- Actions ----

void DynamicMenus::changeListStyleAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (!item) {
        return;
    }
    MyPreferences *prefs = MyPreferences::sharedInstance();
    prefs->setDocumentListDisplayType(KPLMainMenuTitles::tagOf(item));
    // Read back instead of reusing the tag, so the marks show what the settings really hold.
    const qint64 stored = prefs->documentListDisplayType();
    // The action does not know its menu directly, so the menus that contain it are asked. All
    // their items are marked again, because Qt toggles a checkable item when it is chosen:
    // choosing the style already in use would otherwise remove its mark.
    for (QObject *owner : item->associatedObjects()) {
        if (auto *menu = qobject_cast<QMenu *>(owner)) {
            for (QAction *each : menu->actions()) {
                each->setChecked(!each->isSeparator() && KPLMainMenuTitles::tagOf(each) == stored);
            }
        }
    }
}

void DynamicMenus::changeEditorDarkThemesAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    // An item without a name is ignored, so an empty theme name is not stored from here. The
    // method only writes the setting; the marks are set in setupEditorDarkThemesMenuState.
    if (item && !itemTitle(item).isEmpty()) {
        MyPreferences::sharedInstance()->setEditorDarkThemeName(itemTitle(item));
    }
}

void DynamicMenus::changeEditorLightThemesAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (item && !itemTitle(item).isEmpty()) {
        MyPreferences::sharedInstance()->setEditorThemeName(itemTitle(item));
    }
}

void DynamicMenus::changePreviewCSSAction(QObject *sender)
{
    auto *item = qobject_cast<QAction *>(sender);
    if (item && !itemTitle(item).isEmpty()) {
        MyPreferences::sharedInstance()->setPreviewCSSName(itemTitle(item));
    }
}

void DynamicMenus::requestMainWindowAction(MainWindowAction action, QObject *sender)
{
    // An item of a menu made for one window acts on that window even when another is active. If
    // that widget has no controller nothing happens; the active window is not tried instead. Items
    // without a responder, and a sender that is not an action, use the active window.
    QWidget *start = responderOf(qobject_cast<QAction *>(sender));
    if (KPLBaseWindowControllerInterface *window =
            start ? KPLBaseWindowControllerInterface::forWidget(start) : mainWindowController()) {
        (window->*action)(sender);
    }
}

// ---- Validation ----

std::optional<bool> DynamicMenus::validate(QAction *item)
{
    // "Always on Top" shows whether the main window floats, whichever item is validated; without a
    // main window it keeps its last mark.
    KPLBaseWindowControllerInterface *window = mainWindowController();
    if (window) {
        setChecked(menuOutlet(kToggleFloatingTag), window->windowLevel() == kKPLFloatingWindowLevel);
    }
    if (needsMainWindow(ActionDispatcher::selectorOf(item))) {
        QWidget *start = responderOf(item);
        // Chooses the window in the same way as requestMainWindowAction, so an item is enabled
        // when its action would find a controller to act on.
        return (start ? KPLBaseWindowControllerInterface::forWidget(start) : window) != nullptr;
    }
    // No answer, which is different from false: the item is neither enabled nor disabled by this
    // method, and the decision is left to the caller.
    return std::nullopt;
}
