// vorn-dev menus: the main menu as launch builds it, off-screen.
//   menus dump [--focus editor|list|none] [--set KEY=VALUE]... [--get KEY]...
//   menus trigger [--focus editor|list|none] [--set KEY=VALUE]... [--get KEY]... PATH...
// `--focus` puts the keyboard focus into the editor or the document list of a stand-in library
// window (`none`, the default: no main window). The dump has one line per item, tab-separated:
// tag (0 when none; "sep" for a separator), checked (0/1), enabled (0/1), action ("-" when none)
// and the title path ("View/Dark Mode"; a separator's title is "-"). `trigger` chooses the items
// at the paths through the responder chain, one after the other, then dumps. Web pages are not
// opened: each prints "open URL". `--set` writes settings first (as `prefs set` takes them), `--get`
// prints "KEY=VALUE" after the dump.
#include "DevCommand.h"
#include "DevUiFrame.h"
#include "PrefsText.h"

#include "app/AppDelegate.h"
#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "core/MyPreferences.h"
#include "platform/ActionDispatcher.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVariant>

#include <memory>

namespace {

struct MenuArgs {
    QString focus = QStringLiteral("none");
    QStringList settings;
    QStringList gets;
    QStringList paths;
};

QString parse(const QStringList &args, bool trigger, MenuArgs *out)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--focus") || arg == QLatin1String("--set") || arg == QLatin1String("--get")) {
            if (!hasValue) {
                return QStringLiteral("%1 needs a value").arg(arg);
            }
            const QString value = args.at(++i);
            if (arg == QLatin1String("--focus")) {
                if (value != QLatin1String("editor") && value != QLatin1String("list") && value != QLatin1String("none")) {
                    return QStringLiteral("--focus takes editor, list or none, not %1").arg(value);
                }
                out->focus = value;
            } else if (arg == QLatin1String("--set")) {
                if (!value.contains(QLatin1Char('='))) {
                    return QStringLiteral("--set takes KEY=VALUE, not %1").arg(value);
                }
                out->settings << value;
            } else {
                out->gets << value;
            }
        } else if (arg.startsWith(QLatin1String("--"))) {
            return QStringLiteral("unknown option %1").arg(arg);
        } else if (trigger) {
            out->paths << arg;
        } else {
            return QStringLiteral("menus dump takes no paths (%1)").arg(arg);
        }
    }
    if (trigger && out->paths.isEmpty()) {
        return QStringLiteral("usage: menus trigger [--focus editor|list|none] PATH...");
    }
    return {};
}

// Opening a menu: its items are enabled (and Open Recent filled) as the platform asks.
void openAll(QMenu *menu)
{
    emit menu->aboutToShow();
    for (QAction *item : menu->actions()) {
        if (QMenu *submenu = item->menu()) {
            openAll(submenu);
        }
    }
}

void dump(KPLMainMenu *menu)
{
    for (QMenu *top : menu->menus()) {
        openAll(top);
    }
    QString text;
    for (const KPLMainMenu::Entry &entry : menu->entries()) {
        QAction *item = entry.item;
        const QString selector = item->property("selector").toString();
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5\n")
                    .arg(item->isSeparator() ? QStringLiteral("sep") : QString::number(KPLMainMenuTitles::tagOf(item)))
                    .arg(item->isChecked() ? 1 : 0)
                    .arg(item->isEnabled() ? 1 : 0)
                    .arg(selector.isEmpty() ? QStringLiteral("-") : selector, entry.path);
    }
    DevCommand::out(text);
}

QString valueText(const QString &key)
{
    const QVariant value = MyPreferences::sharedInstance()->objectForKey(key);
    return value.isValid() ? value.toString() : QStringLiteral("-");
}

int run(const QStringList &arguments, bool trigger)
{
    MenuArgs args;
    QString error = parse(arguments, trigger, &args);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    static int count = 1;
    static char name[] = "vorn-dev";
    static char *argv[] = {name, nullptr};
    QApplication app(count, argv);

    UrlOpener::Backend backend = UrlOpener::backend();
    backend.openExternally = [](const QUrl &url) {
        DevCommand::out(QStringLiteral("open %1\n").arg(url.toString()));
        return true;
    };
    UrlOpener::setBackend(backend);

    std::unique_ptr<DevUiFrame> frame;
    std::unique_ptr<AppDelegate> ownDelegate;
    AppDelegate *delegate = nullptr;
    if (args.focus == QLatin1String("none")) {
        ownDelegate = std::make_unique<AppDelegate>();
        delegate = ownDelegate.get();
        for (const QString &setting : args.settings) {
            error = setPreferenceFromText(*MyPreferences::sharedInstance(), setting.section(QLatin1Char('='), 0, 0),
                                          setting.section(QLatin1Char('='), 1));
            if (!error.isEmpty()) {
                return DevCommand::fail(error);
            }
        }
    } else {
        DevUiFrame::Options options;
        options.settings = args.settings;
        frame = std::make_unique<DevUiFrame>(options);
        error = frame->open();
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
        delegate = frame->appDelegate();
    }
    delegate->setupMainMenu();
    KPLMainMenu *menu = delegate->mainMenu();
    if (frame) {
        QWidget *target = args.focus == QLatin1String("editor") ? frame->editorTextView() : frame->listRows();
        QApplication::setActiveWindow(target->window());
        devUiRunFor(50);
        target->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        if (frame->focusName() != args.focus) {
            return DevCommand::fail(QStringLiteral("the %1 did not take the focus (%2 has it)").arg(args.focus, frame->focusName()));
        }
    }

    for (const QString &path : args.paths) {
        QAction *item = menu->itemAtPath(path);
        if (!item || item->isSeparator() || item->menu()) {
            return DevCommand::fail(QStringLiteral("no menu item %1").arg(path));
        }
        for (QObject *parent = item->parent(); qobject_cast<QMenu *>(parent); parent = parent->parent()) {
            emit static_cast<QMenu *>(parent)->aboutToShow();
        }
        if (auto *parentMenu = qobject_cast<QMenu *>(item->parent())) {
            menu->validateMenu(parentMenu);
        } else {
            item->setEnabled(ActionDispatcher::validate(item));
        }
        if (!item->isEnabled()) {
            return DevCommand::fail(QStringLiteral("menu item %1 is disabled").arg(path));
        }
        item->trigger();
        devUiRunFor(20);
    }
    dump(menu);
    for (const QString &key : args.gets) {
        DevCommand::out(QStringLiteral("%1=%2\n").arg(key, valueText(key)));
    }
    // The About window and other windows close with the run.
    frame.reset();
    ownDelegate.reset();
    return 0;
}

int runMenus(int, char **, const QStringList &args)
{
    if (args.isEmpty() || (args.first() != QLatin1String("dump") && args.first() != QLatin1String("trigger"))) {
        return DevCommand::fail(QStringLiteral("usage: menus dump|trigger [--focus editor|list|none] [PATH...]"));
    }
    return run(args.mid(1), args.first() == QLatin1String("trigger"));
}

DevCommand cmd("menus", "menus dump|trigger [--focus editor|list|none] [--set KEY=VALUE]... [--get KEY]... [PATH...]", runMenus);

} // namespace
