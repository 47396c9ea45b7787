/*
 * Builds one set of menus from a static table and puts the same QMenu objects into the menu bar of
 * each main window, so an item's enabled and checked state is common to all of them. A chosen item
 * hands its selector to ActionDispatcher, which is also asked whether the item is enabled. That
 * question is put when a menu opens and, for items with keys, when the focus or the clipboard
 * changes. Lookups walk the live menus instead of the table, so they also find entries added
 * later.
 */
#include "app/KPLMainMenu.h"

#include "app/KPLBaseWindowControllerInterface.h"
#include "app/KPLMainMenuTitles.h"
#include "core/LocalizedStrings.h"
#include "core/LocalizedTitle.h"
#include "core/MenuMnemonics.h"
#include "platform/ActionDispatcher.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <utility>

namespace {

// The constructor tells a top-level menu by its level, not by Menu, and treats what is neither a
// separator, a submenu nor a holder as an item. Check differs from Item only in making the action
// checkable.
enum Kind { Menu, Item, Check, Submenu, Holder, Separator };

// One row of the layout: level 0 opens a top-level menu, level 1 is its item, level 2 an item of
// the last submenu. A holder is an empty submenu filled elsewhere, named `outlet`.
struct Row {
    // Rows are read in order and a level refers back to the rows before it, so moving a row can
    // move it to another menu. A level 2 row needs a Submenu or Holder row earlier in the same
    // top-level menu, because there is no submenu to add it to otherwise.
    int level;
    Kind kind;
    // 0 stands for no tag and is shared by many rows, Undo and Redo among them, so such items have
    // to be found by selector or path.
    int tag;
    // UTF-8, since some titles hold an ellipsis character; null for separators. The selector,
    // shortcut and outlet are read as Latin-1.
    const char *key;
    const char *selector;
    const char *shortcut;
    // Becomes the object name of the submenu's menu action, not of the QMenu itself.
    const char *outlet;
};

// clang-format off
const Row kLayout[] = {
    {0, Menu, 10000, "File", nullptr, nullptr, nullptr},
    {1, Item, 1000, "New", "newDocument:", "Ctrl+N", nullptr},
    {1, Item, 1001, "New Untitled Document", "newUntitledDocument:", "Ctrl+Shift+N", nullptr},
    {1, Item, 1002, "Open...", "openDocument:", "Ctrl+O", nullptr},
    {1, Item, 1003, "Open Quick Search", "openQuickSearchUI:", "Ctrl+Shift+O", nullptr},
    {1, Submenu, 1020, "Open Recent", nullptr, nullptr, "openRecentMenuItem"},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 1004, "Close", "closeCurrentTab:", "Ctrl+W", nullptr},
    {1, Item, 1005, "Close Window", "performClose:", "Ctrl+Shift+W", nullptr},
    {1, Item, 1006, "Save", "saveDocument:", "Ctrl+S", nullptr},
    {1, Item, 1007, "Save As...", "saveDocumentAs:", "Ctrl+Shift+S", nullptr},
    {1, Item, 1010, "Rename...", "renameDocument:", nullptr, nullptr},
    {1, Item, 1011, "Revert to Saved", "revertDocumentToSaved:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 1023, "Reload the Library", "doReloadTheLibraryCatTreeAndDocsListDataAction:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 1008, "Page Setup...", "runPageLayout:", "Ctrl+Shift+P", nullptr},
    {1, Item, 1009, "Print...", "printWebView:", "Ctrl+P", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 5006, "Quit Vorn", "terminate:", "Ctrl+Q", nullptr},

