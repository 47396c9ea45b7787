#include "app/KPLMainMenuTitles.h"

#include "core/LocalizedTitle.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr int kHighestUntitledTag = 600;
constexpr int kFirstPositionalHolderTag = 20000;

QHash<int, QString> makeKeys()
{
    const QList<std::pair<int, const char *>> rows = {
        // menu-bar titles
        {10000, "File"}, {10001, "Edit"}, {10002, "Actions"}, {10003, "View"}, {10004, "Window"}, {10005, "Help"},
        // application menu
        {5000, "About Vorn"}, {5001, "Preferences..."}, {5002, "Services"}, {5003, "Hide Vorn"},
        {5004, "Hide Others"}, {5005, "Show All"}, {5006, "Quit Vorn"},
        // File
        {1000, "New"}, {1001, "New Untitled Document"}, {1002, "Open..."}, {1003, "Open Quick Search"},
        {1020, "Open Recent"}, {1004, "Close"}, {1005, "Close Window"}, {1006, "Save"},
        {1007, "Save As..."}, {1010, "Rename..."}, {1011, "Revert to Saved"}, {1008, "Page Setup..."},
        {1009, "Print..."}, {1023, "Reload the Library"},
        // Edit
        {2002, "Cut"}, {2003, "Copy"}, {2004, "Copy as Rich Text"}, {2005, "Copy Note Link"}, {2006, "Paste"},
        {2007, "Paste as PNG"}, {2008, "Paste as Plain Text"}, {2009, "Paste Markdown from HTML"},
        {2010, "Delete"}, {2011, "Select All"},
        // Edit: the standard text submenus, numbered by position
        {20000, "Menu - Find"}, {20001, "Menu - Find\u2026"}, {20002, "Menu - Find and Replace\u2026"},
        {20003, "Menu - Find Next"}, {20004, "Menu - Find Previous"}, {20005, "Menu - Use Selection for Find"},
        {20006, "Menu - Jump to Selection"},
        {20100, "Menu - Spelling and Grammar"}, {20101, "Menu - Show Spelling and Grammar"},
        {20102, "Menu - Check Document Now"}, {20103, "Menu - Check Spelling While Typing"},
        {20104, "Menu - Check Grammar With Spelling"}, {20105, "Menu - Correct Spelling Automatically"},
        {20200, "Menu - Substitutions"}, {20201, "Menu - Show Substitutions"}, {20202, "Menu - Smart Copy/Paste"},
        {20203, "Menu - Smart Quotes"}, {20204, "Menu - Smart Dashes"}, {20205, "Menu - Smart Links"},
        {20206, "Menu - Data Detectors"}, {20207, "Menu - Text Replacement"},
        {20300, "Menu - Transformations"}, {20301, "Menu - Make Upper Case"}, {20302, "Menu - Make Lower Case"},
        {20303, "Menu - Capitalize"},
        {20400, "Menu - Speech"}, {20401, "Menu - Start Speaking"}, {20402, "Menu - Stop Speaking"},
        // Actions
        {3000, "Copy HTML"}, {3001, "Reveal in Navigator"}, {3002, "Strong"}, {3003, "Emphasize"},
        {3004, "Underline"}, {3005, "Strikethrough"}, {3006, "Highlight"}, {3007, "Inline Code"},
        {3008, "Block Code"}, {3009, "Comment"}, {3010, "Insert Read More Comment"}, {3050, "Convert To"},
        {3011, "Header 1"}, {3012, "Header 2"}, {3013, "Header 3"}, {3014, "Header 4"}, {3015, "Header 5"},
        {3016, "Header 6"}, {3017, "Paragraph"}, {3018, "Unordered List"}, {3019, "Ordered List"},
        {3020, "Blockquote"}, {3021, "Shift Right"}, {3022, "Shift Left"}, {3023, "Link"}, {3024, "Table"},
        {3025, "Image"}, {3026, "Insert Image"}, {3027, "New Paragraph"}, {3028, "Focus Search Field"},
        {3029, "Next Tab"},
        // View
        {4000, "Editor Only"}, {4001, "Two Panes"}, {4002, "Three Panes"}, {4003, "Editor & Preview Panes"},
        {4004, "Toggle Live Preview & Editor"}, {4005, "Always on Top"},
        {4046, "Hide Tabbar and Toolbar in Editor Only"}, {4006, "Hide Toolbar"}, {4007, "Document Outline"},
        {4008, "Document Setting"}, {4009, "Show Publish Menu"}, {4010, "Prev Tab"}, {4011, "Next Tab"},
        {4012, "Change Current Line Background Color"}, {4013, "Typewriter Scrolling"}, {4014, "Dark Mode"},
        {4015, "Show Local Pictrue in Editor"}, {4016, "LaTeX Live Preview in Editor"}, {4018, "Open Library"},
        {4019, "Open External"},
        // Window
        {6000, "Minimize"}, {6001, "Maximize"}, {6002, "Bring All to Front"},
        // Help
        {7000, "Help..."}, {7001, "Markdown Syntax..."}, {7002, "Github Issues..."}, {7003, "Send Feedback..."},
    };
    QHash<int, QString> keys;
    for (const auto &[tag, key] : rows) {
        keys.insert(tag, QString::fromUtf8(key));
    }
    return keys;
}

void retitle(QAction *item, int lookupTag, const QHash<int, QString> &table)
{
    const auto row = table.constFind(lookupTag);
    if (row != table.constEnd()) {
        item->setText(KPLMnemonicSafe(*row));
    }
}

} // namespace

const QHash<int, QString> &KPLMainMenuTitles::keys()
{
    static const QHash<int, QString> keys = makeKeys();
    return keys;
}

QHash<int, QString> KPLMainMenuTitles::table(const std::function<QString(const QString &)> &lookup)
{
    QHash<int, QString> texts;
    for (auto it = keys().constBegin(); it != keys().constEnd(); ++it) {
        texts.insert(it.key(), lookup ? lookup(it.value()) : it.value());
    }
    return texts;
}

int KPLMainMenuTitles::tagOf(const QAction *item)
{
    return item ? item->property("tag").toInt() : 0;
}

void KPLMainMenuTitles::apply(const QList<QAction *> &topLevel, const QHash<int, QString> &table)
{
    for (QAction *top : topLevel) {
        QMenu *menu = top ? top->menu() : nullptr;
        if (!menu) {
            continue;
        }
        const int topTag = tagOf(top);
        if (topTag > kHighestUntitledTag && table.contains(topTag)) {
            menu->setTitle(KPLMnemonicSafe(table.value(topTag)));
        }
        for (QAction *item : menu->actions()) {
            const int tag = tagOf(item);
            if (tag > kHighestUntitledTag) {
                retitle(item, tag, table);
            }
            QMenu *submenu = item->menu();
            if (!submenu) {
                continue;
            }
            int position = 0;
            for (QAction *inner : submenu->actions()) {
                if (tag >= kFirstPositionalHolderTag) {
                    if (inner->isSeparator()) {
                        continue;
                    }
                    retitle(inner, tag + ++position, table);
                } else if (tagOf(inner) > kHighestUntitledTag) {
                    retitle(inner, tagOf(inner), table);
                }
            }
        }
    }
}
