// vorn-dev backup: the scheduled library backup.
//   backup run [--lib DIR]
//       One backup as the timer runs it (DIR the run's main library, else the settings' library),
//       waiting for all its jobs. Prints "daily PATH created|kept|failed REASON", then per set
//       backup slot "mirror N PATH ok|refused REASON|failed REASON", then
//       "lastBackupDate ISO-8601|unchanged"; only "skipped invalid-library" when the library is
//       not valid.
//   backup status [--set KEY=VALUE]...
//       The application delegate as launch starts it; each setting is then written (values as
//       `prefs set` takes them). Prints "interval=SECONDS" (the armed timer) and "rearmed=N" (how
//       often a settings change re-armed it).
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevAppDelegate.h"
#include "tests/kit/DevRun.h"
#include "tests/kit/PrefsText.h"

#include "app/AppDelegate.h"
#include "app/KPLBackup.h"
#include "core/MyPreferences.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace CmdBackup {

namespace {

const char *const kUsage = "backup run [--lib DIR] | backup status [--set KEY=VALUE]...";

void ensureOffscreen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

QString slotLine(const KPLBackup::SlotReport &slot)
{
    QString line = QStringLiteral("mirror %1 %2 %3").arg(slot.number).arg(slot.path, slot.state);
    if (!slot.reason.isEmpty()) {
        line += QLatin1Char(' ') + slot.reason;
    }
    return line + QLatin1Char('\n');
}

int runBackupRun(int argc, char **argv, const QStringList &args)
{
    QString library;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--lib") && i + 1 < args.size()) {
            library = QFileInfo(args[++i]).absoluteFilePath();
        } else {
            return DevCommand::fail(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));
        }
    }
    ensureOffscreen();
    QApplication app(argc, argv);
    DevAppDelegate delegate(library);
    const auto backup = std::make_shared<KPLBackup>(&delegate);
    delegate.setBackup(backup);
    bool done = false;
    KPLBackup::Report report;
    backup->doBackupActionWithCompletion([&](const KPLBackup::Report &r) {
        report = r;
        done = true;
    });
    DevCommand::waitFor([&] { return done; }, 24 * 3600 * 1000);
    if (report.invalidLibrary) {
        DevCommand::out(QStringLiteral("skipped invalid-library\n"));
        return 0;
    }
    QString out = QStringLiteral("daily %1 %2").arg(report.dailyPath, report.dailyState);
    if (!report.dailyReason.isEmpty()) {
        out += QLatin1Char(' ') + report.dailyReason;
    }
    out += QLatin1Char('\n');
    for (const KPLBackup::SlotReport &slot : report.mirrors) {
        out += slotLine(slot);
    }
    const QDateTime date = report.lastBackupDate.toUTC();
    out += QStringLiteral("lastBackupDate %1\n")
               .arg(report.lastBackupDate.isValid() ? date.toString(Qt::ISODate) : QStringLiteral("unchanged"));
    DevCommand::out(out);
    return 0;
}

int runBackupStatus(int argc, char **argv, const QStringList &args)
{
    QList<QPair<QString, QString>> settings;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] != QLatin1String("--set") || i + 1 >= args.size() || !args[i + 1].contains(QLatin1Char('='))) {
            return DevCommand::fail(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));
        }
        const QString assignment = args[++i];
        settings.append({assignment.section(QLatin1Char('='), 0, 0), assignment.section(QLatin1Char('='), 1)});
    }
    ensureOffscreen();
    QApplication app(argc, argv);
    AppDelegate delegate;
    const auto backup = std::make_shared<KPLBackup>(&delegate);
    delegate.setBackup(backup);
    delegate.applicationWillFinishLaunching();
    MyPreferences *prefs = MyPreferences::sharedInstance();
    for (const auto &[key, value] : settings) {
        const QString error = setPreferenceFromText(*prefs, key, value);
        if (!error.isEmpty()) {
            return DevCommand::fail(error);
        }
    }
    DevCommand::out(QStringLiteral("interval=%1\nrearmed=%2\n").arg(backup->timerIntervalSeconds()).arg(backup->rearmedCount()));
    return 0;
}

int runBackup(int argc, char **argv, const QStringList &args)
{
    const QString sub = args.value(0);
    if (sub == QLatin1String("run")) {
        return runBackupRun(argc, argv, args.mid(1));
    }
    if (sub == QLatin1String("status")) {
        return runBackupStatus(argc, argv, args.mid(1));
    }
    return DevCommand::fail(QStringLiteral("usage: %1").arg(QLatin1String(kUsage)));
}

DevCommand backupCommand("backup", kUsage, runBackup);

} // namespace

} // namespace CmdBackup