    {0, Menu, 10001, "Edit", nullptr, nullptr, nullptr},
    {1, Item, 0, "Undo", "undo:", "Ctrl+Z", nullptr},
    {1, Item, 0, "Redo", "redo:", "Ctrl+Shift+Z", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 2002, "Cut", "cut:", "Ctrl+X", nullptr},
    {1, Item, 2003, "Copy", "copy:", "Ctrl+C", nullptr},
    {1, Item, 2004, "Copy as Rich Text", "publishMenuCopyRichText:", "Ctrl+Alt+C", nullptr},
    {1, Item, 2005, "Copy Note Link", "copyNoteLink:", nullptr, nullptr},
    {1, Item, 2006, "Paste", "paste:", "Ctrl+V", nullptr},
    {1, Item, 2007, "Paste as PNG", "pasteToPNG:", nullptr, nullptr},
    {1, Item, 2008, "Paste as Plain Text", "pasteToPainText:", "Ctrl+Shift+V", nullptr},
    {1, Item, 2009, "Paste Markdown from HTML", "pasteFromHTML:", "Ctrl+Alt+V", nullptr},
    {1, Item, 2010, "Delete", "delete:", nullptr, nullptr},
    {1, Item, 2011, "Select All", "selectAll:", "Ctrl+A", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Submenu, 20000, "Menu - Find", nullptr, nullptr, nullptr},
    {2, Item, 0, "Menu - Find\u2026", "showFindBar:", "Ctrl+F", nullptr},
    {2, Item, 0, "Menu - Find and Replace\u2026", "showFindAndReplaceBar:", "Ctrl+Alt+F", nullptr},
    {2, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {2, Item, 0, "Menu - Find Next", "findNext:", "Ctrl+G", nullptr},
    {2, Item, 0, "Menu - Find Previous", "findPrevious:", "Ctrl+Shift+G", nullptr},
    {2, Item, 0, "Menu - Use Selection for Find", "useSelectionForFind:", "Ctrl+E", nullptr},
    {2, Item, 0, "Menu - Jump to Selection", "centerSelectionInVisibleArea:", "Ctrl+J", nullptr},
    {1, Submenu, 20100, "Menu - Spelling and Grammar", nullptr, nullptr, nullptr},
    {2, Item, 0, "Menu - Show Spelling and Grammar", "showGuessPanel:", nullptr, nullptr},
    {2, Item, 0, "Menu - Check Document Now", "checkSpelling:", nullptr, nullptr},
    {2, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {2, Check, 0, "Menu - Check Spelling While Typing", "toggleContinuousSpellChecking:", nullptr, nullptr},
    {2, Check, 0, "Menu - Check Grammar With Spelling", "toggleGrammarChecking:", nullptr, nullptr},
    {2, Check, 0, "Menu - Correct Spelling Automatically", "toggleAutomaticSpellingCorrection:", nullptr, nullptr},
    {1, Submenu, 20200, "Menu - Substitutions", nullptr, nullptr, nullptr},
    {2, Item, 0, "Menu - Show Substitutions", "orderFrontSubstitutionsPanel:", nullptr, nullptr},
    {2, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {2, Check, 0, "Menu - Smart Copy/Paste", "toggleSmartInsertDelete:", nullptr, nullptr},
    {2, Check, 0, "Menu - Smart Quotes", "toggleAutomaticQuoteSubstitution:", nullptr, nullptr},
    {2, Check, 0, "Menu - Smart Dashes", "toggleAutomaticDashSubstitution:", nullptr, nullptr},
    {2, Check, 0, "Menu - Smart Links", "toggleAutomaticLinkDetection:", nullptr, nullptr},
    {2, Check, 0, "Menu - Data Detectors", "toggleAutomaticDataDetection:", nullptr, nullptr},
    {2, Check, 0, "Menu - Text Replacement", "toggleAutomaticTextReplacement:", nullptr, nullptr},
    {1, Submenu, 20300, "Menu - Transformations", nullptr, nullptr, nullptr},
    {2, Item, 0, "Menu - Make Upper Case", "uppercaseWord:", nullptr, nullptr},
    {2, Item, 0, "Menu - Make Lower Case", "lowercaseWord:", nullptr, nullptr},
    {2, Item, 0, "Menu - Capitalize", "capitalizeWord:", nullptr, nullptr},
    {1, Submenu, 20400, "Menu - Speech", nullptr, nullptr, nullptr},
    {2, Item, 0, "Menu - Start Speaking", "startSpeaking:", nullptr, nullptr},
    {2, Item, 0, "Menu - Stop Speaking", "stopSpeaking:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 5001, "Preferences...", "openPreferences:", "Ctrl+,", nullptr},

    {0, Menu, 10002, "Actions", nullptr, nullptr, nullptr},
    {1, Item, 3000, "Copy HTML", "copyHtml:", "Ctrl+Alt+H", nullptr},
    {1, Item, 3001, "Reveal in Navigator", "revealInNavigator:", "Ctrl+Alt+R", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 3002, "Strong", "toggleStrong:", "Ctrl+B", nullptr},
    {1, Item, 3003, "Emphasize", "toggleEmphasis:", "Ctrl+I", nullptr},
    {1, Item, 3004, "Underline", "toggleUnderline:", "Ctrl+U", nullptr},
    {1, Item, 3005, "Strikethrough", "toggleStrikethrough:", "Ctrl+Shift+U", nullptr},
    {1, Item, 3006, "Highlight", "toggleHighlight:", "Ctrl+Shift+H", nullptr},
    {1, Item, 3007, "Inline Code", "toggleInlineCode:", "Ctrl+Shift+K", nullptr},
    {1, Item, 3008, "Block Code", "toggleBlockCode:", "Ctrl+Alt+K", nullptr},
    {1, Item, 3009, "Comment", "toggleComment:", "Ctrl+/", nullptr},
    {1, Item, 3010, "Insert Read More Comment", "insertCommentReadMore:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Submenu, 3050, "Convert To", nullptr, nullptr, nullptr},
    {2, Item, 3011, "Header 1", "convertToH1:", "Ctrl+1", nullptr},
    {2, Item, 3012, "Header 2", "convertToH2:", "Ctrl+2", nullptr},
    {2, Item, 3013, "Header 3", "convertToH3:", "Ctrl+3", nullptr},
    {2, Item, 3014, "Header 4", "convertToH4:", "Ctrl+4", nullptr},
    {2, Item, 3015, "Header 5", "convertToH5:", "Ctrl+5", nullptr},
    {2, Item, 3016, "Header 6", "convertToH6:", "Ctrl+6", nullptr},
    {2, Item, 3017, "Paragraph", "convertToParagraph:", "Ctrl+0", nullptr},
    {1, Item, 3018, "Unordered List", "toggleUnorderedList:", "Ctrl+Alt+U", nullptr},
    {1, Item, 3019, "Ordered List", "toggleOrderedList:", "Ctrl+Alt+O", nullptr},
    {1, Item, 3020, "Blockquote", "toggleBlockquote:", "Ctrl+Alt+Q", nullptr},
    {1, Item, 3021, "Shift Right", "indent:", "Ctrl+]", nullptr},
    {1, Item, 3022, "Shift Left", "unindent:", "Ctrl+[", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 3023, "Link", "toggleLink:", "Ctrl+K", nullptr},
    {1, Item, 3024, "Table", "insertTableSample:", "Ctrl+Alt+T", nullptr},
    {1, Item, 3025, "Image", "toggleImage:", "Ctrl+Shift+I", nullptr},
    {1, Item, 3026, "Insert Image", "InsertPhotos:", "Ctrl+Alt+I", nullptr},
    {1, Item, 3027, "New Paragraph", "insertNewParagraph:", "Ctrl+Return", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Holder, 0, "Publish", nullptr, nullptr, "publishMenuItem"},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 3028, "Focus Search Field", "focusSearchField:", "Ctrl+Alt+S", nullptr},
    {1, Item, 3029, "Next Tab", "gotoToNextTabAction:", nullptr, nullptr},

    {0, Menu, 10003, "View", nullptr, nullptr, nullptr},
    {1, Item, 4000, "Editor Only", "toggleShowPaneEditorOnly:", "Ctrl+Alt+1", nullptr},
    {1, Item, 4001, "Two Panes", "toggleShowPaneTwoPane:", "Ctrl+Alt+2", nullptr},
    {1, Item, 4002, "Three Panes", "toggleShowPaneThreePane:", "Ctrl+Alt+3", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 4003, "Editor & Preview Panes", "toggleEditorAndPreviewViewMode:", "Ctrl+Alt+P", nullptr},
    {1, Item, 4004, "Toggle Live Preview & Editor", "toggleEditorOnlyORPreviewOnlyMode:", "Ctrl+Alt+L", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Check, 4005, "Always on Top", "toggleFloating:", nullptr, nullptr},
    {1, Check, 4046, "Hide Tabbar and Toolbar in Editor Only", "toggleIsHideTabbarToolbarInEditorOnlyAction:", nullptr, nullptr},
    {1, Check, 4006, "Hide Toolbar", "toggleEditorToolbarState:", nullptr, nullptr},
    {1, Item, 4007, "Document Outline", "toggleShowOrHideOutlineView:", "Ctrl+Alt+D", nullptr},
    {1, Item, 4008, "Document Setting", "toggleDocumentSetting:", nullptr, nullptr},
    {1, Item, 4009, "Show Publish Menu", "showShareMenuAction:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 4010, "Prev Tab", "gotoToPrevTabAction:", "Ctrl+PgUp", nullptr},
    {1, Item, 4011, "Next Tab", "gotoToNextTabAction:", "Ctrl+PgDown", nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Holder, 0, "List Style", nullptr, nullptr, "noteListDisplayTypeMenuItem"},
    {1, Holder, 0, "Editor Dark Themes", nullptr, nullptr, "editorDarkThemesMenuItem"},
    {1, Holder, 0, "Editor Light Themes", nullptr, nullptr, "editorLightThemesMenuItem"},
    {1, Holder, 0, "Preview CSS", nullptr, nullptr, "previewCSSMenuItem"},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Check, 4012, "Change Current Line Background Color", "toggleCurrentLineBGColor:", nullptr, nullptr},
    {1, Check, 4013, "Typewriter Scrolling", "toggleTypewriterScrolling:", nullptr, nullptr},
    {1, Check, 4014, "Dark Mode", "toggleDarkMode:", "Ctrl+Alt+N", nullptr},
    {1, Check, 4015, "Show Local Pictures in Editor", "toggleShowLocalPicInEditorAction:", nullptr, nullptr},
    {1, Check, 4016, "LaTeX Live Preview in Editor", "toggleMathJaxEditorPreviewState:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 4018, "Open Library", "showLibraryModeAction:", "Ctrl+Shift+L", nullptr},
    {1, Item, 4019, "Open External", "showExternalModeAction:", "Ctrl+Shift+E", nullptr},

    {0, Menu, 10004, "Window", nullptr, nullptr, nullptr},
    {1, Item, 6000, "Minimize", "performMiniaturize:", "Ctrl+M", nullptr},
    {1, Item, 6001, "Maximize", "performZoom:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 6002, "Bring All to Front", "arrangeInFront:", nullptr, nullptr},

    {0, Menu, 10005, "Help", nullptr, nullptr, nullptr},
    {1, Item, 7000, "Help...", "markdownEditorHelp:", "F1", nullptr},
    {1, Item, 7001, "Markdown Syntax...", "markdownSyntax:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 7002, "Github Issues...", "githubIssues:", nullptr, nullptr},
    {1, Item, 7003, "Send Feedback...", "sendFeedback:", nullptr, nullptr},
    {1, Separator, 0, nullptr, nullptr, nullptr, nullptr},
    {1, Item, 5000, "About Vorn", "showAboutVorn:", nullptr, nullptr},
};
// clang-format on

const char *const kInstalledProperty = "vornMainMenuInstalled";

// The letters a desktop user expects, where the title holds them (another language's title may
// not): by the tag of a menu and by the action of an item.
const std::pair<int, char> kMenuLetters[] = {
    {10000, 'F'}, {10001, 'E'}, {10002, 'A'}, {10003, 'V'}, {10004, 'W'}, {10005, 'H'},
    {20000, 'F'}, {1020, 'R'},
};
// Items are matched by selector because several of them, such as Undo and Redo, have no tag of
// their own. A letter may come back in another menu, as 'A' does for Save As in File, Select All
// in Edit and About in Help, but two items of the same menu should not ask for the same one.
const std::pair<const char *, char> kItemLetters[] = {
    {"newDocument:", 'N'},      {"newUntitledDocument:", 'U'}, {"openDocument:", 'O'},
    {"closeCurrentTab:", 'C'},   {"performClose:", 'W'},
    {"saveDocument:", 'S'},     {"saveDocumentAs:", 'A'},       {"runPageLayout:", 'G'},
    {"printWebView:", 'P'},     {"terminate:", 'Q'},            {"undo:", 'U'},
    {"redo:", 'R'},             {"cut:", 'T'},                  {"copy:", 'C'},
    {"paste:", 'P'},            {"delete:", 'D'},               {"selectAll:", 'A'},
    {"openPreferences:", 'E'},  {"showFindBar:", 'F'},          {"showFindAndReplaceBar:", 'R'},
    {"findNext:", 'N'},         {"findPrevious:", 'V'},         {"performMiniaturize:", 'M'},
    {"performZoom:", 'Z'},      {"markdownEditorHelp:", 'H'},   {"showAboutVorn:", 'A'},
};

// Looks up the letter to ask for, not the one the title ends up with: markTitles() passes it to
// MenuMnemonics together with the titles of the whole menu. A null QChar means no preference.
QChar preferredLetter(const QAction *item)
{
    const int tag = KPLMainMenuTitles::tagOf(item);
    // An action that opens a menu is given a tag but no selector, so it has to be looked up by tag
    // and must not fall through to the item table.
    if (item->menu()) {
        for (const auto &[menuTag, letter] : kMenuLetters) {
            if (menuTag == tag) {
                return QLatin1Char(letter);
            }
        }
        return {};
    }
    const QString selector = item->property("selector").toString();
    for (const auto &[action, letter] : kItemLetters) {
        if (selector == QLatin1String(action)) {
            return QLatin1Char(letter);
        }
    }
    return {};
}

// The titles of `items` (menu titles for those with a menu) marked, separators left out.
void markTitles(const QList<QAction *> &items)
{
    // The three lists run in parallel: entry i of each belongs to the same action. Skipped
    // separators and untitled actions therefore have to be left out of all three, or the letters
    // would go to the wrong items.
    QList<QAction *> titled;
    QStringList texts;
    QList<QChar> preferred;
    for (QAction *item : items) {
        if (item->isSeparator() || item->text().isEmpty()) {
            continue;
        }
        titled << item;
        texts << item->text();
        preferred << preferredLetter(item);
    }
    // The titles of one menu are handed over together, since a letter has to be chosen with its
    // neighbours in view. On a second pass the texts still carry the marks of the first one and
    // are passed on as they are.
    const QStringList marked = MenuMnemonics::marked(texts, preferred);
    // Relies on getting back one marked title for each one passed in, in the same order.
    for (qsizetype i = 0; i < titled.size(); ++i) {
        if (QMenu *menu = titled.at(i)->menu()) {
            menu->setTitle(marked.at(i));
        } else {
            titled.at(i)->setText(marked.at(i));
        }
    }
}

// Stores the tag and selector as dynamic properties, under the names that preferredLetter() and
// the lookups read. With a null selector the property stays unset and reads back as an empty
// string, which is how menus differ from items that can be triggered.
void setUp(QAction *item, int tag, const char *selector)
{
    item->setProperty("tag", tag);
    if (selector) {
        item->setProperty("selector", QString::fromLatin1(selector));
    }
}

// Appends each action before the contents of its submenu, so entries come out in the order they
// are seen on screen. Mnemonic marks are stripped from the path, which therefore stays the same
// before and after markMnemonics(): the find item is "Edit/Menu - Find/Menu - Find…" either way.
// Separators in one menu share a path, such as "File/-".
void collect(QMenu *menu, const QString &prefix, QList<KPLMainMenu::Entry> &out)
{
    for (QAction *item : menu->actions()) {
        const QString path =
            prefix + QLatin1Char('/') + (item->isSeparator() ? QStringLiteral("-") : MenuMnemonics::withoutMark(item->text()));
        out.append({item, path});
        if (QMenu *submenu = item->menu()) {
            collect(submenu, path, out);
        }
    }
}

} // namespace

// Goes through the table once, with `menu` and `submenu` remembering where the next rows belong.
// For example, "Edit" sets `menu`, "Menu - Find" is added to it and becomes `submenu`, and the
// level 2 rows after it go there until the next submenu row replaces it.
KPLMainMenu::KPLMainMenu(QObject *parent) : QObject(parent)
{
    QMenu *menu = nullptr;
    QMenu *submenu = nullptr;
    for (const Row &row : kLayout) {
        const QString title = row.key ? QString::fromUtf8(row.key) : QString();
        if (row.level == 0) {
            menu = addMenu(title, row.tag);
            // Forgets the last submenu, so that a level 2 row cannot end up in a submenu of the
            // previous top-level menu.
            submenu = nullptr;
            continue;
        }
        // A level 1 row after a submenu goes back to the top-level menu, although `submenu` still
        // points to the last one.
        QMenu *into = row.level == 2 ? submenu : menu;
        if (row.kind == Separator) {
            into->addSeparator();
            continue;
        }
        if (row.kind == Submenu || row.kind == Holder) {
            // Holders keep the title they are made with; the dynamic menus fill them.
            submenu = into->addMenu(row.kind == Holder ? KPLLocalizedString(title) : title);
            setUp(submenu->menuAction(), row.tag, nullptr);
            if (row.outlet) {
                submenu->menuAction()->setObjectName(QString::fromLatin1(row.outlet));
            }
            // Only submenus whose items come from the table are remembered for marking. A holder's
            // own title is still marked, as an item of its parent menu, but the items put into it
            // are left to whoever fills it.
            if (row.kind == Submenu) {
                m_submenus.append(submenu);
                connect(submenu, &QMenu::aboutToShow, this, [submenu] { markMnemonics(submenu); });
            }
            // Holders are connected as well, so the items filled in elsewhere are validated on
            // opening like those of the table.
            connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { validateMenu(submenu); });
            if (row.tag == 1020) {
                m_openRecent = submenu;
                // Slots run in the order they were connected, so this comes after the marking and
                // validation above, which still see the entries of the previous opening. That is
                // why fillOpenRecent() validates its new entries itself.
                connect(submenu, &QMenu::aboutToShow, this, [this, submenu] { fillOpenRecent(submenu); });
            }
            continue;
        }
        QAction *item = into->addAction(title);
        setUp(item, row.tag, row.selector);
        item->setCheckable(row.kind == Check);
        if (row.shortcut) {
            item->setShortcut(QKeySequence(QString::fromLatin1(row.shortcut)));
        }
        // The lambda may keep the bare pointer because the item is also the sender: the connection
        // ends when the item is deleted. Using `this` as the context ends it with the menu object
        // too.
        connect(item, &QAction::triggered, this, [item] { trigger(item); });
    }
    // Keys act in the focused window: re-check the keyed items when the focus moves, and when the
    // clipboard changes (what the paste keys can paste).
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // focusChanged and the clipboard belong to a GUI application. Under a plain
        // QCoreApplication, or with none at all, the cast gives null and the keyed items are only
        // checked once below and when their menu opens.
        connect(app, &QApplication::focusChanged, this, [this] { validateKeyedItems(); });
        connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] { validateKeyedItems(); });
    }
    // Gives the keyed items a correct state from the start, before any menu has been opened or the
    // focus has moved.
    validateKeyedItems();
    // Has to come after the loop, because letters are chosen from the complete list of titles in a
    // menu.
    markMnemonics();
}

// The menus have no parent, as no window owns them, so they are deleted here; their submenus and
// items go with them. The signals have to be cut by hand first, since QObject drops its
// connections only after this body has run.
KPLMainMenu::~KPLMainMenu()
{
    // A menu deleted while it holds the focus moves the focus, which must not re-check the items
    // of menus already gone.
    if (QCoreApplication *app = QCoreApplication::instance()) {
        disconnect(app, nullptr, this, nullptr);
        if (qobject_cast<QApplication *>(app)) {
            disconnect(QApplication::clipboard(), nullptr, this, nullptr);
        }
    }
    // Empties m_menus before the first deletion, so code reached while the menus are being
    // destroyed finds an empty list instead of pointers to deleted menus.
    qDeleteAll(std::exchange(m_menus, {}));
}

// Makes the menu without a parent because several menu bars show it and it must outlive any single
// window. Being in m_menus is what gets it deleted, and the order of the calls is the order in the
// menu bar, which helpMenu() relies on by taking the last one.
QMenu *KPLMainMenu::addMenu(const QString &title, int tag)
{
    auto *menu = new QMenu(title);
    setUp(menu->menuAction(), tag, nullptr);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        validateMenu(menu);
        // Titles set since (the dynamic menus' holders, a toggled item) get their letters again.
        markMnemonics(menu);
    });
    m_menus.append(menu);
    return menu;
}

