#include "tests/kit/AppFirstRun.h"

#include "app/SharedServices.h"
#include "tests/kit/RecordingAlertPresenter.h"
#include "tests/kit/DevCommand.h"
#include "tests/kit/DevRun.h"

#include "app/AppDelegate.h"
#include "app/KPLFirstRunWindowController.h"
#include "app/QueuedFilePanel.h"
#include "core/MyPreferences.h"

#include <QApplication>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QWidget>

namespace AppFirstRun {

namespace {

struct Options {
    QString library;
    QString older;
    QList<QPair<QString, double>> drops;
    bool answerOK = true;
    bool start = true;
};

QString parse(const QStringList &args, Options *o)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const auto value = [&](QString *out) -> QString {
            if (i + 1 >= args.size()) {
                return QStringLiteral("%1 needs a value").arg(a);
            }
            *out = args[++i];
            return {};
        };
        QString error;
        if (a == QLatin1String("--old")) {
            error = value(&o->older);
        } else if (a == QLatin1String("--drop")) {
            QString dropArgument;
            error = value(&dropArgument);
            const qsizetype colon = dropArgument.lastIndexOf(QLatin1Char(':'));
            bool ok = false;
            const double y = colon > 0 ? dropArgument.mid(colon + 1).toDouble(&ok) : 0;
            if (error.isEmpty() && !ok) {
                error = QStringLiteral("--drop needs PATH:Y with Y a number");
            }
            o->drops.append({QFileInfo(dropArgument.left(colon)).absoluteFilePath(), y});
        } else if (a == QLatin1String("--answer")) {
            QString answer;
            error = value(&answer);
            if (error.isEmpty() && answer != QLatin1String("ok") && answer != QLatin1String("cancel")) {
                error = QStringLiteral("--answer is ok or cancel");
            }
            o->answerOK = answer == QLatin1String("ok");
        } else if (a == QLatin1String("--no-start")) {
            o->start = false;
        } else if (a.startsWith(QLatin1String("--"))) {
            error = QStringLiteral("unknown option %1").arg(a);
        } else if (o->library.isEmpty()) {
            o->library = a;
        } else {
            error = QStringLiteral("only one library folder");
        }
        if (!error.isEmpty()) {
            return error;
        }
    }
    // The folder panels answer folders only.
    for (QString *folder : {&o->library, &o->older}) {
        if (folder->isEmpty()) {
            continue;
        }
        if (!QFileInfo(*folder).isDir()) {
            return QStringLiteral("%1 is not a folder").arg(*folder);
        }
        *folder = QFileInfo(*folder).absoluteFilePath();
    }
    return {};
}

// Lets the window's delayed alerts (at most 0.1 s late) and queued panel answers arrive.
void settle()
{
    DevCommand::waitFor([] { return false; }, 250);
}

QString line(const QString &name, const QString &path)
{
    return path.isEmpty() ? name : name + QLatin1Char(' ') + path;
}

} // namespace

int run(const QStringList &args)
{
    Options o;
    const QString error = parse(args, &o);
    if (!error.isEmpty()) {
        return DevCommand::fail(error);
    }
    DevApplication application;

    AppDelegate app;
    QStringList alerts;
    auto recorder = std::make_shared<RecordingAlertPresenter>(o.answerOK ? 0 : 1);
    recorder->setOnAlert([&alerts](const KPLAlert &alert) {
        if (alert.buttons.size() <= 1) { // the question is answered, not reported
            QString text = alert.informativeText.trimmed();
            alerts << QStringLiteral("alert ") + text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
        }
    });
    app.sharedServices()->setAlertPresenter(recorder);
    auto panel = std::make_shared<QueuedFilePanel>();
    app.sharedServices()->setFilePanel(panel);
    app.clearAndSetupLibrarySecurityScoped();

    auto *controller = dynamic_cast<KPLFirstRunWindowController *>(app.firstRunWC());
    if (!controller) {
        return DevCommand::fail(QStringLiteral("no first-run window"));
    }
    controller->showWindow(nullptr);
    QWidget *window = controller->window();
    settle();

    for (const auto &[path, height] : std::as_const(o.drops)) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPointF at(window->width() / 2.0, window->height() - height);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window, &drop);
        settle();
    }
    const auto choose = [&](const QString &folder, const char *button) {
        if (!folder.isEmpty()) {
            panel->queueOpenAnswer({folder});
            window->findChild<QPushButton *>(QString::fromLatin1(button))->click();
            settle();
        }
    };
    choose(o.library, "chooseLibraryButton");
    choose(o.older, "chooseOldLibraryButton");

    QString out = line(QStringLiteral("library"), app.libraryModeMainURL().toLocalFile()) + QLatin1Char('\n');
    out += line(QStringLiteral("older"), controller->oldLibraryURL().toLocalFile()) + QLatin1Char('\n');

    if (o.start) {
        controller->startButton()->click();
        if (!DevCommand::waitFor([controller] { return !controller->isStarting(); }, 120000)) {
            return DevCommand::fail(QStringLiteral("Start did not finish"));
        }
        settle();
    }
    for (const QString &alert : std::as_const(alerts)) {
        out += alert + QLatin1Char('\n');
    }
    switch (o.start ? controller->lastStartOutcome() : KPLFirstRunWindowController::StartOutcome::None) {
    case KPLFirstRunWindowController::StartOutcome::Created:
        out += QStringLiteral("created\n");
        break;
    case KPLFirstRunWindowController::StartOutcome::Adopted:
        out += QStringLiteral("adopted\n");
        break;
    case KPLFirstRunWindowController::StartOutcome::Copied:
        out += QStringLiteral("copied\n");
        break;
    case KPLFirstRunWindowController::StartOutcome::None:
        break;
    }
    out += QStringLiteral("installed %1\n").arg(MyPreferences::sharedInstance()->isAppInstalled() ? 1 : 0);
    // The library switch reads the new library's tree on a worker: let it end before the exit.
    if (controller->lastStartOutcome() != KPLFirstRunWindowController::StartOutcome::None) {
        DevCommand::waitFor([&app] { return !app.libraryCatsTreeContent().isEmpty(); }, 30000);
    }
    DevCommand::out(out);
    return 0;
}

} // namespace AppFirstRun
