// vorn-dev hotkeys: the global shortcuts of this desktop.
//   hotkeys status                 "backend portal|x11|none", then "reason TEXT" for none
//   hotkeys set ID KEYS            stores a shortcut as the preferences do ("ctrl+alt+F5"; "none"
//                                  clears); ID is libraryQuickNote or libraryQuickSearch, with or
//                                  without "values."
//   hotkeys listen [--wait SECONDS] registers the stored shortcuts with the desktop's backend:
//                                  "registered ID KEYS" or "failed ID REASON" each, then
//                                  "fired ID" per press; runs SECONDS, else until stopped
// The backend is the one the program picks at start, on the platform Qt runs on (QT_QPA_PLATFORM).
#include "tests/kit/DevCommand.h"

#include "app/KPLHotKeyShortcutStore.h"
#include "core/MyPreferences.h"
#include "platform/hotkeys/HotKeyCenterFactory.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

namespace CmdHotkeys {

namespace {

// Flushes after each line, so that a reader on a pipe sees "registered" and "fired" while listen
// is still running, not when the buffer fills or the process ends.
void line(const QString &text)
{
    DevCommand::out(text + QLatin1Char('\n'));
    std::fflush(stdout);
}

// Qt derives its default settings location from the organization and application names. Each run
// function therefore calls this right after constructing its application object, before it asks
// for the preferences or a hot key center.
void nameApplication()
{
    QCoreApplication::setOrganizationName(QStringLiteral("fenwold"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorn"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VORN_VERSION));
}

// Creates the center only to ask it for its backend; no shortcut is registered.
int runStatus(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    nameApplication();
    const std::unique_ptr<HotKeyCenter> center = HotKeyCenterFactory::create();
    line(QStringLiteral("backend ") + HotKeyCenter::backendName(center->backend()));
    if (center->backend() == HotKeyCenter::Backend::None)
        line(QStringLiteral("reason ") + center->unavailableReason());
    return 0;
}

// Checks both arguments before the application and the preferences are touched, so a wrong ID or
// unreadable keys leave the stored shortcuts as they were. args[0] is the verb, hence the size of
// 3.
int runSet(int argc, char **argv, const QStringList &args)
{
    if (args.size() != 3)
        return DevCommand::fail(QStringLiteral("usage: hotkeys set ID KEYS"));
    const QString key = KPLHotKeyShortcutStore::keyForIdentifier(args[1]);
    if (key.isEmpty())
        return DevCommand::fail(QStringLiteral("hotkeys set: unknown shortcut '%1'").arg(args[1]));
    bool ok = false;
    // ok tells unreadable text from a null combination, which is valid input here: it is stored
    // like the others and reported as "cleared" below.
    const KeyCombination combination = KeyCombination::fromPortableText(args[2], &ok);
    if (!ok)
        return DevCommand::fail(QStringLiteral("hotkeys set: unreadable keys '%1'").arg(args[2]));
    // Storing needs the preferences but no backend, so a QCoreApplication will do and no GUI
    // platform is loaded.
    QCoreApplication app(argc, argv);
    nameApplication();
    MyPreferences *prefs = MyPreferences::sharedInstance();
    if (!KPLHotKeyShortcutStore::store(prefs, key, combination)) {
        std::fprintf(stderr, "vorn-dev: hotkeys set: could not save to %s\n", qPrintable(prefs->fileName()));
        return 1;
    }
    // Taken back from the key and not from args[1], so the line printed doesn't depend on which
    // accepted form of the ID was typed.
    const QString identifier = KPLHotKeyShortcutStore::identifierForKey(key);
    line(combination.isNull() ? QStringLiteral("cleared ") + identifier
                              : QStringLiteral("stored %1 %2").arg(identifier, combination.toPortableText()));
    return 0;
}

int runListen(int argc, char **argv, const QStringList &args)
{
    // -1 means that no --wait was given. Negative values are refused below, so input can't be
    // mistaken for it, while 0 is accepted and quits as soon as the event loop handles the timer.
    double seconds = -1;
    for (qsizetype i = 1; i < args.size(); ++i) {
        // A --wait without a value after it fails this test and ends in the usage message.
        if (args[i] == QLatin1String("--wait") && i + 1 < args.size()) {
            bool ok = false;
            seconds = args[++i].toDouble(&ok);
            if (!ok || seconds < 0)
                return DevCommand::fail(QStringLiteral("hotkeys listen: --wait takes seconds, not '%1'").arg(args[i]));
        } else {
            return DevCommand::fail(QStringLiteral("usage: hotkeys listen [--wait SECONDS]"));
        }
    }
    QGuiApplication app(argc, argv);
    nameApplication();
    MyPreferences *prefs = MyPreferences::sharedInstance();
    const std::unique_ptr<HotKeyCenter> center = HotKeyCenterFactory::create();
    // Set before the first registration, so that no failure passed to the handler is missed. A
    // refusal returned by registerHotKey itself is printed in the loop below, in the same form.
    center->setFailureHandler([](const QString &identifier, const QString &reason) {
        line(QStringLiteral("failed %1 %2").arg(identifier, reason));
    });
    for (const QString &key : {KPLHotKeyShortcutStore::quickSearchKey(), KPLHotKeyShortcutStore::quickNoteKey()}) {
        const KeyCombination combination = KPLHotKeyShortcutStore::stored(prefs, key);
        // Without a stored combination there is nothing to register; if both are null, the command
        // just waits.
        if (combination.isNull())
            continue;
        const QString identifier = KPLHotKeyShortcutStore::identifierForKey(key);
        QString reason;
        // The callback runs from the event loop, long after this iteration has ended, so it
        // captures the identifier by value.
        if (center->registerHotKey(identifier, combination, [identifier] { line(QStringLiteral("fired ") + identifier); },
                                   &reason))
            line(QStringLiteral("registered %1 %2").arg(identifier, combination.toPortableText()));
        else
            line(QStringLiteral("failed %1 %2").arg(identifier, reason));
    }
    // Fractions of a second count to the millisecond: 0.5 gives 500. Without --wait no timer is
    // started and the loop runs until the process is stopped.
    if (seconds >= 0)
        QTimer::singleShot(int(seconds * 1000), &app, &QCoreApplication::quit);
    // The center is declared after app and so is destroyed before it, once the loop has returned.
    return app.exec();
}

// Gives Qt a command line of its own, so that it doesn't pick options out of the real one.
// QCoreApplication keeps references to argc and argv for its whole life, hence the statics, and
// expects writable strings, hence the char array.
int runHotKeys(int argc, char **argv, const QStringList &args)
{
    static int count = 1;
    static char name[] = "vorn-dev";
    static char *appArgv[] = {name, nullptr};
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // value(0) yields an empty string when no verb is given, which matches none of the cases and
    // leads to the usage message.
    const QString verb = args.value(0);
    if (verb == QLatin1String("status") && args.size() == 1)
        return runStatus(count, appArgv);
    if (verb == QLatin1String("set"))
        return runSet(count, appArgv, args);
    if (verb == QLatin1String("listen"))
        return runListen(count, appArgv, args);
    return DevCommand::fail(QStringLiteral("usage: hotkeys status | set ID KEYS | listen [--wait SECONDS]"));
}

DevCommand hotKeysCommand("hotkeys", "hotkeys status | hotkeys set ID KEYS | hotkeys listen [--wait SECONDS]",
                          runHotKeys);

} // namespace

} // namespace CmdHotkeys