QList<QAction *> KPLMainMenu::topLevelActions() const
{
    QList<QAction *> actions;
    for (QMenu *menu : m_menus) {
        actions.append(menu->menuAction());
    }
    return actions;
}

// Builds the list anew on each call, so it includes what the holders and Open Recent contain at
// that moment. Don't keep the result: refilling a menu deletes its old actions and leaves the
// stored pointers dangling.
QList<KPLMainMenu::Entry> KPLMainMenu::entries() const
{
    QList<Entry> out;
    for (QMenu *menu : m_menus) {
        const QString title = MenuMnemonics::withoutMark(menu->title());
        out.append({menu->menuAction(), title});
        collect(menu, title, out);
    }
    return out;
}

// Separators are passed over because they are never given a tag. Tag 0 does not identify an item,
// so asking for it just finds the first untagged one.
QAction *KPLMainMenu::itemWithTag(int tag) const
{
    for (const Entry &entry : entries()) {
        if (!entry.item->isSeparator() && KPLMainMenuTitles::tagOf(entry.item) == tag) {
            return entry.item;
        }
    }
    return nullptr;
}

// The first match in menu order wins. "gotoToNextTabAction:" is in the table twice, so this finds
// the one in Actions (tag 3029), which has no key, and not the one in View (tag 4011) with
// Ctrl+PgDown; use the tag to reach that one. The selector must not be empty, because menus and
// separators have none and would match.
QAction *KPLMainMenu::itemWithSelector(const QString &selector) const
{
    for (const Entry &entry : entries()) {
        if (entry.item->property("selector").toString() == selector) {
            return entry.item;
        }
    }
    return nullptr;
}

