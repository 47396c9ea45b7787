// vorn-dev menus: the main menu as launch builds it, off-screen.
//   menus dump [--focus editor|list|none] [--accounts N] [--set KEY=VALUE]... [--get KEY]... [--geometry]
//              [--letters]
//   menus trigger [--focus editor|list|none] [--accounts N] [--set KEY=VALUE]... [--get KEY]... PATH...
// `--focus` puts the keyboard focus into the editor or the document list of a stand-in library
// window (`none`, the default: no main window). The dump has one line per item, tab-separated:
// tag (0 when none; "sep" for a separator), checked (0/1), enabled (0/1), action ("-" when none)
// and the title path ("View/Dark Mode"; a separator's title is "-"). `trigger` chooses the items
// at the paths through the responder chain, one after the other, then dumps. Web pages are not
// opened: each prints "open URL". The menu is built as at the end of launch, with the editor themes
// and preview style sheets of the user's themes folder (copied into the run's data folder) and
// `--accounts` stand-in publishing accounts ("Account 1", ...; none by default). `--set` writes
// settings after the menu is built (as `prefs set` takes them), `--get` prints "KEY=VALUE" after
// the dump. `--geometry` adds a sixth field: where the item lies in its menu's window, "X,Y,W,H"
// (for a menu of the bar or a submenu's item, the size of its own window, "W,H"), as the
// platform the run uses lays it out; scripts that drive the real program's menus with the pointer
// read it. `--letters` adds the mnemonic letter the item's title marks ("-" for none) as the last
// field: the key that chooses it in its open menu (Alt and it, for a menu of the bar).
#include "app/DynamicMenus.h"
#include "app/SharedServices.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/DevUiFrame.h"
#include "tests/kit/PrefsText.h"

#include "app/AppDelegate.h"
#include "app/KPLMainMenu.h"
#include "app/KPLMainMenuTitles.h"
#include "core/MenuMnemonics.h"
#include "core/MyPreferences.h"
#include "publish/core/KPLPublishingServiceManager.h"
#include "platform/ActionDispatcher.h"
#include "platform/StorageRoot.h"
#include "platform/UrlOpener.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QDirIterator>
#include <QHash>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QVariant>

#include <memory>