// Compares the whole path, case included. A path without a slash, such as "File", finds the action
// of the top-level menu itself.
QAction *KPLMainMenu::itemAtPath(const QString &path) const
{
    for (const Entry &entry : entries()) {
        if (entry.path == path) {
            return entry.item;
        }
    }
    return nullptr;
}

QAction *KPLMainMenu::insertCheckForUpdatesItem()
{
    QMenu *menu = helpMenu();
    QAction *about = itemWithTag(5000);
    // A repeated call returns the item added before. The result is null when there is no About
    // item directly in the Help menu, as there is then no place to insert before.
    // m_checkForUpdates is a QPointer, so if the item has been deleted, a new one can be added.
    if (m_checkForUpdates || !menu || !about || !menu->actions().contains(about)) {
        return m_checkForUpdates;
    }
    // Owned by the Help menu and deleted with it. It gets its mnemonic letter and its enabled
    // state when that menu next opens, so nothing needs to be refreshed here.
    auto *item = new QAction(KPLLocalizedTitle(QStringLiteral("Check for Updates...")), menu);
    setUp(item, 0, "checkDevMateVersionForUpdate:");
    connect(item, &QAction::triggered, this, [item] { trigger(item); });
    menu->insertAction(about, item);
    m_checkForUpdates = item;
    return item;
}

void KPLMainMenu::installOnWindow(QWidget *window)
{
    auto *mainWindow = qobject_cast<QMainWindow *>(window);
    // The mark is kept on the window itself, so no list of windows has to be maintained and the
    // mark disappears with the window. Without it, each new Show event would add the menus again.
    // Null and windows other than a QMainWindow are ignored.
    if (!mainWindow || mainWindow->property(kInstalledProperty).toBool()) {
        return;
    }
    mainWindow->setProperty(kInstalledProperty, true);
    // menuBar() creates the bar if the window has none yet. Adding a menu to it does not transfer
    // ownership, so closing one window leaves the menus intact for the others.
    QMenuBar *bar = mainWindow->menuBar();
    for (QMenu *menu : m_menus) {
        bar->addMenu(menu);
    }
}

// Needs an existing QApplication. The event filter only learns of windows shown from now on, so
// the loop deals with those that exist already. topLevelWidgets() lists hidden windows too; when
// one of them is shown later, installOnWindow() finds its mark and returns.
void KPLMainMenu::installOnMainWindows()
{
    if (!m_watchingWindows) {
        m_watchingWindows = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (KPLBaseWindowControllerInterface::forWidget(widget)) {
            installOnWindow(widget);
        }
    }
}

void KPLMainMenu::installQuitKeyOn(QWidget *window)
{
    // Ctrl+Q quits from any window of the program, as on the rest of the desktop; windows without
    // the menu bar (Preferences, the quick note, the quick panel) would otherwise ignore it.
    // Dialogs and popups keep their keys: they answer a question first.
    if (window->windowType() == Qt::Popup || window->windowModality() != Qt::NonModal || qobject_cast<QDialog *>(window)) {
        return;
    }
    // The same QAction is added to many windows and still belongs to the File menu, so its enabled
    // state is common to them all. The contains() test matters because this runs again each time
    // the window is shown.
    if (QAction *quit = itemWithSelector(QStringLiteral("terminate:")); quit && !window->actions().contains(quit)) {
        window->addAction(quit);
    }
}