namespace CmdMenus {

namespace {

struct MenuArgs {
    QString focus = QStringLiteral("none");
    int accounts = 0;
    QStringList settings;
    QStringList gets;
    QStringList paths;
    bool geometry = false;
    bool letters = false;
};

QString parse(const QStringList &args, bool trigger, MenuArgs *out)
{
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (arg == QLatin1String("--focus") || arg == QLatin1String("--set") || arg == QLatin1String("--get") ||
            arg == QLatin1String("--accounts")) {
            if (!hasValue) {
                return QStringLiteral("%1 needs a value").arg(arg);
            }
            const QString value = args.at(++i);
            if (arg == QLatin1String("--accounts")) {
                bool ok = false;
                out->accounts = value.toInt(&ok);
                if (!ok || out->accounts < 0 || out->accounts > 100) {
                    return QStringLiteral("--accounts takes a number from 0 to 100, not %1").arg(value);
                }
            } else if (arg == QLatin1String("--focus")) {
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
        } else if (arg == QLatin1String("--geometry")) {
            out->geometry = true;
        } else if (arg == QLatin1String("--letters")) {
            out->letters = true;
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

// Publishing accounts that exist for the run only: a list kept in memory.
std::shared_ptr<KPLPublishingServiceManager> standInAccounts(int count)
{
    auto manager = std::make_shared<KPLPublishingServiceManager>(QString());
    QList<KPLPublishingServiceItemPtr> accounts;
    for (int i = 1; i <= count; ++i) {
        auto account = std::make_shared<KPLPublishingServiceItem>();
        account->setServiceType(KPLPublishingServiceTypeWordPress);
        account->setName(QStringLiteral("Account %1").arg(i));
        accounts << account;
    }
    manager->setServices(accounts);
    return manager;
}

// Copies the user's editor themes and preview style sheets (`themes`, the themes folder of the
// user's data root) into the themes folder of the run's data root.
void copyThemes(const QString &themes)
{
    const QString runThemes = StorageRoot::dataRoot() + QStringLiteral("/Documents/themes");
    for (const QString &folder : {QStringLiteral("EditorThemes"), QStringLiteral("PreviewCSS")}) {
        const QString from = themes + QLatin1Char('/') + folder;
        const QString to = runThemes + QLatin1Char('/') + folder;
        QDir().mkpath(to);
        QDirIterator it(from, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(it.filePath());
            if (it.fileInfo().isDir()) {
                QDir().mkpath(target);
            } else {
                QFile::copy(it.filePath(), target);
            }
        }
    }
}

QString applySettings(const QStringList &settings)
{
    for (const QString &setting : settings) {
        const QString error = setPreferenceFromText(*MyPreferences::sharedInstance(),
                                                    setting.section(QLatin1Char('='), 0, 0),
                                                    setting.section(QLatin1Char('='), 1));
        if (!error.isEmpty()) {
            return error;
        }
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

// The menus an item lies in, and the menus items open, as the bar's menus hold them.
void collectOwners(QMenu *menu, QHash<QAction *, QMenu *> *owners)
{
    for (QAction *item : menu->actions()) {
        owners->insert(item, menu);
        if (QMenu *submenu = item->menu()) {
            collectOwners(submenu, owners);
        }
    }
}

QString geometryText(QAction *item, const QHash<QAction *, QMenu *> &owners)
{
    if (QMenu *opens = item->menu()) {
        const QSize size = opens->sizeHint();
        QString text = QStringLiteral("%1,%2").arg(size.width()).arg(size.height());
        if (QMenu *owner = owners.value(item)) {
            const QRect rect = owner->actionGeometry(item);
            text = QStringLiteral("%1,%2,%3,%4;").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()) + text;
        }
        return text;
    }
    QMenu *owner = owners.value(item);
    if (!owner) {
        return QStringLiteral("-");
    }
    const QRect rect = owner->actionGeometry(item);
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

void dump(KPLMainMenu *menu, bool geometry, bool letters)
{
    QHash<QAction *, QMenu *> owners;
    for (QMenu *top : menu->menus()) {
        openAll(top);
        collectOwners(top, &owners);
    }
    QString text;
    for (const KPLMainMenu::Entry &entry : menu->entries()) {
        QAction *item = entry.item;
        const QString selector = item->property("selector").toString();
        text += QStringLiteral("%1\t%2\t%3\t%4\t%5")
                    .arg(item->isSeparator() ? QStringLiteral("sep") : QString::number(KPLMainMenuTitles::tagOf(item)))
                    .arg(item->isChecked() ? 1 : 0)
                    .arg(item->isEnabled() ? 1 : 0)
                    .arg(selector.isEmpty() ? QStringLiteral("-") : selector, entry.path);
        if (geometry) {
            text += QLatin1Char('\t') + geometryText(item, owners);
        }
        if (letters) {
            const QChar letter = MenuMnemonics::markedLetter(item->menu() ? item->menu()->title() : item->text());
            text += QLatin1Char('\t') + (letter.isNull() ? QStringLiteral("-") : QString(letter));
        }
        text += QLatin1Char('\n');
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
    const QString userThemes = StorageRoot::dataRoot() + QStringLiteral("/Documents/themes");
    error = DevUiFrame::prepareRun();
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    copyThemes(userThemes);
    DevApplication app;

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
    } else {
        DevUiFrame::Options options;
        frame = std::make_unique<DevUiFrame>(options);
        error = frame->open();
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
        delegate = frame->appDelegate();
    }
    if (args.accounts > 0) {
        delegate->sharedServices()->setPublishingServiceManager(standInAccounts(args.accounts));
    }
    delegate->setupMainMenu();
    delegate->setupUIData();
    KPLMainMenu *menu = delegate->dynamicMenus()->mainMenu();
    error = applySettings(args.settings);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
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
    dump(menu, args.geometry, args.letters);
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
        return DevCommand::fail(
            QStringLiteral("usage: menus dump|trigger [--focus editor|list|none] [--accounts N] [--set KEY=VALUE]... "
                           "[--get KEY]... [PATH...]"));
    }
    return run(args.mid(1), args.first() == QLatin1String("trigger"));
}

DevCommand cmd("menus",
               "menus dump|trigger [--focus editor|list|none] [--accounts N] [--set KEY=VALUE]... [--get KEY]... "
               "[--geometry] [PATH...]",
               runMenus);

} // namespace

} // namespace CmdMenus