// Sits on the application object and so sees the events of all its objects, which is why the cheap
// test of the event type comes first. isWidgetType() makes the static_cast valid, and isWindow()
// drops child widgets, which get Show events as well. The event is never swallowed: the base class
// returns false and delivery goes on.
bool KPLMainMenu::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow()) {
            if (KPLBaseWindowControllerInterface::forWidget(widget)) {
                installOnWindow(widget);
            } else {
                installQuitKeyOn(widget);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// The menu-bar titles are one group and each menu is another, since a letter only has to be
// distinct among the titles visible together. 'F' can thus open File in the bar and also choose
// Find inside Edit.
void KPLMainMenu::markMnemonics()
{
    markTitles(topLevelActions());
    for (QMenu *menu : std::as_const(m_menus)) {
        markMnemonics(menu);
    }
    for (QMenu *submenu : std::as_const(m_submenus)) {
        markMnemonics(submenu);
    }
}

void KPLMainMenu::markMnemonics(QMenu *menu)
{
    // A submenu deleted in the meantime leaves a null QPointer in m_submenus, which arrives here
    // as null.
    if (menu) {
        markTitles(menu->actions());
    }
}

// Covers this one level only. Actions that open a submenu are skipped and stay enabled, and the
// submenu validates its own items when it opens: opening Edit checks Undo and Copy, but Find Next
// is checked only when the Find submenu opens or as a keyed item.
void KPLMainMenu::validateMenu(QMenu *menu)
{
    for (QAction *item : menu->actions()) {
        if (item->isSeparator() || item->menu()) {
            continue;
        }
        item->setEnabled(ActionDispatcher::validate(item));
    }
}

// A disabled QAction does not react to its shortcut, and its menu may not be opened for a long
// time. Without this check, Save could stay disabled after the focus has moved to a window that
// answers it, and Ctrl+S would do nothing. Items without a key can wait until their menu opens.
void KPLMainMenu::validateKeyedItems()
{
    for (const Entry &entry : entries()) {
        if (!entry.item->shortcut().isEmpty()) {
            entry.item->setEnabled(ActionDispatcher::validate(entry.item));
        }
    }
}

// The item itself is sent along as the sender, so what it carries, such as the path
// fillOpenRecent() stores in it, is available to whoever answers. An item without a selector gives
// false and nothing is sent.
bool KPLMainMenu::trigger(QAction *item)
{
    const QString selector = ActionDispatcher::selectorOf(item);
    return !selector.isEmpty() && ActionDispatcher::sendAction(selector, item);
}

// Rebuilds the menu at each opening, so changes to the recent documents need no notification.
// Without a source, or with an empty list, only the separator and Clear Menu remain.
void KPLMainMenu::fillOpenRecent(QMenu *menu)
{
    // Also deletes the old actions, because the menu owns them, so pointers to them must not be
    // kept between openings.
    menu->clear();
    const QStringList paths = m_recentSource ? m_recentSource() : QStringList();
    for (const QString &path : paths) {
        // Only the file name is shown. It has to be made safe because Qt reads '&' in a title as a
        // mnemonic mark: "R&D.md" would otherwise lose its ampersand and underline the D.
        QAction *item = menu->addAction(KPLMnemonicSafe(QFileInfo(path).fileName()));
        setUp(item, 0, "openRecentDocument:");
        // The full path travels with the item, since two recent documents in different folders can
        // have the same file name.
        item->setData(path);
        item->setToolTip(path);
        connect(item, &QAction::triggered, this, [item] { trigger(item); });
    }
    menu->addSeparator();
    QAction *clear = menu->addAction(KPLLocalizedTitle(QStringLiteral("Clear Menu")));
    setUp(clear, 0, "clearRecentDocuments:");
    connect(clear, &QAction::triggered, this, [clear] { trigger(clear); });
    // The validation connected in the constructor has already run for this opening and saw only
    // the old entries, so the new ones are checked here before the menu appears.
    validateMenu(menu);
}
